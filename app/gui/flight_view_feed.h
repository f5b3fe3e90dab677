// SPDX-License-Identifier: GPL-3.0-or-later
// How telemetry reaches the flight view from a worker thread, and what the
// view keeps of a source for its exports. Neither holds Qt.
//
// EventTape: parameters and data messages packed into one byte string, so
// that they outlive the sink call that handed them over (whose texts are
// views) and can be told again to any sink, in order.
//
// FlightFeed: the sink a job writes to (the recorded item or the live
// stream). A call only packs the message into the pending tape under a mutex
// held for that append; it never waits for the window. The window takes the
// whole pending tape at once (take()) on its redraw timer. While the view is
// closed the feed takes nothing; a pending tape that has grown past its limit
// (the window has not looked for a long time) drops further messages and
// counts them rather than growing without end.
#pragma once
#include "telemetry/telemetry_sink.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zor::flightview {

class EventTape : public TelemetrySink {
public:
    void beginSource(const SourceInfo& s) override;
    void parameter(const ParameterInfo& p) override;
    void data(const DataMessage& m) override;
    void endSource() override;

    // Tells everything on the tape to sink, in the order it was recorded.
    void replay(TelemetrySink& sink) const;
    void append(const EventTape& other) { bytes_ += other.bytes_; }
    void clear() { bytes_.clear(); }
    bool empty() const { return bytes_.empty(); }
    size_t size() const { return bytes_.size(); }
    void swap(EventTape& other) noexcept { bytes_.swap(other.bytes_); }

private:
    std::string bytes_;
};

class FlightFeed : public TelemetrySink {
public:
    static constexpr size_t DEFAULT_PENDING_LIMIT = size_t{64} << 20;

    explicit FlightFeed(size_t pendingLimit = DEFAULT_PENDING_LIMIT) : limit_(pendingLimit) {}

    // Worker side.
    void beginSource(const SourceInfo& s) override;
    void parameter(const ParameterInfo& p) override;
    void data(const DataMessage& m) override;
    void endSource() override;

    // Window side.
    void setAccepting(bool on) { accepting_.store(on, std::memory_order_relaxed); }
    bool accepting() const { return accepting_.load(std::memory_order_relaxed); }
    // Moves what is pending into out (which is cleared first).
    void take(EventTape& out);
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    template <typename F>
    void push(F&& put);

    const size_t limit_;
    std::atomic<bool> accepting_{false};
    std::atomic<uint64_t> dropped_{0};
    std::mutex mutex_;
    EventTape pending_;
};

}  // namespace zor::flightview
