// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/flight_view_feed.h"

#include "ui/plot_geometry.h"
#include "platform/files.h"

#include <cstring>
#include <vector>

namespace zor::flightview {
namespace {

// Record kinds on the tape.
constexpr char BEGIN = 'B', PARAMETER = 'P', DATA = 'D', END = 'E';

// Appends the value's raw bytes in the machine's own byte order and without padding, so T must be
// trivially copyable and get() must be called with a type of the same width.
template <typename T>
void put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Length first, then the characters with no terminator: "Alt" takes 4 + 3 = 7 bytes, and an empty
// text just the 4 bytes of its zero length.
void putText(std::string& out, std::string_view s) {
    put(out, static_cast<uint32_t>(s.size()));
    out.append(s);
}

// Reads what put() wrote. The tape is only ever written by this file, so a
// record is always whole.
class Reader {
public:
    explicit Reader(const std::string& b) : b_(b) {}
    bool more() const { return at_ < b_.size(); }
    template <typename T>
    T get() {
        T v;
        // Records are packed, so a value may start at any offset; copying avoids a misaligned
        // read.
        std::memcpy(&v, b_.data() + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }
    // The view points into the tape's own bytes, so it holds only while the tape is neither
    // changed nor destroyed.
    std::string_view text() {
        const auto n = get<uint32_t>();
        std::string_view s(b_.data() + at_, n);
        at_ += n;
        return s;
    }

private:
    const std::string& b_;
    size_t at_ = 0;
};

}  // namespace

void EventTape::beginSource(const SourceInfo& s) {
    bytes_ += BEGIN;
    putText(bytes_, s.name);
    put(bytes_, static_cast<uint8_t>(s.hasStartTime));
    for (int v : {s.year, s.month, s.day, s.hours, s.minutes, s.seconds}) put(bytes_, static_cast<int32_t>(v));
}

void EventTape::parameter(const ParameterInfo& p) {
    bytes_ += PARAMETER;
    put(bytes_, p.id1);
    put(bytes_, p.id2);
    put(bytes_, p.index);
    putText(bytes_, p.label);
    putText(bytes_, p.unit);
}

// The value count goes before the values, since replay() needs it to know where the message ends.
// Field order and widths here must match the DATA case there.
void EventTape::data(const DataMessage& m) {
    bytes_ += DATA;
    put(bytes_, m.timestampMs);
    put(bytes_, m.id1);
    put(bytes_, m.id2);
    put(bytes_, static_cast<uint32_t>(m.values.size()));
    for (const SampleValue& v : m.values) {
        put(bytes_, v.index);
        put(bytes_, v.dataType);
        put(bytes_, v.decimals);
        put(bytes_, v.rawValue);
        putText(bytes_, v.text);
    }
}

void EventTape::endSource() { bytes_ += END; }

// Reads from the first byte each time and leaves the tape as it was, so it can be replayed again.
// The sink must not write to this same tape meanwhile.
void EventTape::replay(TelemetrySink& sink) const {
    Reader r(bytes_);
    std::vector<SampleValue> values;
    while (r.more()) {
        switch (r.get<char>()) {
        case BEGIN: {
            SourceInfo s;
            s.name = r.text();
            s.hasStartTime = r.get<uint8_t>() != 0;
            for (int* f : {&s.year, &s.month, &s.day, &s.hours, &s.minutes, &s.seconds}) *f = r.get<int32_t>();
            sink.beginSource(s);
            break;
        }
        case PARAMETER: {
            ParameterInfo p;
            p.id1 = r.get<uint16_t>();
            p.id2 = r.get<uint16_t>();
            p.index = r.get<uint32_t>();
            p.label = r.text();
            p.unit = r.text();
            sink.parameter(p);
            break;
        }
        case DATA: {
            DataMessage m;
            m.timestampMs = r.get<uint32_t>();
            m.id1 = r.get<uint16_t>();
            m.id2 = r.get<uint16_t>();
            // The vector is reused from message to message; every field read below is overwritten,
            // so nothing of the previous message remains in them.
            values.resize(r.get<uint32_t>());
            for (SampleValue& v : values) {
                v.index = r.get<uint32_t>();
                v.dataType = r.get<int32_t>();
                v.decimals = r.get<int32_t>();
                v.rawValue = r.get<int32_t>();
                v.text = r.text();
            }
            m.values = values;
            sink.data(m);
            break;
        }
        default: sink.endSource(); break;
        }
    }
}

// Common path of the four sink calls. A record is written whole or not at all.
template <typename F>
void FlightFeed::push(F&& put) {
    if (!accepting()) return;
    std::lock_guard lock(mutex_);
    // The size is tested before writing, so the last record accepted may carry the tape past
    // limit_. Once full, records of every kind are dropped and counted until take() empties it.
    if (pending_.size() >= limit_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    put(pending_);
}

void FlightFeed::beginSource(const SourceInfo& s) {
    push([&](EventTape& t) { t.beginSource(s); });
}
void FlightFeed::parameter(const ParameterInfo& p) {
    push([&](EventTape& t) { t.parameter(p); });
}
void FlightFeed::data(const DataMessage& m) {
    push([&](EventTape& t) { t.data(m); });
}
void FlightFeed::endSource() {
    push([&](EventTape& t) { t.endSource(); });
}

void FlightFeed::take(EventTape& out) {
    // Cleared before the swap, because this tape becomes the new pending_ and must start empty.
    // The lock then covers only the swap, so a writer never waits for a replay.
    out.clear();
    std::lock_guard lock(mutex_);
    pending_.swap(out);
}

void FileLoad::run(size_t recentSamples, size_t firstNumbers) {
    flight::ModelOptions options;
    options.recentSamples = recentSamples;
    model = std::make_unique<flight::FlightModel>(options);
    bytesTotal.store(platform::files().size(path));
    result = flight::readLogFile(path, *model, stats, [this](uint64_t n) {
        // The callback both reports progress and answers whether to go on: false once cancel is
        // set.
        bytesRead.store(n, std::memory_order_relaxed);
        return !cancel.load(std::memory_order_relaxed);
    });
    if (result == flight::LogReadResult::Read) {
        ranges.reserve(model->parameters().size());
        // ranges[p] belongs to parameter p; after a cancel the list may be shorter than the
        // parameter list.
        for (size_t p = 0; p < model->parameters().size() && !cancel.load(std::memory_order_relaxed); ++p)
            ranges.push_back(model->axisRange(p));
        const int64_t span = plotgeo::overviewSpan(model->endMs());
        // Parameters that are not numbers are skipped without counting, so each overview carries
        // its own p: with kinds other, Number, Number and firstNumbers 1, the single overview has
        // p = 1.
        for (size_t p = 0; p < model->parameters().size() && overviews.size() < firstNumbers; ++p)
            if (model->parameters()[p].kind == flight::ValueKind::Number)
                overviews.push_back({p, span, plotgeo::overview(*model, p, span)});
    }
    // Set last and on every outcome, failed reads included. The release store lets a thread that
    // loads it with acquire see the model, result, ranges and overviews complete.
    finished.store(true, std::memory_order_release);
}

}  // namespace zor::flightview
