// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_stream.h"

#include "telemetry_encoder.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr uint32_t TRICKLE_SLOW_GAP_US = 150000;
constexpr uint8_t STREAM_START = 0x3C;
const std::vector<uint8_t> OTHER_BLOCK = {0x01, 0x00, 0x5A, 0xA5};
const std::vector<uint8_t> KIND_16_DATA = {0x00, 0x01, 0x02, 0x03};
const std::vector<uint8_t> KIND_21_DATA = {0x15, 0x00};

// The block kind and line byte that carry the telemetry of an item source;
// 0 for sources that are not forwarded (displays, sticks).
std::pair<uint8_t, uint8_t> blockFor(uint8_t source) {
    switch (source) {
    case SRC_RF_TELEMETRY: return {'A', LIVE_LINE_A};
    case SRC_EXT_TELEMETRY: return {'B', LIVE_LINE_B};
    case SRC_RF_STATUS:
    case SRC_RF_TEST:
    case SRC_VT_STATUS: return {'G', LIVE_LINE_G};
    default: return {0, 0};
    }
}

// The 0 for other kinds, such as 'C', means that the enable mask does not govern them and that
// they do not count as telemetry.
int kindBit(uint8_t kind) { return kind == 'A' ? 1 : kind == 'B' ? 2 : kind == 'G' ? 4 : 0; }

}  // namespace

std::vector<uint8_t> streamFrame(uint8_t kind, const std::vector<uint8_t>& data, uint8_t seq) {
    // A reply frame whose payload starts with the kind; at 255 bytes or less
    // the high byte of its length is the 0 of a stream frame.
    std::vector<uint8_t> payload = {kind};
    payload.insert(payload.end(), data.begin(), data.end());
    return Unit::replyFrame(seq, payload);
}

// The length goes out low byte first and counts only the bytes behind the three-byte head.
std::vector<uint8_t> typedBlock(uint8_t kind, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> b = {kind, static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(bytes.size() >> 8)};
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
}

LiveScript::LiveScript(const FlightPlan& flight) : recorder_(flight) {}

// Ends the open kind-48 frame, if there is one, and counts it. The count decides on the extras:
// frame 200 gets a 'C' block (8 x 25) and a kind-16 frame after it (5 x 40). The 'C' block is left
// out when fewer than 7 of the 247 data bytes are free.
void LiveScript::closeFrame(std::vector<LiveFrame>& out) {
    if (!open_) return;
    open_ = false;
    LiveFrame& f = out.back();
    ++blockFrames_;
    if (blockFrames_ % LIVE_OTHER_BLOCK_EVERY == 0 && used_ + 3 + OTHER_BLOCK.size() <= STREAM_FRAME_MAX - 8)
        f.blocks.push_back({'C', OTHER_BLOCK});
    // Copied because the push_back calls below may move the vector's storage and leave f dangling.
    uint32_t at = f.atMs;
    if (blockFrames_ % LIVE_KIND_16_EVERY == 0) out.push_back({at, LIVE_KIND_16, {}, KIND_16_DATA});
    if (blockFrames_ % LIVE_KIND_21_EVERY == 0) out.push_back({at, LIVE_KIND_21, {}, KIND_21_DATA});
}

// Repacks the recorder's item frames as stream frames. An item holds its whole length in byte 2,
// its source in byte 3 and its time stamp, low byte first, in the last four bytes; what lies
// between is the message. No frame stays open between calls, so the caller may empty out in the
// meantime, as upcoming() does.
void LiveScript::next(std::vector<LiveFrame>& out) {
    std::vector<uint8_t> item;
    recorder_.step(item);
    const size_t dataMax = STREAM_FRAME_MAX - 8;
    for (size_t p = 0; p + 8 <= item.size();) {
        const uint8_t n = item[p + 2];
        // An item has at least 4 bytes of head and 4 of time stamp. A smaller n would break the
        // ranges below, and 0 would keep the loop on the same item.
        if (n < 8 || p + n > item.size()) break;
        const uint8_t source = item[p + 3];
        const uint32_t ts = item[p + n - 4] | static_cast<uint32_t>(item[p + n - 3]) << 8 |
                            static_cast<uint32_t>(item[p + n - 2]) << 16 | static_cast<uint32_t>(item[p + n - 1]) << 24;
        auto [kind, lineByte] = blockFor(source);
        if (kind) {
            std::vector<uint8_t> bytes = {lineByte};
            bytes.insert(bytes.end(), item.begin() + static_cast<long>(p) + 4, item.begin() + static_cast<long>(p) + n - 4);
            size_t need = 3 + bytes.size();
            // open_ is tested first because out may be empty. A block that does not fit starts
            // another frame of the same moment: with 200 bytes used, one needing 50 would make
            // 250, over the limit of 247.
            if (!open_ || out.back().atMs != ts || used_ + need > dataMax) {
                closeFrame(out);
                out.push_back({ts, LIVE_KIND_BLOCKS, {}, {}});
                used_ = 0;
                open_ = true;
            }
            out.back().blocks.push_back({kind, std::move(bytes)});
            used_ += need;
        }
        p += n;
    }
    // The next step's messages are of a later moment: they never share this frame.
    closeFrame(out);
}

std::vector<LiveFrame> liveScript(const FlightPlan& flight) {
    LiveScript script(flight);
    std::vector<LiveFrame> out;
    while (script.nextMs() < flight.seconds * 1000) script.next(out);
    return out;
}

// Frames of kinds 16 and 21 pass whatever is enabled. A 'C' block goes along only with enabled
// telemetry: with kinds 1, a frame of 'B' and 'C' blocks comes back empty.
std::vector<uint8_t> liveFrameBytes(const LiveFrame& f, uint8_t kinds, uint8_t seq) {
    if (f.kind != LIVE_KIND_BLOCKS) return streamFrame(f.kind, f.data, seq);
    std::vector<uint8_t> data;
    bool telemetry = false;
    for (const auto& [kind, bytes] : f.blocks) {
        int bit = kindBit(kind);
        if (bit && !(kinds & bit)) continue;
        telemetry = telemetry || bit;
        std::vector<uint8_t> b = typedBlock(kind, bytes);
        data.insert(data.end(), b.begin(), b.end());
    }
    if (!telemetry) return {};
    return streamFrame(LIVE_KIND_BLOCKS, data, seq);
}

LiveFlight::LiveFlight(const Unit& unit, LiveOptions options) : unit_(unit), options_(options) {
    std::vector<FlightPlan> flights = demoFlights();
    // A flight number beyond the list picks the last flight.
    script_ = std::make_unique<LiveScript>(flights[std::min(options_.flight, flights.size() - 1)]);
    if (options_.speed <= 0) options_.speed = 1;
    // Seeded from the failure plan, so the same seed spoils the same frames in the same way on
    // each run.
    rng_ = Rng{unit.options().failure.seed ^ 0x4C495645ull};
    // Enable frames counted before this object was made do not start the forwarding; only a change
    // from here on does.
    seenEnables_ = unit.stats().streamEnables;
}

LiveFlight::~LiveFlight() = default;

const LiveFrame& LiveFlight::upcoming() {
    // A loop, since a step may yield no frame at all. The reference returned holds until the next
    // refill clears pending_.
    while (pos_ == pending_.size()) {
        pending_.clear();
        pos_ = 0;
        script_->next(pending_);
    }
    return pending_[pos_];
}

// At speed 2 a frame with atMs 500 is due 250000 us after the start.
uint64_t LiveFlight::dueUs(const LiveFrame& f) const {
    return startUs_ + static_cast<uint64_t>(static_cast<double>(f.atMs) * 1000.0 / options_.speed);
}

// Sends each frame due by nowUs, so a late call catches up in order, and returns when the next one
// is due, or UINT64_MAX while nothing is forwarded. Once silent_ is set, a new enable frame is
// noted but starts nothing.
uint64_t LiveFlight::produce(uint64_t nowUs, uint8_t kinds, std::vector<Transmission>& out) {
    const uint32_t enables = unit_.stats().streamEnables;
    if (enables != seenEnables_) {
        seenEnables_ = enables;
        if (!active_ && !silent_) {
            active_ = true;
            startUs_ = nowUs;
            ++stats_.starts;
        }
    }
    if (!active_) return UINT64_MAX;
    // active_ is tested again on each round because emit() clears it when the unit falls silent.
    while (active_ && dueUs(upcoming()) <= nowUs) {
        emit(pending_[pos_], kinds, out);
        ++pos_;
    }
    if (!active_) return UINT64_MAX;
    return dueUs(upcoming());
}

void LiveFlight::emit(const LiveFrame& f, uint8_t kinds, std::vector<Transmission>& out) {
    // Runs 1 to 15 and then 1 again, never 0. It also advances for frames that are then filtered
    // out or dropped, so the tool can see gaps.
    seq_ = static_cast<uint8_t>(seq_ % 15 + 1);
    std::vector<uint8_t> bytes = liveFrameBytes(f, kinds, seq_);
    if (bytes.empty()) return;
    ++stats_.frames;
    for (const auto& b : f.blocks)
        if (kindBit(b.first) & kinds) ++stats_.blocks;

    const FailurePlan& plan = unit_.options().failure;
    // A stream frame is no copy of a request: a plan for first copies leaves it alone.
    bool hit = plan.mode != Failure::None && rng_.uniform() < plan.rate && !plan.firstCopyOnly;
    Transmission t;
    Segment s;
    s.delayUs = 0;
    if (hit) {
        ++stats_.spoiled;
        const size_t n = bytes.size();
        switch (plan.mode) {
        case Failure::DropReply:
        case Failure::DropFirstReply:
            // The frame is lost, yet it stays counted in frames and spoiled.
            return;
        case Failure::FallSilent:
            silent_ = true;
            active_ = false;
            return;
        case Failure::FlipByte:
            // Picks a byte from index 5 to n - 1, CRC included, so the start byte and the length
            // stay intact.
            bytes[5 + rng_.next() % (n - 5)] ^= static_cast<uint8_t>(1u << (rng_.next() % 8));
            break;
        case Failure::ShortLength:
            bytes[2] = static_cast<uint8_t>(rng_.next() % 9);
            break;
        case Failure::UnknownKind:
            bytes[5] = static_cast<uint8_t>(0x30 + rng_.next() % 8 * 2 + 1);  // odd kinds 49..63: never handled
            // The CRC is made to fit again, so that the kind is the only thing wrong with the
            // frame.
            fixCrc(bytes);
            break;
        case Failure::CutShort:
            // Keeps 1 to n - 1 bytes: never nothing, never the whole frame.
            bytes.resize(1 + rng_.next() % (n - 1));
            break;
        case Failure::GarbageBefore: {
            Segment g;
            size_t count = 1 + rng_.next() % 64;
            // Counts the bytes kept, so a start byte that is skipped is drawn again and the noise
            // has its full length of 1 to 64.
            while (g.bytes.size() < count) {
                uint8_t b = static_cast<uint8_t>(rng_.next());
                if (b != STREAM_START) g.bytes.push_back(b);
            }
            t.push_back(std::move(g));
            break;
        }
        case Failure::TrickleSlow:
            // The gap applies between bytes: a kind-21 frame of 10 bytes takes about 1.35 s.
            s.gapUs = TRICKLE_SLOW_GAP_US;
            break;
        default:
            --stats_.spoiled;  // the mode leaves stream frames alone
            break;
        }
    }
    s.bytes = std::move(bytes);
    t.push_back(std::move(s));
    out.push_back(std::move(t));
}

}  // namespace vantrel
