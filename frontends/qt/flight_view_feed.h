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
#include "flight/flight_model.h"
#include "flight/log_parser.h"
#include "telemetry/telemetry_sink.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// A .log file read on a worker into a model of its own, so that the window
// thread never waits for the file: the worker reads, then measures what the
// first picture needs (each parameter's value range), and marks the load
// finished; the window takes the model on its timer. Shared through a
// shared_ptr, so a worker that outlives the view writes into a load nobody
// looks at any more. cancel is asked between pieces of 64 KiB.
struct FileLoad {
    explicit FileLoad(std::string p) : path(std::move(p)) {}
    // Runs on the worker: the whole read, then the value ranges of all
    // parameters and the overviews of the first `overviews` numbers (those
    // the view ticks at first).
    void run(size_t recentSamples, size_t overviews);

    const std::string path;
    std::atomic<uint64_t> bytesRead{0};
    std::atomic<int64_t> bytesTotal{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};  // set last (release); the fields below are the worker's until then
    std::unique_ptr<flight::FlightModel> model;
    std::vector<flight::AxisRange> ranges;  // by parameter index
    struct Overview {
        size_t parameter;
        int64_t span;
        std::vector<flight::Column> columns;
    };
    std::vector<Overview> overviews;
    flight::LogStats stats;
    flight::LogReadResult result = flight::LogReadResult::NotOpened;
};

}  // namespace zor::flightview
