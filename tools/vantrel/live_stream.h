// SPDX-License-Identifier: GPL-3.0-or-later
// The unit's live telemetry: once the tool has sent the enable frame (blocks
// 'A', 'B', 'G'), the unit forwards what the model's devices send as stream
// frames, unasked:
//     '<', 2, length n (9..255), 0, sequence, kind, data, CRC-16 of bytes 0..n-3
// Kind 48 carries typed blocks (kind, 16-bit length, bytes); the blocks 'A',
// 'B' and 'G' each hold one telemetry message behind its line byte.
//
// Choices of this unit:
//   - The flight is scripted: a demo flight (descriptor messages first, then
//     the devices' data, about 20 messages a second) made as it is flown, in
//     real time or faster. It goes on as long as the unit forwards: the model
//     flies on from where it is, its clocks and counters go on.
//   - The receiver's telemetry (battery, GPS) comes as 'A' blocks (line 1),
//     the extension input's (variometer) as 'B' blocks (line 2), the status
//     of the receiver and of the unit as 'G' blocks (line 3). Messages of the
//     same moment share a frame as far as 255 bytes allow. Only the kinds
//     the tool enabled are forwarded.
//   - Now and then a frame of kind 16 or 21 goes out, and a kind-48 frame
//     carries a block of kind 'C' as well.
//   - The first enable frame starts the forwarding, and it goes on until the
//     unit is switched off (or falls silent); later enable frames change
//     only which kinds are forwarded.
//   - The unit's failure mode spoils stream frames too, each with the
//     chosen rate: garbage (noise ahead of a frame, never a '<'), flip (one
//     bit after the frame's head: a bad CRC), short-length (the length byte
//     says 8 or less), unknown-kind (a kind the tool does not handle, with a
//     fitting CRC), drop (the frame is lost), cut (the frame stops part-way),
//     silent (forwarding ends for good), trickle-slow (bytes 150 ms apart).
//     The other modes leave frames alone.
#pragma once
#include "demo_flights.h"
#include "unit.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel {

constexpr uint8_t LIVE_KIND_16 = 16;
constexpr uint8_t LIVE_KIND_21 = 21;
constexpr uint8_t LIVE_KIND_BLOCKS = 48;
constexpr uint8_t LIVE_LINE_A = 0x1F;  // line byte: input line 1, telemetry
constexpr uint8_t LIVE_LINE_B = 0x2F;
constexpr uint8_t LIVE_LINE_G = 0x3F;
constexpr size_t STREAM_FRAME_MAX = 255;
constexpr uint32_t LIVE_KIND_16_EVERY = 40;  // steps of the script
constexpr uint32_t LIVE_KIND_21_EVERY = 90;
constexpr uint32_t LIVE_OTHER_BLOCK_EVERY = 25;

// A stream frame of kind with data (at most 247 bytes, so the frame keeps
// within 255); the sequence byte is seq.
std::vector<uint8_t> streamFrame(uint8_t kind, const std::vector<uint8_t>& data, uint8_t seq = 0);
// A typed block: kind, 16-bit length, bytes.
std::vector<uint8_t> typedBlock(uint8_t kind, const std::vector<uint8_t>& bytes);

// One frame of the script, due atMs after the flight started.
struct LiveFrame {
    uint32_t atMs;
    uint8_t kind;
    // Kind 48: the blocks (kind and bytes, line byte included); others: the data.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> blocks;
    std::vector<uint8_t> data;
};
// The frames of a flight, in order, made as the flight goes on: its telemetry
// messages as blocks (descriptors first), now and then the frames of kinds
// 16 and 21.
class LiveScript {
public:
    explicit LiveScript(const FlightPlan& flight);
    // Appends the frames of the flight's next 100 ms.
    void next(std::vector<LiveFrame>& out);
    uint32_t nextMs() const { return recorder_.nextMs(); }

private:
    void closeFrame(std::vector<LiveFrame>& out);

    FlightRecorder recorder_;
    bool open_ = false;        // the last frame of out takes more blocks
    size_t used_ = 0;          // data bytes of that frame
    uint32_t blockFrames_ = 0;
};
// The frames of the flight's planned length.
std::vector<LiveFrame> liveScript(const FlightPlan& flight);
// The bytes of a script frame with only the enabled kinds' blocks (bits 0,
// 1, 2 of kinds: 'A', 'B', 'G'); empty when none of its blocks is left.
std::vector<uint8_t> liveFrameBytes(const LiveFrame& f, uint8_t kinds, uint8_t seq);

struct LiveOptions {
    double speed = 1.0;  // the script plays this many times faster
    size_t flight = 0;   // which of demoFlights() is flown
};

struct LiveStats {
    uint32_t starts = 0;   // times the forwarding began
    uint32_t frames = 0;   // frames sent (spoiled ones included)
    uint32_t blocks = 0;   // telemetry blocks in them
    uint32_t spoiled = 0;  // frames a failure was applied to
};

// The live source of a unit: plug it in with unit.setLiveSource(&flight).
class LiveFlight : public Unit::LiveSource {
public:
    explicit LiveFlight(const Unit& unit, LiveOptions options = {});
    ~LiveFlight() override;
    uint64_t produce(uint64_t nowUs, uint8_t kinds, std::vector<Transmission>& out) override;

    bool forwarding() const { return active_; }
    const LiveStats& stats() const { return stats_; }

private:
    // The next frame to go out (made when none is left).
    const LiveFrame& upcoming();
    uint64_t dueUs(const LiveFrame& f) const;
    void emit(const LiveFrame& f, uint8_t kinds, std::vector<Transmission>& out);

    const Unit& unit_;
    LiveOptions options_;
    std::unique_ptr<LiveScript> script_;
    std::vector<LiveFrame> pending_;  // the script's latest frames; pos_ is the next
    size_t pos_ = 0;
    uint32_t seenEnables_ = 0;
    uint64_t startUs_ = 0;
    bool active_ = false;
    bool silent_ = false;
    uint8_t seq_ = 0;
    Rng rng_;
    LiveStats stats_;
};

}  // namespace vantrel
