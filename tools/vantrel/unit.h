// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated unit: takes the tool's request frames and answers them from a
// card image the way the unit does (information block, sector tables 1 and
// 2, sector reads), with the reply's timing at line rate and, on demand, a
// failure applied to the reply. It knows nothing of wires or clocks: the
// transports (in_process.h, pty_server.h) turn its transmissions into bytes
// at the right moments.
//
// What this unit does beyond framing and CRC, chosen to be strict so that the
// tool's tests catch a request that a lenient unit would let pass:
//   - It answers type-2 frames that start with '>' and pass their CRC-16;
//     anything else is dropped without an answer. Frames of up to 4096 bytes.
//   - Command 2 is answered with the information block. Command 22 is
//     answered block by block in one frame per block that asks for
//     something: kinds 1 and 2 (sector tables) and 16 (read sectors).
//     Kinds 'A', 'B' and 'G' switch on the forwarding of live telemetry and
//     get no answer. Other kinds and other commands get no answer.
//   - A read-sectors reply echoes the first sector and the count asked for
//     in its bytes 2 to 7 and carries at most 16 sectors; sectors past the
//     end of the card are left out, so such a reply carries fewer sectors
//     than asked.
//   - The reply starts after the answer delay (1 ms unless set) counted from
//     the request's last byte, and goes out at line rate: 250000 baud, 8N1,
//     one byte every 40 microseconds.
#pragma once
#include "card.h"
#include "rng.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

constexpr uint32_t BYTE_TIME_US = 40;  // 10 bits at 250000 baud
constexpr uint32_t DEFAULT_ANSWER_DELAY_US = 1000;
constexpr uint32_t UNIT_SECTORS_PER_REPLY_MAX = 16;
constexpr uint32_t UNIT_REQUEST_MAX = 4096;

// Failure modes: what can go wrong with a reply (and with a live stream
// frame, live_stream.h). Each reply meets the chosen
// mode with the chosen rate (0..1), decided by a generator seeded with the
// chosen seed, so a run can be repeated exactly.
enum class Failure {
    None,
    DropReply,       // the reply is lost whole; the tool hears nothing
    DropFirstReply,  // the first reply to a request is lost; the same request repeated is answered
    FlipByte,        // one bit of one byte of the reply is wrong (the CRC no longer fits)
    WrongSequence,   // the reply carries the wrong sequence byte (with a matching CRC)
    CutShort,        // the reply stops part-way; the rest never comes
    GarbageBefore,   // line noise (1 to 64 bytes, never a start byte) goes ahead of the reply
    FallSilent,      // the unit stops answering altogether from this reply on
    TrickleSlow,     // the reply's bytes come 150 ms apart, slower than the tool's 100 ms idle limit
    TrickleLong,     // bytes come fast (under 100 ms apart) but the reply takes over 2000 ms
    ShortLength,     // the frame's length field says 8 or less (with a CRC that fits the bytes sent)
    UnknownKind,     // the frame carries a command or kind the tool never asked for (CRC fits)
};

struct FailureInfo {
    Failure mode;
    const char* name;  // as given to --fail
    const char* what;
};
extern const FailureInfo FAILURES[];
extern const int FAILURE_COUNT;
// nullptr for an unknown name.
const FailureInfo* findFailure(const std::string& name);

struct FailurePlan {
    Failure mode = Failure::None;
    double rate = 1.0;
    uint64_t seed = 1;
    // The failure meets only the first copy of a request: the same request
    // sent again is answered as it should be (drop-first always works so).
    bool firstCopyOnly = false;
};

// A run of bytes the unit sends: delayUs after the previous segment ended
// (or, for the first, after the request arrived), then one byte every
// gapUs (never faster than the line rate).
struct Segment {
    std::vector<uint8_t> bytes;
    uint32_t delayUs = 0;
    uint32_t gapUs = BYTE_TIME_US;
};
using Transmission = std::vector<Segment>;

struct UnitOptions {
    uint32_t answerDelayUs = DEFAULT_ANSWER_DELAY_US;
    FailurePlan failure;
};

struct UnitStats {
    uint32_t requests = 0;      // good request frames
    uint32_t badFrames = 0;     // request frames with a bad CRC or header
    uint32_t replies = 0;       // replies made (before failures)
    uint32_t failures = 0;      // replies a failure was applied to
    uint32_t streamEnables = 0; // requests that asked for live telemetry (blocks 'A', 'B', 'G')
};

// The last two bytes of frame become the CRC-16 of the bytes before them.
void fixCrc(std::vector<uint8_t>& frame);

class Unit {
public:
    explicit Unit(CardImage card, UnitOptions options = {});

    // Bytes from the tool. Each complete request appends what the unit sends
    // back (nothing, or one transmission per reply).
    void receive(const uint8_t* bytes, size_t count, std::vector<Transmission>& out);

    void setFailure(const FailurePlan& plan);
    // The next replies are lost or sent by this plan, one entry per reply
    // (true: lost), whatever the failure mode; after the plan the mode rules
    // again. For tests that need an exact pattern of failed attempts.
    void planReplies(std::vector<bool> lost) { plan_ = std::move(lost); planPos_ = 0; }
    void dropNextReplies(uint32_t n) { planReplies(std::vector<bool>(n, true)); }
    const UnitOptions& options() const { return options_; }
    const UnitStats& stats() const { return stats_; }
    const CardImage& card() const { return card_; }

    // Live telemetry: the kinds ('A', 'B', 'G') the tool asked for, as bits
    // 0, 1, 2, and the source of the frames the unit then forwards unasked.
    uint8_t streamKinds() const { return streamKinds_; }
    class LiveSource {
    public:
        virtual ~LiveSource() = default;
        // Appends what the unit sends by nowUs (kinds: streamKinds()) and
        // returns when it wants to be asked again (UINT64_MAX: not before
        // the next request). A request that asked for live telemetry shows
        // as a new stats().streamEnables.
        virtual uint64_t produce(uint64_t nowUs, uint8_t kinds, std::vector<Transmission>& out) = 0;
    };
    void setLiveSource(LiveSource* source) { live_ = source; }
    // Asked by the transports after every request and whenever the time it
    // named has come.
    uint64_t liveOutput(uint64_t nowUs, std::vector<Transmission>& out) {
        return live_ && streamKinds_ && !silent_ ? live_->produce(nowUs, streamKinds_, out) : UINT64_MAX;
    }

    // A reply frame: '<', type 2, 16-bit length, seq, payload, CRC-16.
    static std::vector<uint8_t> replyFrame(uint8_t seq, const std::vector<uint8_t>& payload);

private:
    void handleRequest(const uint8_t* frame, size_t n, std::vector<Transmission>& out);
    void send(std::vector<uint8_t> reply, const uint8_t* request, size_t requestLen,
              std::vector<Transmission>& out);

    CardImage card_;
    UnitOptions options_;
    UnitStats stats_;
    std::vector<uint8_t> rx_;
    std::vector<uint8_t> lastRequest_;
    Rng rng_;
    uint8_t streamKinds_ = 0;
    bool silent_ = false;
    LiveSource* live_ = nullptr;
    std::vector<bool> plan_;
    size_t planPos_ = 0;
};

}  // namespace vantrel
