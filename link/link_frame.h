// SPDX-License-Identifier: GPL-3.0-or-later
// Link frames between the tool and the unit: their CRC-16/KERMIT, the
// sequence number a link session keeps, building a request and the
// byte-at-a-time frame receiver.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t LINK_TX_MAX = 4096;
constexpr uint32_t LINK_FRAME_MAX = 10260;
constexpr uint8_t FRAME_START_TX = 0x3E;  // '>' tool to unit
constexpr uint8_t FRAME_START_RX = 0x3C;  // '<' unit to tool

// Where the frame receiver stands after a byte.
enum class RxState : int32_t {
    Collecting = 0,  // no complete frame yet
    FrameOk = 1,     // a frame was accepted
    CrcError = 2,    // a complete frame failed its CRC
    SeqError = 3,    // a complete reply carried the wrong sequence number
};

struct LinkExchange {
    uint8_t txFrame[LINK_TX_MAX];
    uint8_t rxFrame[LINK_FRAME_MAX];
    uint32_t txLen;
    uint32_t rxCount;
    RxState rxState;
    uint32_t rxExpected;
};

// CRC-16/KERMIT: reflected 0x1021, initial 0, no final XOR. "123456789" gives 0x2189.
uint16_t crc16(const uint8_t* bytes, size_t count);
// Four upper-case hex digits of v at out, as envelopes carry their number and CRC.
inline void putHex4(char* out, uint16_t v) {
    for (int i = 3; i >= 0; --i, v = static_cast<uint16_t>(v >> 4)) out[i] = "0123456789ABCDEF"[v & 0xF];
}
constexpr uint16_t crc16Update(uint16_t crc, uint8_t byte) {
    uint8_t x = static_cast<uint8_t>(byte ^ (crc & 0xFF));
    x = static_cast<uint8_t>(x ^ (x << 4));
    return static_cast<uint16_t>(((x << 8) | (crc >> 8)) ^ (x >> 4) ^ (x << 3));
}

namespace zor {

// The sequence number of the next request (1..15) and what it remembers of
// the last request built. The number advances with each frame accepted, and
// when a request different from the last one is built while the last one got
// no frame accepted: a late reply to the abandoned request then carries the
// wrong number and cannot pass for the reply to the new one. A request built
// again unchanged keeps its number. One per link session.
class LinkSequence {
public:
    uint32_t number() const { return number_; }
    // Sets the number as it is (tests walk it round; 0 and 15 go to 1 next).
    void setNumber(uint32_t n) { number_ = n; }
    void advance() { number_ = (number_ >= 1 && number_ <= 14) ? number_ + 1 : 1; }
    // A request (its command and data as a CRC, and its data length) is built.
    void requestBuilt(uint16_t id, uint32_t dataLen);
    // A frame with this number was accepted: the request is answered.
    void frameAccepted();

private:
    uint32_t number_ = 1;
    uint16_t lastId_ = 0;
    uint32_t lastLen_ = 0;
    bool anyRequest_ = false;
    bool answered_ = true;
};

}  // namespace zor

// Sets the counters and the state of a fresh exchange record to zero.
void initLinkCtx(LinkExchange& ctx);

// Builds a type-2 request in ctx.txFrame: start, type, length, the sequence
// number, command, data, CRC. Sets ctx.txLen. dataLen must leave the frame
// within LINK_TX_MAX.
void buildRequest(zor::LinkSequence& seq, LinkExchange& ctx, uint8_t command, const uint8_t* data, uint32_t dataLen);

// The receiver. A type-2 frame is accepted only with seq's number.
RxState rxAddByte(zor::LinkSequence& seq, LinkExchange& ctx, uint8_t byte);
int32_t rxCheckLength(LinkExchange& ctx);  // 0 incomplete, 1 complete, 2 reject
void rxDropFirst(LinkExchange& ctx);
void rxFinish(zor::LinkSequence& seq, LinkExchange& ctx);
const uint8_t* rxPayload(const LinkExchange& ctx);  // nullptr unless RxState::FrameOk
int32_t rxPayloadLen(const LinkExchange& ctx);      // 0 unless RxState::FrameOk
