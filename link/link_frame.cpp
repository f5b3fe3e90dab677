// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link_frame.h"

#include "link/bytes.h"

#include <cstring>

namespace zor {

// Builds request frames and recognises reply frames one byte at a time. buildRequest tells
// LinkSequence about the request before stamping its number; rxAddByte collects bytes, has
// rxCheckLength judge them and rxFinish verify CRC and number. An accepted frame moves the number
// on, so both directions must share one LinkSequence. The payload functions read the finished
// frame until the next byte arrives.
void LinkSequence::requestBuilt(uint16_t id, uint32_t dataLen) {
    // With number 5 and request A unanswered, building B moves to 6, so a late reply to A with 5
    // fails. Building A again keeps 5.
    if (anyRequest_ && !answered_ && (id != lastId_ || dataLen != lastLen_)) advance();
    lastId_ = id;
    lastLen_ = dataLen;
    anyRequest_ = true;
    answered_ = false;
}

void LinkSequence::frameAccepted() {
    // Marks the number as already moved on, so that the next request does not advance it a second
    // time.
    answered_ = true;
    advance();
}

}  // namespace zor

namespace {

// crc16Update's effect of each byte value on a zero low byte, so that a
// byte takes one look-up: the update is linear, and the low byte of the CRC
// only ever meets the byte by exclusive or. step[k][b] is the effect of b
// followed by k zero bytes, so four bytes take four independent look-ups
// (the 16-bit CRC has shifted out of the word after its first two bytes).
struct Crc16Table {
    uint16_t step[4][256];
    constexpr Crc16Table() : step() {
        for (unsigned b = 0; b < 256; ++b) step[0][b] = crc16Update(0, static_cast<uint8_t>(b));
        // Each row extends the one before by a zero byte, so row 0 has to be complete first.
        for (unsigned k = 1; k < 4; ++k)
            for (unsigned b = 0; b < 256; ++b)
                step[k][b] = static_cast<uint16_t>((step[k - 1][b] >> 8) ^ step[0][step[k - 1][b] & 0xFF]);
    }
};

}  // namespace

// An empty input gives 0 without touching bytes, so buildRequest may pass a null pointer with
// length 0.
uint16_t crc16(const uint8_t* bytes, size_t count) {
    static constexpr Crc16Table table;
    uint16_t crc = 0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // The running CRC meets only the first two bytes. The first of the four has three more
        // after it, hence step[3].
        const unsigned x = crc ^ (bytes[i] | (bytes[i + 1] << 8));
        crc = static_cast<uint16_t>(table.step[3][x & 0xFF] ^ table.step[2][x >> 8] ^ table.step[1][bytes[i + 2]] ^
                                    table.step[0][bytes[i + 3]]);
    }
    // Takes the last 0 to 3 bytes: of 10, two rounds of four leave 2.
    for (; i < count; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table.step[0][(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

void initLinkCtx(LinkExchange& ctx) {
    ctx.txLen = 0;
    ctx.rxCount = 0;
    ctx.rxState = RxState::Collecting;
    ctx.rxExpected = 0;
}

void buildRequest(zor::LinkSequence& seq, LinkExchange& ctx, uint8_t command, const uint8_t* data, uint32_t dataLen) {
    if (dataLen > LINK_TX_MAX - 8) dataLen = LINK_TX_MAX - 8;
    // Must come before the number is written below, since it may advance it.
    seq.requestBuilt(crc16Update(crc16(data, dataLen), command), dataLen);
    // The 8 are start, type, two length bytes, number, command and two CRC bytes: 10 data bytes
    // make a frame of 18.
    uint32_t n = dataLen + 8;
    uint8_t* f = ctx.txFrame;
    f[0] = FRAME_START_TX;
    f[1] = 2;
    put16(f + 2, n);
    f[4] = static_cast<uint8_t>(seq.number() & 0x0F);
    f[5] = command;
    if (dataLen) std::memcpy(f + 6, data, dataLen);
    uint16_t crc = crc16(f, n - 2);
    put16(f + n - 2, crc);
    ctx.txLen = n;
}

namespace {
// rxExpected may stay stale, as it is set again at the sixth byte.
void startOver(LinkExchange& ctx) {
    ctx.txLen = 0;
    ctx.rxCount = 0;
    ctx.rxState = RxState::Collecting;
}
}  // namespace

int32_t rxCheckLength(LinkExchange& ctx) {
    uint32_t c = ctx.rxCount;
    if (c < 6) return 0;
    if (c == 6) {
        const uint8_t* f = ctx.rxFrame;
        if ((f[0] != FRAME_START_TX && f[0] != FRAME_START_RX) || (f[1] != 1 && f[1] != 2)) return 2;
        // Type 1 has a one-byte length, type 2 a two-byte one, low byte first: 0x10, 0x01 is 272.
        ctx.rxExpected = f[1] == 1 ? f[2] : static_cast<uint32_t>(f[2]) + 256u * f[3];
        if (ctx.rxExpected > LINK_FRAME_MAX) {
            startOver(ctx);
            return 2;
        }
    }
    if (ctx.rxExpected == c) return 1;
    // Catches a stated length below six, such as 4, which the bytes collected already exceed.
    if (ctx.rxExpected < c) {
        startOver(ctx);
        return 2;
    }
    return 0;
}

// Slides the window by one: after one noise byte the other five stay, and the next byte completes
// a header to test again.
void rxDropFirst(LinkExchange& ctx) {
    if (ctx.rxCount <= 1) {
        ctx.rxCount = 0;
        return;
    }
    std::memmove(ctx.rxFrame, ctx.rxFrame + 1, ctx.rxCount - 1);
    --ctx.rxCount;
}

void rxFinish(zor::LinkSequence& seq, LinkExchange& ctx) {
    // The CRC is stored low byte first, so running it over an intact frame including its CRC gives
    // 0.
    if (crc16(ctx.rxFrame, ctx.rxCount) != 0) {
        ctx.rxState = RxState::CrcError;
        return;
    }
    // Type 1 frames carry no number and skip this test. It must precede frameAccepted, which
    // changes the number.
    if (ctx.rxFrame[1] == 2 && ctx.rxFrame[4] != static_cast<uint8_t>(seq.number())) {
        ctx.rxState = RxState::SeqError;
        return;
    }
    ctx.rxState = RxState::FrameOk;
    seq.frameAccepted();
}

RxState rxAddByte(zor::LinkSequence& seq, LinkExchange& ctx, uint8_t byte) {
    // A finished or failed frame stays in place until the next byte, which begins a new one.
    if (ctx.rxState != RxState::Collecting) startOver(ctx);
    if (ctx.rxCount >= LINK_FRAME_MAX) {
        startOver(ctx);
        return RxState::Collecting;
    }
    ctx.rxFrame[ctx.rxCount++] = byte;
    switch (rxCheckLength(ctx)) {
    case 1:
        rxFinish(seq, ctx);
        return ctx.rxState;
    case 2:
        rxDropFirst(ctx);
        return ctx.rxState;
    default:
        return ctx.rxState;
    }
}

// The payload starts at offset 3 for type 1 and 5 for type 2. The pointer goes into ctx, so use it
// before adding another byte.
const uint8_t* rxPayload(const LinkExchange& ctx) {
    if (ctx.rxState != RxState::FrameOk) return nullptr;
    return ctx.rxFrame + (ctx.rxFrame[1] == 1 ? 3 : 5);
}

int32_t rxPayloadLen(const LinkExchange& ctx) {
    if (ctx.rxState != RxState::FrameOk) return 0;
    int32_t len = static_cast<int32_t>(ctx.rxCount) - (ctx.rxFrame[1] == 1 ? 5 : 7);
    // A type 2 frame of 20 bytes holds 13. One of only 6 would give -1, which becomes 0.
    return len < 0 ? 0 : len;
}
