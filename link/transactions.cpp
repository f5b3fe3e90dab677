// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/transactions.h"

#include "link/bytes.h"
#include "link/link_session.h"
#include "platform/clock.h"
#include "platform/status_channel.h"

#include <cstdio>
#include <cstring>

namespace {

struct InfoTarget {
    uint8_t* buf;
    int32_t* lenOut;
};

// The information block reply: command 2 and 1 to 560 bytes of block.
bool copyInfoBlock(LinkExchange& ctx, void* arg) {
    auto* t = static_cast<InfoTarget*>(arg);
    *t->lenOut = 0;
    const uint8_t* p = rxPayload(ctx);
    int32_t len = rxPayloadLen(ctx);
    if (!p || len < 2 || p[0] != CMD_INFO_BLOCK) return false;
    int32_t d = len - 1;
    if (d > static_cast<int32_t>(REPLY_BUF_SIZE)) {
        sendDebugValue("copyInfoBlock max/data_len=", d);
        return false;
    }
    std::memset(t->buf, 0, REPLY_BUF_SIZE);
    std::memcpy(t->buf, p + 1, static_cast<size_t>(d));
    *t->lenOut = d;
    return true;
}

struct SecTabTarget {
    int32_t table;
    uint8_t* buf;
};

// The sector table reply: command 22, the table's number, its length n
// (5..560) and exactly n bytes.
bool copySecTab(LinkExchange& ctx, void* arg) {
    auto* t = static_cast<SecTabTarget*>(arg);
    const uint8_t* p = rxPayload(ctx);
    int32_t len = rxPayloadLen(ctx);
    // A payload shorter than 4 bytes has its fields read from the CRC bytes
    // behind it, still inside the frame buffer; the length test rejects it.
    if (!p || p[0] != CMD_BLOCKS || p[1] != static_cast<uint8_t>(t->table)) return false;
    int32_t n = static_cast<int32_t>(le16(p + 2));
    if (n < 5) {
        sendDebugValue("copySecTab min/data_len=", n);
        return false;
    }
    if (n > static_cast<int32_t>(REPLY_BUF_SIZE)) {
        sendDebugValue("copySecTab max/data_len=", n);
        return false;
    }
    if (len != n + 4) {
        sendDebugValue("copySecTab len-(data_len+4)=", len - n - 4);
        return false;
    }
    std::memset(t->buf, 0, REPLY_BUF_SIZE);
    std::memcpy(t->buf, p + 4, static_cast<size_t>(n));
    return true;
}

// The read-sectors reply is checked by readSectorsTest; any good frame ends the wait.
bool anyFrame(LinkExchange&, void*) { return true; }

uint32_t min3(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t m = a < b ? a : b;
    return m < c ? m : c;
}

}  // namespace

namespace zor {

const char* toString(LinkResult r) {
    switch (r) {
    case LinkResult::Ok: return "ok";
    case LinkResult::ReadGaveUp: return "read given up";
    case LinkResult::ReplyLate: return "no reply in time";
    case LinkResult::ReplyIdle: return "reply stalled";
    case LinkResult::Stopped: return "stopped";
    }
    return "unknown";
}

// A sector reply (payload p) that names another first sector or count than
// asked, from a unit known to name them: it answers another request (one
// given up earlier, whose reply came late). A reply that names the ones asked
// teaches that the unit does.
bool LinkSession::echoesAnother(const uint8_t* p, uint32_t first, uint32_t count) {
    const uint32_t echoFirst = le32(p + 2);
    const uint32_t echoCount = le16(p + 6);
    if (echoFirst == first && echoCount == count) {
        unitEchoesSectors_ = true;
        return false;
    }
    if (!unitEchoesSectors_) return false;
    sendDebugValue("readSectorsTest reply for sector=", static_cast<int32_t>(echoFirst));
    return true;
}

void LinkSession::sendRequest(LinkExchange& ctx) {
    drainInput();
    writeLink(ctx.txFrame, ctx.txLen);
}

LinkResult LinkSession::awaitReply(LinkExchange& ctx, ReplyTest test, void* arg) {
    platform::Clock& clk = platform::clock();
    const uint32_t t0 = clk.tickMs();
    uint32_t tLast = t0;
    for (;;) {
        uint32_t now = clk.tickMs();
        uint32_t sinceStart = now - t0;
        uint32_t sinceByte = now - tLast;
        if (sinceStart > REPLY_TOTAL_MS) return LinkResult::ReplyLate;
        if (sinceByte > REPLY_IDLE_MS) return LinkResult::ReplyIdle;
        // Wake at the first byte, after 2 ms at the latest, and never later
        // than the moment one of the limits is passed. A failing read counts
        // as silence.
        int b = nextLinkByte(min3(REPLY_POLL_MS, REPLY_IDLE_MS + 1 - sinceByte, REPLY_TOTAL_MS + 1 - sinceStart));
        if (b < 0) continue;
        tLast = clk.tickMs();
        rxAddByte(seq_, ctx, static_cast<uint8_t>(b));
        if (ctx.rxState == RxState::FrameOk && test(ctx, arg)) return LinkResult::Ok;
    }
}

LinkResult LinkSession::getInfoBlock(LinkExchange& ctx, uint8_t* buf, int32_t& lenOut) {
    lenOut = 0;
    buildRequest(ctx, CMD_INFO_BLOCK, nullptr, 0);
    sendRequest(ctx);
    InfoTarget target{buf, &lenOut};
    LinkResult rv = awaitReply(ctx, copyInfoBlock, &target);
    if (rv != LinkResult::Ok) lenOut = 0;
    return rv;
}

LinkResult LinkSession::getSecTab(LinkExchange& ctx, int32_t t, uint8_t* buf) {
    const uint8_t data[3] = {static_cast<uint8_t>(t), 0, 0};
    buildRequest(ctx, CMD_BLOCKS, data, sizeof data);
    sendRequest(ctx);
    SecTabTarget target{t, buf};
    return awaitReply(ctx, copySecTab, &target);
}

LinkResult LinkSession::readSectorChunk(LinkExchange& ctx, uint32_t firstSector, uint32_t count) {
    uint8_t data[9] = {BLK_READ_SECTORS, 6, 0};
    put32(data + 3, firstSector);
    put16(data + 7, count);
    buildRequest(ctx, CMD_BLOCKS, data, sizeof data);
    sendRequest(ctx);
    return awaitReply(ctx, anyFrame, nullptr);
}

LinkResult LinkSession::readSectorsTest(LinkExchange& ctx, uint32_t firstSector, uint32_t count, uint8_t* dest,
                                        const std::function<bool(uint32_t sectorsDone)>& afterChunk) {
    uint32_t remaining = count;
    uint32_t chunk = SECTORS_PER_REQUEST;
    uint32_t s = firstSector;
    int32_t failures = 0;
    while (remaining != 0) {
        if (remaining < chunk) chunk = remaining;
        bool ok = false;
        if (readSectorChunk(ctx, s, chunk) == LinkResult::Ok) {
            const uint8_t* p = rxPayload(ctx);
            int32_t len = rxPayloadLen(ctx);
            // Fields of a short payload are read from behind it, inside the
            // frame buffer; the length test then rejects the reply.
            if (p && p[0] == CMD_BLOCKS && p[1] == BLK_READ_SECTORS) {
                uint32_t k = le16(p + 8);
                int32_t want = static_cast<int32_t>(k * SECTOR_SIZE + 10);
                if (len != want)
                    sendDebugValue("readSectorsTest len-(scnt*SECTOR_SIZE+10)=", len - want);
                else if (k == chunk && !echoesAnother(p, s, chunk)) {
                    std::memcpy(dest, p + 10, static_cast<size_t>(k) * SECTOR_SIZE);
                    dest += static_cast<size_t>(k) * SECTOR_SIZE;
                    ok = true;
                }
            }
        }
        if (!ok) {
            if (++failures >= READ_ATTEMPTS) return LinkResult::ReadGaveUp;
            continue;
        }
        remaining -= chunk;
        s += chunk;
        failures = 0;
        // 64-bit so that a long run cannot overflow the product.
        postPercent(static_cast<int32_t>(100 - static_cast<uint64_t>(remaining) * 100 / count));
        if (afterChunk && !afterChunk(count - remaining) && remaining != 0) return LinkResult::Stopped;
    }
    return LinkResult::Ok;
}

}  // namespace zor
