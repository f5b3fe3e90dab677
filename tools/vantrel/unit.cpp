// SPDX-License-Identifier: GPL-3.0-or-later
#include "unit.h"

#include "link/link_frame.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

// Answers requests from a card image and spoils the replies on demand. Bytes gather in rx_ until
// receive() can cut out a whole frame with a good CRC; handleRequest() turns it into payloads,
// replyFrame() wraps each one, and send() lets it out intact, damaged or not at all. What leaves
// is a Transmission, a list of segments with their own delay and pace, which the caller puts on
// the line. The random generator, the silent flag and the last request carry over between calls,
// so the fate of a reply depends on what came before.
const FailureInfo FAILURES[] = {
    {Failure::None, "none", "every reply goes out as it should"},
    {Failure::DropReply, "drop", "the reply is lost whole"},
    {Failure::DropFirstReply, "drop-first", "the first reply to a request is lost; a repeated request is answered"},
    {Failure::FlipByte, "flip", "one bit of one byte of the reply is wrong"},
    {Failure::WrongSequence, "wrong-seq", "the reply carries the wrong sequence byte"},
    {Failure::CutShort, "cut", "the reply stops part-way"},
    {Failure::GarbageBefore, "garbage", "line noise goes ahead of the reply"},
    {Failure::FallSilent, "silent", "the unit stops answering for good"},
    {Failure::TrickleSlow, "trickle-slow", "the reply's bytes come 150 ms apart"},
    {Failure::TrickleLong, "trickle-long", "bytes come under 100 ms apart but the reply takes over 2 s"},
    {Failure::ShortLength, "short-length", "the frame's length says 8 or less"},
    {Failure::UnknownKind, "unknown-kind", "the frame carries a command or kind never asked for"},
};
const int FAILURE_COUNT = static_cast<int>(sizeof FAILURES / sizeof FAILURES[0]);

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// and must not be freed.
const FailureInfo* findFailure(const std::string& name) {
    for (const auto& f : FAILURES)
        if (name == f.name) return &f;
    return nullptr;
}

namespace {
constexpr uint8_t REQUEST_START = 0x3E;
constexpr uint8_t REPLY_START = 0x3C;
constexpr uint32_t TRICKLE_SLOW_GAP_US = 150000;
constexpr uint32_t TRICKLE_LONG_TOTAL_US = 2100000;
constexpr uint32_t TRICKLE_LONG_GAP_MAX_US = 50000;

uint32_t le16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
// Each byte is widened before its shift; a top byte of 0x80 or more shifted as an int would run
// into the sign bit.
uint32_t le32(const uint8_t* p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

// Overwrites the last two bytes, low byte first, so the frame must already have room for them.
// Failure modes that change a frame but want it to pass the CRC check call this again.
void fixCrc(std::vector<uint8_t>& f) {
    size_t n = f.size();
    uint16_t crc = crc16(f.data(), n - 2);
    f[n - 2] = static_cast<uint8_t>(crc);
    f[n - 1] = static_cast<uint8_t>(crc >> 8);
}

Unit::Unit(CardImage card, UnitOptions options) : card_(std::move(card)), options_(options) {
    setFailure(options.failure);
}

// Reseeds the generator and ends a silence, so setting the same plan again repeats the same draws.
// The constructor goes through here to seed it the first time.
void Unit::setFailure(const FailurePlan& plan) {
    options_.failure = plan;
    rng_ = Rng{plan.seed};
    silent_ = false;
}

std::vector<uint8_t> Unit::replyFrame(uint8_t seq, const std::vector<uint8_t>& payload) {
    // The 7 bytes are start, the fixed 2, two of length, the sequence and two of CRC. The length
    // counts the whole frame: a payload of 3 bytes gives 10.
    size_t n = payload.size() + 7;
    std::vector<uint8_t> f = {REPLY_START, 2, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), seq};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0);
    f.push_back(0);
    fixCrc(f);
    return f;
}

// May be called with any piece of a frame, or several frames at once; an incomplete tail stays in
// rx_ for the next call.
void Unit::receive(const uint8_t* bytes, size_t count, std::vector<Transmission>& out) {
    rx_.insert(rx_.end(), bytes, bytes + count);
    for (;;) {
        // Hunt for a start byte; anything before it is noise.
        auto start = std::find(rx_.begin(), rx_.end(), REQUEST_START);
        rx_.erase(rx_.begin(), start);
        if (rx_.size() < 4) return;
        uint32_t n = le16(rx_.data() + 2);
        // The smallest request is 8 bytes: 5 up to the sequence, the command and the CRC. Checking
        // the length here keeps a false start byte from making the unit wait for a frame that is
        // too long to be real.
        if (rx_[1] != 2 || n < 8 || n > UNIT_REQUEST_MAX) {
            ++stats_.badFrames;
            rx_.erase(rx_.begin());
            continue;
        }
        if (rx_.size() < n) return;
        // The CRC over a frame with its own CRC at the end comes out as 0. On failure only the
        // start byte is dropped, so a real frame that begins inside the rejected bytes is still
        // found.
        if (crc16(rx_.data(), n) != 0) {
            ++stats_.badFrames;
            rx_.erase(rx_.begin());
            continue;
        }
        std::vector<uint8_t> frame(rx_.begin(), rx_.begin() + n);
        rx_.erase(rx_.begin(), rx_.begin() + n);
        handleRequest(frame.data(), frame.size(), out);
    }
}

// Expects a frame that receive() has checked; n - 8 would wrap around for a shorter one. A command
// other than 2 and 22 is counted but gets no reply.
void Unit::handleRequest(const uint8_t* f, size_t n, std::vector<Transmission>& out) {
    ++stats_.requests;
    const uint8_t seq = f[4];
    const uint8_t cmd = f[5];
    const uint8_t* data = f + 6;
    const size_t dataLen = n - 8;
    if (cmd == 2) {
        std::vector<uint8_t> payload = {2};
        payload.insert(payload.end(), card_.infoBlock.begin(), card_.infoBlock.end());
        send(replyFrame(seq, payload), f, n, out);
    } else if (cmd == 22) {
        bool enables = false;
        size_t p = 0;
        // The data is a row of blocks, each a kind, a 16-bit length and that many bytes. Each
        // block that asks for data gets a reply of its own under the same sequence byte; a block
        // that runs past the end stops the walk, but earlier replies stand.
        while (p + 3 <= dataLen) {
            uint8_t kind = data[p];
            uint32_t len = le16(data + p + 1);
            if (p + 3 + len > dataLen) break;
            const uint8_t* blk = data + p + 3;
            if (kind == 1 || kind == 2) {
                const std::vector<uint8_t>& t = kind == 1 ? card_.secTab1 : card_.secTab2;
                size_t tl = std::min<size_t>(t.size(), 0xFFFF);
                std::vector<uint8_t> payload = {22, kind, static_cast<uint8_t>(tl), static_cast<uint8_t>(tl >> 8)};
                payload.insert(payload.end(), t.begin(), t.begin() + static_cast<long>(tl));
                send(replyFrame(seq, payload), f, n, out);
            } else if (kind == 16 && len == 6) {
                uint32_t first = le32(blk);
                uint32_t asked = le16(blk + 4);
                uint32_t k = std::min(asked, UNIT_SECTORS_PER_REPLY_MAX);
                uint32_t total = card_.sectorCount();
                // Cuts the count at the end of the card. With 100 sectors, first 98 and k 8, two
                // are sent; from 100 on, the reply carries a count of 0. Testing first against
                // total beforehand keeps the subtraction from wrapping.
                k = first >= total ? 0 : std::min(k, total - first);
                std::vector<uint8_t> payload = {22, 16};
                payload.insert(payload.end(), blk, blk + 6);
                payload.push_back(static_cast<uint8_t>(k));
                payload.push_back(static_cast<uint8_t>(k >> 8));
                for (uint32_t s = 0; s < k; ++s) {
                    const uint8_t* sec = card_.sector(first + s);
                    payload.insert(payload.end(), sec, sec + CARD_SECTOR_SIZE);
                }
                send(replyFrame(seq, payload), f, n, out);
            } else if (kind == 'A' || kind == 'B' || kind == 'G') {
                // Bits only add up over requests, one per kind; these blocks get no reply.
                streamKinds_ |= static_cast<uint8_t>(1 << (kind == 'A' ? 0 : kind == 'B' ? 1 : 2));
                enables = true;
            }
            p += 3 + len;
        }
        if (enables) ++stats_.streamEnables;
    }
    // Stored only after the replies are made, since send() compares the current request with the
    // one before it.
    lastRequest_.assign(f, f + n);
}

void Unit::send(std::vector<uint8_t> reply, const uint8_t* request, size_t requestLen,
                std::vector<Transmission>& out) {
    // Counts replies due, so dropped and silenced ones are included.
    ++stats_.replies;
    if (silent_) return;
    // While plan_ has entries left, each settles one reply: a true one drops it, a false one sends
    // it intact. The failure plan and its random draws are not touched until they run out.
    if (planPos_ < plan_.size()) {
        if (plan_[planPos_++]) return;
        out.push_back({Segment{std::move(reply), options_.answerDelayUs, BYTE_TIME_US}});
        return;
    }
    Segment s;
    s.bytes = std::move(reply);
    s.delayUs = options_.answerDelayUs;
    Transmission t;
    const FailurePlan& plan = options_.failure;
    // No number is drawn in mode none. Otherwise each reply takes a draw, and since uniform()
    // stays below 1, a rate of 1 hits each time and 0 never does.
    bool hit = plan.mode != Failure::None && rng_.uniform() < plan.rate;
    if (plan.mode == Failure::DropFirstReply || plan.firstCopyOnly) {
        // A request counts as repeated only when it equals the one just before it byte for byte,
        // sequence included.
        bool repeated = lastRequest_.size() == requestLen && std::equal(lastRequest_.begin(), lastRequest_.end(), request);
        hit = hit && !repeated;
    }
    if (hit) ++stats_.failures;
    switch (hit ? plan.mode : Failure::None) {
    case Failure::None:
        break;
    case Failure::DropReply:
    case Failure::DropFirstReply:
        return;
    case Failure::FallSilent:
        silent_ = true;
        return;
    case Failure::FlipByte: {
        size_t i = rng_.next() % s.bytes.size();
        s.bytes[i] ^= static_cast<uint8_t>(1u << (rng_.next() % 8));
        break;
    }
    case Failure::WrongSequence: {
        uint8_t seq = s.bytes[4];
        // Steps 14 to 15 and 15 to 1, so the wrong value is never 0. The CRC is made good again,
        // which leaves the sequence as the only error.
        s.bytes[4] = static_cast<uint8_t>(seq >= 15 ? 1 : seq + 1);
        fixCrc(s.bytes);
        break;
    }
    case Failure::CutShort:
        // Keeps at least one byte and loses at least one: a 12-byte reply is cut to between 1 and
        // 11.
        s.bytes.resize(1 + rng_.next() % (s.bytes.size() - 1));
        break;
    case Failure::ShortLength:
        s.bytes[2] = static_cast<uint8_t>(rng_.next() % 9);
        s.bytes[3] = 0;
        fixCrc(s.bytes);
        break;
    case Failure::UnknownKind:
        s.bytes[5] = static_cast<uint8_t>(0x70 + rng_.next() % 8);  // commands the unit never answers with
        fixCrc(s.bytes);
        break;
    case Failure::GarbageBefore: {
        Segment g;
        g.delayUs = s.delayUs;
        size_t count = 1 + rng_.next() % 64;
        while (g.bytes.size() < count) {
            uint8_t b = static_cast<uint8_t>(rng_.next());
            // Start bytes are left out so that the noise cannot pass for the beginning of a frame.
            if (b != REQUEST_START && b != REPLY_START) g.bytes.push_back(b);
        }
        t.push_back(std::move(g));
        // The noise has already used up the answer delay, so the reply follows it directly.
        s.delayUs = 0;
        break;
    }
    case Failure::TrickleSlow:
        s.gapUs = TRICKLE_SLOW_GAP_US;
        break;
    case Failure::TrickleLong: {
        // Spread the reply over 2.1 s with gaps of at most 50 ms; a reply too
        // short for that is preceded by zero bytes at the same pace.
        uint32_t n = static_cast<uint32_t>(s.bytes.size());
        // A 100-byte reply gets a gap of 21000 us and fills the time alone. For 20 bytes, 105000
        // is held to 50000, which covers 1 s, so 22 zero bytes go ahead.
        uint32_t gap = std::clamp<uint32_t>((TRICKLE_LONG_TOTAL_US + n - 1) / n, 1000, TRICKLE_LONG_GAP_MAX_US);
        s.gapUs = gap;
        if (static_cast<uint64_t>(n) * gap < TRICKLE_LONG_TOTAL_US) {
            Segment filler;
            filler.delayUs = s.delayUs;
            filler.gapUs = gap;
            filler.bytes.assign((TRICKLE_LONG_TOTAL_US - n * gap + gap - 1) / gap, 0);
            t.push_back(std::move(filler));
            // One gap between filler and reply keeps the pace even where they meet.
            s.delayUs = gap;
        }
        break;
    }
    }
    t.push_back(std::move(s));
    out.push_back(std::move(t));
}

}  // namespace vantrel
