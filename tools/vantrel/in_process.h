// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated unit inside the process, on a virtual clock: what the tool
// writes through the in-process serial driver reaches the unit at once, and
// the unit's reply bytes are scheduled on the VirtualClock at the moments
// they would cross a 250000 baud line. A tool waiting for bytes therefore
// advances virtual time exactly as far as the real exchange would take,
// without waiting in real time.
//
// SimulatedLink is the whole set-up for a test: the clock, the in-process
// driver with the unit behind it, installed process-wide; the destructor takes
// it all down again. A port still open on it is cut off then (it answers
// nothing more); the link session that holds it opens anew for its next job.
#pragma once
#include "card.h"
#include "ftdi_chip.h"
#include "line_schedule.h"
#include "platform/inprocess_serial.h"
#include "platform/virtual_clock.h"
#include "unit.h"

#include <memory>

namespace vantrel {

class InProcessUnit : public platform::SerialPeer {
public:
    InProcessUnit(platform::VirtualClock& clock, platform::InProcessSerial& serial, Unit& unit);
    ~InProcessUnit() override;
    void fromHost(const uint8_t* bytes, size_t count) override;
    // Delivers bytes as from the unit, delayMs from now (tests that need a
    // byte stream the unit would not make).
    void deliverAfter(uint32_t delayMs, std::vector<uint8_t> bytes);
    // With the FTDI adapter between line and tool: reply bytes reach the
    // tool in the chip's packets, on the latency timer the tool set through
    // the serial driver (InProcessSerial::latencyTimerMs). Off: each byte is
    // readable from the first millisecond tick after it crossed the line.
    void setFtdi(bool on) { ftdi_ = on; }
    const FtdiChip& chip() const { return chip_; }

private:
    uint64_t nowUs() const;
    void schedule(const std::vector<TimedByte>& bytes);
    void armRelease();
    void askLive();

    platform::VirtualClock& clock_;
    platform::InProcessSerial& serial_;
    Unit& unit_;
    LineSchedule line_;
    FtdiChip chip_;  // latency 0 while the FTDI mode is off
    bool ftdi_ = false;
    uint64_t releaseId_ = 0;  // the clock event of the next packet, 0 when none
    uint64_t releaseAtMs_ = 0;
    std::shared_ptr<bool> alive_;  // scheduled deliveries do nothing once this is gone
    uint64_t liveAskAt_ = UINT64_MAX;
};

class SimulatedLink {
public:
    // Owns a clock and installs it.
    explicit SimulatedLink(const CardImage& card = demoCard().image, UnitOptions options = {});
    // Uses the caller's clock (already installed by the caller).
    SimulatedLink(platform::VirtualClock& clock, const CardImage& card = demoCard().image, UnitOptions options = {});
    ~SimulatedLink();
    SimulatedLink(const SimulatedLink&) = delete;
    SimulatedLink& operator=(const SimulatedLink&) = delete;

    platform::VirtualClock& clock() { return *clock_; }
    platform::InProcessSerial& serial() { return serial_; }
    Unit& unit() { return unit_; }
    InProcessUnit& peer() { return *peer_; }

private:
    void install();

    std::unique_ptr<platform::VirtualClock> ownClock_;
    platform::VirtualClock* clock_;
    platform::InProcessSerial serial_;
    Unit unit_;
    std::unique_ptr<InProcessUnit> peer_;
};

}  // namespace vantrel
