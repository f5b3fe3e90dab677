// SPDX-License-Identifier: GPL-3.0-or-later
// The flight as a view draws it: parameters grouped by device, each
// parameter's values as a time series, the GPS track in metres, and a
// summary. The model is a TelemetrySink: feed it from any source (recording,
// .log file, live stream) and ask it what to draw. It holds no Qt and draws
// nothing. It is not locked: one thread at a time (a live view feeds it and
// reads it under one mutex of its own, or on one thread).
//
// Time: the model's time axis is milliseconds since the source's first data
// message ("flight time"). Where the time stamps jump back by more than a
// second (a second recording appended to a .log), a new segment starts where
// the last one ended, so the axis never runs backwards; draw no line across
// a segment start (Column::breakBefore). Nor across a gap: where one
// parameter's samples lie further apart than GAP_PERIODS of its usual sample
// period (and at least MIN_GAP_MS), the line breaks too (a paused live
// stream, a unit that stopped sending).
//
// Memory: each parameter keeps its last ModelOptions::recentSamples samples
// at full resolution and older ones as at most historyBuckets min/max buckets
// (neighbouring buckets merge, doubling their span, when they are full), so a
// live session of any length takes bounded memory. The track keeps at most
// trackPoints points (every second point goes when it is full).
//
//   FlightModel model;
//   readLogFile(path, model, stats);                      // or any other source
//   for (const ModelDevice& d : model.devices()) ...       // tree: device -> parameters
//   auto cols = model.decimate(p, t0, t1, widthPx);        // min/max per pixel column
//   auto range = model.axisRange(p);                       // y axis without outliers
//   auto v = model.valueAt(p, cursorMs);                   // "12.5" at the cursor
//   for (const EnPoint& q : model.track()) ...             // map: east/north metres
#pragma once
#include "flight/parameters.h"
#include "flight/track.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zor::flight {

constexpr int64_t GAP_PERIODS = 5;
constexpr int64_t MIN_GAP_MS = 500;

struct ModelOptions {
    size_t recentSamples = 20000;  // per parameter, at full resolution
    size_t historyBuckets = 4096;  // per parameter, min/max buckets of older samples
    size_t trackPoints = 50000;
    double maxSpeedMs = 300;       // a GPS step faster than this (plus 200 m) is an outlier
};

struct ModelParameter {
    ParameterKey key;
    size_t device = 0;       // index into devices()
    std::string label, unit;
    std::string title;       // "Label [unit]", "Label", or "par<index>" without a descriptor
    ValueKind kind = ValueKind::None;  // of its values (Number, Latitude, Longitude, Date, Time)
};

struct ModelDevice {
    uint16_t id1 = 0, id2 = 0;
    std::string name;                // parameter 0's label; "<id1>:<id2>" when not described
    std::vector<size_t> parameters;  // indexes into parameters(), by parameter index
};

// One pixel column of a decimated window.
struct Column {
    uint32_t count = 0;       // samples (or buckets) in it; 0: nothing to draw
    double min = 0, max = 0;  // the vertical line to draw
    double last = 0;          // the value the line leaves the column with
    bool breakBefore = false; // a segment or a gap starts in it: no line from the column before
};

struct CursorValue {
    int64_t timeMs = 0;  // the sample's time
    double value = 0;
    std::string text;    // as decoded: "12.5", "-33.8568000", "2019-02-09", "13:25:26"
    bool exact = true;   // false: older than the full-resolution window (the bucket's last value)
};

struct AxisRange {
    bool valid = false;  // false: no finite value
    double min = 0, max = 0;
    bool clipped = false;  // outliers lie outside [min, max]
};

struct Segment {
    int64_t startMs = 0, endMs = 0;  // flight time
    uint32_t firstTimestamp = 0;     // the time stamp it starts with, as recorded
    // The GPS clock (UTC, ms since 1970) minus the flight time, from the
    // segment's first track point with a GPS time.
    bool hasUtc = false;
    int64_t utcOffsetMs = 0;
};

// A track point in metres east and north of the track's origin (equal scale).
struct EnPoint {
    int64_t timeMs = 0;
    double east = 0, north = 0;
    double lat = 0, lon = 0;
    bool hasEle = false;
    double ele = 0;
    bool hasSpeed = false;
    double speed = 0;  // m/s
    uint32_t segment = 0;
};

struct ParameterSummary {
    uint64_t count = 0;
    double min = 0, max = 0;
    std::string minText, maxText, lastText;
};

struct Summary {
    int64_t durationMs = 0;
    uint64_t dataMessages = 0, samples = 0;
    size_t segments = 0, trackPoints = 0, rejectedPositions = 0;
    uint64_t valuesPastLimit = 0;  // values of parameters past ParameterTable::MAX_PARAMETERS, left out
    std::vector<ParameterSummary> parameters;  // by parameters() index
};

class FlightModel : public TelemetrySink {
public:
    explicit FlightModel(ModelOptions o = {});

    // TelemetrySink
    void beginSource(const SourceInfo& s) override;
    void parameter(const ParameterInfo& p) override;
    void data(const DataMessage& m) override;

    const std::string& sourceName() const { return sourceName_; }
    const std::vector<ModelDevice>& devices() const { return devices_; }
    const std::vector<ModelParameter>& parameters() const { return params_; }
    std::optional<size_t> find(const ParameterKey& k) const;

    // Flight time of the first and last data message (0, 0 before any).
    int64_t startMs() const { return 0; }
    int64_t endMs() const { return lastT_; }
    const std::vector<Segment>& segments() const { return segments_; }
    // The GPS clock's time (UTC, ms since 1970) at flight time t, when the
    // segment of t has a GPS time.
    std::optional<int64_t> utcAt(int64_t t) const;

    // Parameter p over [t0, t1) in `columns` pixel columns: min/max of what
    // falls in each. Cost: the samples and buckets in the window, never more.
    std::vector<Column> decimate(size_t p, int64_t t0, int64_t t1, int columns) const;
    // The last sample at or before t (nothing before the first sample).
    std::optional<CursorValue> valueAt(size_t p, int64_t t) const;
    // A y range for parameter p that holds its values but for outliers:
    // values further than half the span of the 0.5th to 99.5th percentile
    // beyond it; the range ends at the furthest value that is not an
    // outlier. NaN and infinities never count. The percentiles are taken
    // from at most AXIS_SAMPLE values spread over the flight, the ends from
    // all of them.
    static constexpr size_t AXIS_SAMPLE = size_t{1} << 16;
    AxisRange axisRange(size_t p) const;
    // The time between two samples of p beyond which they are not joined.
    int64_t gapMs(size_t p) const;

    // The GPS track (outliers left out), its origin and the point at a time.
    const std::vector<EnPoint>& track() const { return track_; }
    double originLat() const { return originLat_; }
    std::optional<EnPoint> trackStart() const;
    std::optional<EnPoint> trackEnd() const;
    std::optional<EnPoint> trackPointAt(int64_t t) const;

    Summary summary() const;

private:
    struct Sample {
        int64_t t;
        double v;
    };
    struct Bucket {
        int64_t t0, t1;
        double min, max, last;
        bool startsSegment;  // its first sample is the series' first of a segment
    };
    struct Series {
        std::deque<Sample> recent;
        std::vector<Bucket> history;
        // The numbers (0 = the series' first) of the samples still in recent
        // that are the series' first in a new segment: a bucket never holds
        // samples of two segments, even where both have the same flight time.
        std::deque<uint64_t> segmentFirsts;
        size_t segment = 0;  // of the last sample
        int64_t bucketSpan = 1;
        int decimals = 0;
        uint64_t count = 0;
        double min = 0, max = 0;
        FlightValue minValue, maxValue, lastValue;
        // The latest times between samples (a ring), for the usual period.
        static constexpr size_t INTERVALS = 32;
        int64_t intervals[INTERVALS] = {};
        size_t intervalCount = 0;
        int64_t lastT = 0;
    };
    size_t parameterIndex(const ParameterKey& k, bool create);
    size_t deviceIndex(uint16_t id1, uint16_t id2);
    void addSample(size_t p, int64_t t, const FlightValue& v);
    void retire(Series& s, const Sample& old);
    std::string textOf(size_t p, double v) const;
    void addTrackPoint(const TrackPoint& tp, int64_t t);
    EnPoint project(const TrackPoint& tp, int64_t t) const;
    void acceptPoint(const EnPoint& q);

    ModelOptions opt_;
    std::string sourceName_;
    ParameterTable table_;
    TrackCollector collector_;
    std::vector<ModelDevice> devices_;
    std::vector<ModelParameter> params_;
    std::vector<Series> series_;
    std::map<ParameterKey, size_t> indexOf_;
    std::map<std::pair<uint16_t, uint16_t>, size_t> deviceOf_;
    std::vector<Segment> segments_;
    bool started_ = false;
    uint32_t lastTs_ = 0, segStartTs_ = 0;
    int64_t lastT_ = 0, segOffset_ = 0;
    uint64_t dataMessages_ = 0, samples_ = 0;

    // Track
    std::vector<EnPoint> track_;
    std::vector<EnPoint> candidates_;  // points that jumped away from the track, held until they are many
    bool haveOrigin_ = false;
    double originLat_ = 0, originLon_ = 0;
    size_t rejected_ = 0;
    size_t thinning_ = 1, thinCounter_ = 0;
};

}  // namespace zor::flight
