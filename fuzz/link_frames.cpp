// SPDX-License-Identifier: GPL-3.0-or-later
// The receiving side of the device link on any bytes.
//  1. The whole input as a byte stream into the frame receiver: its counters
//     stay inside the frame buffer, and an accepted frame's payload lies
//     inside what was received.
//  2. The transactions on any payload: the input names a request (information
//     block, sector table 1 or 2, a run of sectors) and the replies the unit
//     sends to it; each reply payload travels in a frame with a good CRC-16
//     (and the request's sequence number unless the input spoils it), so the
//     acceptance tests behind the CRC see every payload. The destinations are
//     exactly as large as the callers' own, so a copy past them is caught.
//
// Input: op, first sector (u32), then replies: flags, payload length (u16),
// payload. Flags: bit 0 wrong sequence number, bit 1 noise before the frame,
// bit 2 the frame is cut short, bit 3 the command bytes are set right.
#include "fuzz_support.h"

#include "link/link_session.h"
#include "platform/inprocess_serial.h"
#include "store/sdc_fat.h"
#include "vantrel/unit.h"

#include <deque>

namespace {


void feedStream(const uint8_t* data, size_t size) {
    static LinkExchange ctx;
    initLinkCtx(ctx);
    zor::LinkSequence seq;
    for (size_t i = 0; i < size; ++i) {
        RxState st = rxAddByte(seq, ctx, data[i]);
        HOLDS(ctx.rxCount <= LINK_FRAME_MAX);
        if (st == RxState::FrameOk) {
            const uint8_t* p = rxPayload(ctx);
            int32_t len = rxPayloadLen(ctx);
            HOLDS(p != nullptr && len >= 0);
            HOLDS(p >= ctx.rxFrame && p + len <= ctx.rxFrame + ctx.rxCount);
        } else {
            HOLDS(rxPayload(ctx) == nullptr && rxPayloadLen(ctx) == 0);
        }
    }
}

struct Reply {
    uint8_t flags;
    std::vector<uint8_t> payload;
};

// The unit as the input scripts it: each request written is answered at once
// by the next reply of the script.
class ScriptedUnit : public platform::SerialPeer {
public:
    ScriptedUnit(platform::InProcessSerial& serial, std::deque<Reply> replies)
        : serial_(serial), replies_(std::move(replies)) {}
    void fromHost(const uint8_t* bytes, size_t count) override {
        if (replies_.empty() || count < 6) return;
        Reply r = std::move(replies_.front());
        replies_.pop_front();
        uint8_t seq = bytes[4];
        if (r.flags & 1) seq = static_cast<uint8_t>(seq + 1 + (r.flags >> 4));
        std::vector<uint8_t> frame = vantrel::Unit::replyFrame(seq, r.payload);
        if (r.flags & 2) {
            std::vector<uint8_t> noise(r.payload.begin(), r.payload.begin() + std::min<size_t>(r.payload.size(), 7));
            frame.insert(frame.begin(), noise.begin(), noise.end());
        }
        if ((r.flags & 4) && frame.size() > 1) frame.resize(frame.size() / 2);
        serial_.deliver(frame.data(), frame.size());
    }

private:
    platform::InProcessSerial& serial_;
    std::deque<Reply> replies_;
};

void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    if (v.size() < at + 2) v.resize(at + 2);
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}

void runTransaction(fuzzing::Input& in) {
    const uint8_t op = in.u8() % 5;
    const uint32_t first = in.u32();
    const uint32_t count = 1u + in.u8() % 12;
    std::deque<Reply> replies;
    while (!in.empty() && replies.size() < 8) {
        Reply r;
        r.flags = in.u8();
        r.payload = in.bytes(in.u16() % 3200);
        if (r.flags & 8) {
            // The command bytes of the reply the request waits for.
            if (r.payload.size() < 2) r.payload.resize(2);
            if (op == 0 || op == 4) {
                r.payload[0] = CMD_INFO_BLOCK;
            } else if (op <= 2) {
                r.payload[0] = CMD_BLOCKS;
                r.payload[1] = static_cast<uint8_t>(op);
                if (r.payload.size() >= 4) put16(r.payload, 2, static_cast<uint32_t>(r.payload.size() - 4));
            } else {
                r.payload[0] = CMD_BLOCKS;
                r.payload[1] = BLK_READ_SECTORS;
                if (r.payload.size() >= 10) put16(r.payload, 8, static_cast<uint32_t>((r.payload.size() - 10) / 512));
            }
        }
        replies.push_back(std::move(r));
    }

    platform::InProcessSerial serial;
    ScriptedUnit unit(serial, std::move(replies));
    serial.setPeer(&unit);
    platform::setSerial(&serial);
    zor::LinkSession& link = testLink();
    HOLDS(link.openAdapter("") == zor::AdapterResult::Ok);

    auto ctx = std::make_unique<LinkExchange>();
    initLinkCtx(*ctx);
    int32_t rv = -1;
    switch (op) {
    case 0: {
        std::unique_ptr<uint8_t[]> buf(new uint8_t[REPLY_BUF_SIZE]);
        int32_t len = -1;
        rv = zor::toInt(testLink().getInfoBlock(*ctx, buf.get(), len));
        HOLDS(len >= 0 && len <= static_cast<int32_t>(REPLY_BUF_SIZE));
        HOLDS((rv == LINK_OK) == (len > 0));
        break;
    }
    case 1:
    case 2: {
        std::unique_ptr<uint8_t[]> buf(new uint8_t[REPLY_BUF_SIZE]);
        rv = zor::toInt(testLink().getSecTab(*ctx, static_cast<int32_t>(op), buf.get()));
        break;
    }
    case 3: {
        std::unique_ptr<uint8_t[]> dest(new uint8_t[count * SECTOR_SIZE]);
        rv = zor::toInt(testLink().readSectorsTest(*ctx, first, count, dest.get()));
        HOLDS(rv == LINK_OK || rv == LINK_READ_GAVE_UP);
        break;
    }
    case 4:
        rv = zor::toInt(testStore().readInfoBlock(testLink()));
        testStore().showInfoBlock();
        HOLDS(testCard().InfoBlockLen >= 0 && testCard().InfoBlockLen <= static_cast<int32_t>(REPLY_BUF_SIZE));
        break;
    }
    HOLDS(rv == LINK_OK || rv == LINK_READ_GAVE_UP || rv == LINK_REPLY_LATE || rv == LINK_REPLY_IDLE);
    testLink().closeAdapter();
    platform::setSerial(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Process& proc = fuzzing::process();
    proc.begin();
    feedStream(data, size);
    fuzzing::Input in(data, size);
    runTransaction(in);
    proc.settle();
    return 0;
}
