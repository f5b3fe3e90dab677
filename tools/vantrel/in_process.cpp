// SPDX-License-Identifier: GPL-3.0-or-later
#include "in_process.h"

#include "link/link_frame.h"
#include "platform/clock.h"


namespace vantrel {

InProcessUnit::InProcessUnit(platform::VirtualClock& clock, platform::InProcessSerial& serial, Unit& unit)
    : clock_(clock), serial_(serial), unit_(unit), alive_(std::make_shared<bool>(true)) {
    serial_.setPeer(this);
}

// The clock can be the caller's and outlive this object, so pending events may still fire. Each
// holds a share of the flag and returns before it touches a member.
InProcessUnit::~InProcessUnit() {
    *alive_ = false;
    serial_.setPeer(nullptr);
}

uint64_t InProcessUnit::nowUs() const { return clock_.elapsed() * 1000; }

// In FTDI mode the tool's latency setting is picked up here, before the new bytes go in, so they
// already wait for the new timer.
void InProcessUnit::schedule(const std::vector<TimedByte>& bytes) {
    if (ftdi_ && serial_.latencyTimerMs() != chip_.latencyMs()) chip_.setLatency(serial_.latencyTimerMs(), nowUs());
    chip_.add(bytes);
    armRelease();
}

void InProcessUnit::armRelease() {
    // One clock event for the next packet (without the chip: the next byte):
    // its bytes are readable from the first millisecond tick at or after the
    // moment it reaches the tool. Bytes added later can only bring it forward.
    uint64_t next = chip_.nextDueUs();
    if (next == UINT64_MAX) return;
    // Rounded up to a whole tick: a packet due at 1001 us is released at 2 ms, because at 1 ms
    // takeDue() would not yet give it out.
    uint64_t atMs = (next + 999) / 1000;
    if (releaseId_ != 0) {
        if (atMs >= releaseAtMs_) return;
        clock_.cancel(releaseId_);
    }
    const uint64_t nowMs = clock_.elapsed();
    std::shared_ptr<bool> alive = alive_;
    releaseAtMs_ = atMs;
    releaseId_ = clock_.schedule(static_cast<uint32_t>(atMs > nowMs ? atMs - nowMs : 0), [this, alive] {
        if (!*alive) return;
        // Cleared first, so that armRelease() below finds no event pending and can set one for the
        // bytes still held.
        releaseId_ = 0;
        std::vector<uint8_t> due = chip_.takeDue(nowUs());
        if (!due.empty()) serial_.deliver(due.data(), due.size());
        armRelease();
    });
}

// The unit handles the request at once, but its replies are timed from the moment the last request
// byte has crossed the line. askLive() comes last because the request may be the enable frame that
// starts the live stream.
void InProcessUnit::fromHost(const uint8_t* bytes, size_t count) {
    uint64_t arrived = line_.requestArrives(nowUs(), count);
    std::vector<Transmission> replies;
    unit_.receive(bytes, count, replies);
    for (const Transmission& t : replies) line_.add(arrived, t);
    schedule(line_.takeAll());
    askLive();
}

void InProcessUnit::askLive() {
    std::vector<Transmission> live;
    uint64_t now = nowUs();
    uint64_t next = unit_.liveOutput(now, live);
    for (const Transmission& t : live) line_.add(now, t);
    schedule(line_.takeAll());
    // One pending look at a time: the earliest the source asked for.
    if (next == UINT64_MAX || next >= liveAskAt_) return;
    liveAskAt_ = next;
    std::shared_ptr<bool> alive = alive_;
    uint64_t nowMs = clock_.elapsed();
    uint64_t atMs = (next + 999) / 1000;
    clock_.schedule(static_cast<uint32_t>(atMs > nowMs ? atMs - nowMs : 0), [this, alive] {
        if (!*alive) return;
        // Without this reset askLive() would find each later moment no earlier than the old one
        // and never set another look.
        liveAskAt_ = UINT64_MAX;
        askLive();
    });
}

// These bytes go round line_ and chip_: neither line time nor the latency timer applies to them.
void InProcessUnit::deliverAfter(uint32_t delayMs, std::vector<uint8_t> bytes) {
    std::shared_ptr<bool> alive = alive_;
    platform::InProcessSerial* serial = &serial_;
    clock_.schedule(delayMs, [alive, serial, b = std::move(bytes)] {
        if (*alive) serial->deliver(b.data(), b.size());
    });
}

SimulatedLink::SimulatedLink(const CardImage& card, UnitOptions options)
    : ownClock_(std::make_unique<platform::VirtualClock>()), clock_(ownClock_.get()), unit_(card, options) {
    platform::setClock(clock_);
    install();
}

SimulatedLink::SimulatedLink(platform::VirtualClock& clock, const CardImage& card, UnitOptions options)
    : clock_(&clock), unit_(card, options) {
    install();
}

void SimulatedLink::install() {
    peer_ = std::make_unique<InProcessUnit>(*clock_, serial_, unit_);
    platform::setSerial(&serial_);
}

// The peer goes while serial_ still exists, since its destructor detaches itself there. A caller's
// clock stays installed.
SimulatedLink::~SimulatedLink() {
    platform::setSerial(nullptr);
    peer_.reset();
    if (ownClock_) platform::setClock(nullptr);
}

}  // namespace vantrel
