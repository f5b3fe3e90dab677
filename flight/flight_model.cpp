// SPDX-License-Identifier: GPL-3.0-or-later
#include "flight/flight_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zor::flight {
namespace {

// Turns a telemetry stream into time series, a GPS track and a summary that stay bounded as the
// stream grows. data() maps time stamps onto one flight time that never decreases; samples,
// segments and track points share it, and the binary searches in the queries rely on that order.
// Values enter a series' recent window through addSample() and leave it through retire() into
// min/max buckets. Positions pass addTrackPoint(), which holds back jumps, and then acceptPoint(),
// which projects and thins them.
constexpr uint32_t JUMP_BACK_MS = 1000;
constexpr double EARTH_RADIUS = 6371000.0;
constexpr double DEG = 3.14159265358979323846 / 180.0;
constexpr size_t RELOCATION_POINTS = 5;  // held points that agree with each other make the track move there
constexpr double POSITION_SLACK_M = 200;

double distanceM(const EnPoint& a, const EnPoint& b) {
    const double dLat = (b.lat - a.lat) * DEG, dLon = (b.lon - a.lon) * DEG;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.lat * DEG) * std::cos(b.lat * DEG) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can lift h slightly above 1, where asin would give NaN.
    return 2 * EARTH_RADIUS * std::asin(std::sqrt(std::min(1.0, h)));
}

}  // namespace

FlightModel::FlightModel(ModelOptions o) : opt_(o) {
    // Lower limits keep the merging meaningful: with a limit of 0 a single bucket or track point
    // would already be too many, and bucketSpan or thinning_ would double without anything being
    // freed.
    opt_.recentSamples = std::max<size_t>(opt_.recentSamples, 1);
    opt_.historyBuckets = std::max<size_t>(opt_.historyBuckets, 2);
    opt_.trackPoints = std::max<size_t>(opt_.trackPoints, 2);
}

void FlightModel::beginSource(const SourceInfo& s) { sourceName_ = toUtf8(s.name); }

size_t FlightModel::deviceIndex(uint16_t id1, uint16_t id2) {
    // The index offered is the one the new device will get, so it has to be appended right away; a
    // known pair keeps its old index.
    auto [it, inserted] = deviceOf_.try_emplace({id1, id2}, devices_.size());
    if (inserted) {
        ModelDevice d;
        d.id1 = id1;
        d.id2 = id2;
        d.name = std::to_string(id1) + ":" + std::to_string(id2);
        devices_.push_back(d);
    }
    return it->second;
}

size_t FlightModel::parameterIndex(const ParameterKey& k, bool create) {
    auto it = indexOf_.find(k);
    if (it != indexOf_.end() || !create) return it == indexOf_.end() ? SIZE_MAX : it->second;
    const size_t i = params_.size();
    indexOf_[k] = i;
    ModelParameter p;
    p.key = k;
    p.device = deviceIndex(k.id1, k.id2);
    p.title = "par" + std::to_string(k.index);
    params_.push_back(p);
    // params_ and series_ grow together, so one index serves both and stays valid for the model's
    // life.
    series_.emplace_back();
    std::vector<size_t>& list = devices_[p.device].parameters;
    // Keeps the device's list sorted by parameter index: 3 arriving after 1 and 5 goes between
    // them. The comparison reads params_[i], so the parameter must already be appended.
    list.insert(std::upper_bound(list.begin(), list.end(), i,
                                 [&](size_t a, size_t b) { return params_[a].key.index < params_[b].key.index; }),
                i);
    return i;
}

std::optional<size_t> FlightModel::find(const ParameterKey& k) const {
    auto it = indexOf_.find(k);
    if (it == indexOf_.end()) return std::nullopt;
    return it->second;
}

void FlightModel::parameter(const ParameterInfo& info) {
    table_.describe(info);
    collector_.parameter(info);
    if (info.index == 0) {
        if (table_.knowsDevice(info.id1, info.id2))  // not past the table's limit
            devices_[deviceIndex(info.id1, info.id2)].name = table_.deviceName(info.id1, info.id2);
        return;
    }
    const Parameter* p = table_.find({info.id1, info.id2, info.index});
    if (!p) return;  // the table is full
    // The entry may exist already, made by a value that came before its description; then "par7"
    // gives way to the described title and the samples stay.
    ModelParameter& mp = params_[parameterIndex(p->key, true)];
    mp.label = p->label;
    mp.unit = p->unit;
    mp.title = p->unit.empty() ? p->label : p->label + " [" + p->unit + "]";
}

void FlightModel::data(const DataMessage& m) {
    // Flight time: continuous across segments.
    if (!started_) {
        started_ = true;
        segStartTs_ = m.timestampMs;
        segments_.push_back({0, 0, m.timestampMs});
    } else if (uint64_t{m.timestampMs} + JUMP_BACK_MS < lastTs_) {  // in 64 bits: near 2^32 it would wrap
        // With a last stamp of 5000, a stamp of 3900 starts a segment (4900 < 5000) but 4000 does
        // not. The new segment continues at the flight time reached so far.
        segOffset_ = lastT_;
        segStartTs_ = m.timestampMs;
        segments_.push_back({lastT_, lastT_, m.timestampMs});
    }
    lastTs_ = m.timestampMs;
    // A step back of up to a second stays in the segment, and the maximum holds the time still:
    // with a segment start of 1000 and a last stamp of 5000, a stamp of 4500 gives 3500 and is
    // held at 4000.
    const int64_t t = std::max(lastT_, segOffset_ + (int64_t{m.timestampMs} - segStartTs_));
    lastT_ = t;
    segments_.back().endMs = t;
    ++dataMessages_;

    for (const SampleValue& v : m.values) {
        const FlightValue fv = table_.read(m, v);
        // A value without a kind creates no parameter and is not counted in samples_.
        if (fv.kind == ValueKind::None) continue;
        const size_t p = parameterIndex({m.id1, m.id2, v.index}, true);
        params_[p].kind = fv.kind;
        addSample(p, t, fv);
        ++samples_;
    }
    TrackPoint tp;
    if (collector_.data(m, tp)) {
        Segment& seg = segments_.back();
        if (tp.hasGpsTime && !seg.hasUtc) seg.hasUtc = true, seg.utcOffsetMs = tp.gpsUtcMs - t;
        addTrackPoint(tp, t);
    }
}

std::optional<int64_t> FlightModel::utcAt(int64_t t) const {
    // The last segment that starts at or before t (segments follow each other in time).
    auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                               [](int64_t v, const Segment& s) { return v < s.startMs; });
    if (it == segments_.begin()) return std::nullopt;
    const Segment& s = *(it - 1);
    if (!s.hasUtc) return std::nullopt;
    return t + s.utcOffsetMs;
}

void FlightModel::addSample(size_t p, int64_t t, const FlightValue& fv) {
    Series& s = series_[p];
    const double v = fv.number();
    if (fv.kind == ValueKind::Number) s.decimals = fv.decimals;
    if (s.count == 0 || v < s.min) s.min = v, s.minValue = fv;
    if (s.count == 0 || v > s.max) s.max = v, s.maxValue = fv;
    s.lastValue = fv;
    const size_t segment = segments_.size() - 1;
    // s.count is not yet incremented, so it is this sample's number counted from 0. The series'
    // very first sample is not noted, as nothing comes before it.
    if (s.count > 0 && segment != s.segment) s.segmentFirsts.push_back(s.count);
    s.segment = segment;
    // intervalCount keeps counting past the ring's size; the remainder picks the slot, so the
    // newest interval overwrites the oldest.
    if (s.count > 0) s.intervals[s.intervalCount++ % Series::INTERVALS] = t - s.lastT;
    s.lastT = t;
    ++s.count;
    s.recent.push_back({t, v});
    if (s.recent.size() > opt_.recentSamples) {
        // Must run before pop_front(): retire() takes a reference to the front sample and counts
        // it as still in recent.
        retire(s, s.recent.front());
        s.recent.pop_front();
    }
}

// A sample (the oldest in recent) leaves the full-resolution window for the
// min/max history. A bucket takes samples of one segment only.
void FlightModel::retire(Series& s, const Sample& o) {
    // With o still in recent, the difference is o's own number: at a limit of 20000, the first
    // sample to leave sees 20001 - 20001 = 0, the next one 20002 - 20001 = 1.
    const uint64_t number = s.count - s.recent.size();
    const bool startsSegment = !s.segmentFirsts.empty() && s.segmentFirsts.front() == number;
    if (startsSegment) s.segmentFirsts.pop_front();
    if (!s.history.empty() && !startsSegment) {
        Bucket& b = s.history.back();
        // The span is measured from the bucket's first sample. At the initial span of 1 only
        // samples of the same millisecond share a bucket; at 4, one that starts at 100 takes times
        // up to 103.
        if (o.t < b.t0 + s.bucketSpan) {
            b.t1 = o.t;
            b.min = std::min(b.min, o.v);
            b.max = std::max(b.max, o.v);
            b.last = o.v;
            return;
        }
    }
    s.history.push_back({o.t, o.t, o.v, o.v, o.v, startsSegment});
    if (s.history.size() <= opt_.historyBuckets) return;
    // Full: neighbours merge, and later buckets span twice as long. Not
    // across a segment's start, unless so many segments start in the
    // history that it would stay nearly full.
    auto mergePass = [&](bool keepSegmentStarts) {
        size_t n = 0;
        for (size_t i = 0; i < s.history.size();) {
            Bucket b = s.history[i++];
            if (i < s.history.size() && !(keepSegmentStarts && s.history[i].startsSegment)) {
                const Bucket& c = s.history[i++];
                b.t1 = c.t1;
                b.min = std::min(b.min, c.min);
                b.max = std::max(b.max, c.max);
                b.last = c.last;
            }
            // n stays behind i, so writing back in place overwrites only buckets that were already
            // read.
            s.history[n++] = b;
        }
        s.history.resize(n);
    };
    mergePass(true);
    // With a limit of 4096, 4097 buckets normally shrink to 2049. If segment starts keep more than
    // 3072 of them, a second pass merges across those starts as well.
    if (s.history.size() > opt_.historyBuckets * 3 / 4) mergePass(false);
    s.bucketSpan *= 2;
}

// Takes the median of the latest intervals, so a single long pause does not stretch the usual
// period. Samples 200 ms apart give 1000 ms; samples 20 ms apart give 100, raised to MIN_GAP_MS.
int64_t FlightModel::gapMs(size_t p) const {
    if (p >= series_.size()) return MIN_GAP_MS;
    const Series& s = series_[p];
    const size_t n = std::min(s.intervalCount, Series::INTERVALS);
    if (n == 0) return MIN_GAP_MS;
    int64_t v[Series::INTERVALS];
    // nth_element reorders its input, so it works on a copy and the ring keeps its order.
    std::copy(s.intervals, s.intervals + n, v);
    std::nth_element(v, v + n / 2, v + n);
    return std::max(MIN_GAP_MS, GAP_PERIODS * v[n / 2]);
}

std::vector<Column> FlightModel::decimate(size_t p, int64_t t0, int64_t t1, int columns) const {
    // Bad arguments give an empty vector, while a valid window without samples gives `columns`
    // entries with count 0.
    if (p >= series_.size() || columns <= 0 || t1 <= t0) return {};
    std::vector<Column> cols(static_cast<size_t>(columns));
    const Series& s = series_[p];
    // In double: a window as wide as int64_t allows must not overflow.
    const double scale = static_cast<double>(columns) / (static_cast<double>(t1) - static_cast<double>(t0));
    auto colOf = [&](int64_t t) {
        const double x = (static_cast<double>(t) - static_cast<double>(t0)) * scale;
        // Clamped before the cast, because converting a double that does not fit size_t is
        // undefined. For 100 columns over 0 to 1000, t = 250 falls in column 25.
        return x >= columns - 1 ? static_cast<size_t>(columns - 1) : x > 0 ? static_cast<size_t>(x) : size_t{0};
    };
    auto add = [&](size_t c, double lo, double hi, double last) {
        Column& col = cols[c];
        // The first entry replaces the default zeros, which would otherwise pull the range towards
        // 0.
        if (col.count == 0) col.min = lo, col.max = hi;
        col.min = std::min(col.min, lo);
        col.max = std::max(col.max, hi);
        col.last = last;
        ++col.count;
    };
    // A sample (or bucket) that starts more than gap after the one before it
    // (inside the window or not) starts a new line.
    const int64_t gap = gapMs(p);
    std::optional<int64_t> before;  // the end of the sample or bucket before
    auto gapBefore = [&](size_t c, int64_t start, int64_t end) {
        // A gap wholly inside one column sets no break, since no line between columns crosses it.
        if (before && start - *before > gap && (*before < t0 || colOf(*before) < c)) cols[c].breakBefore = true;
        before = end;
    };
    // Finds the first bucket that ends at or after t0; it may start before the window. The end of
    // the bucket before it is kept, so a gap at the left edge still breaks the line.
    auto firstBucket = std::lower_bound(s.history.begin(), s.history.end(), t0,
                                        [](const Bucket& b, int64_t t) { return b.t1 < t; });
    if (firstBucket != s.history.begin()) before = (firstBucket - 1)->t1;
    for (auto b = firstBucket; b != s.history.end() && b->t0 < t1; ++b) {
        if (b->t0 >= t0) gapBefore(colOf(b->t0), b->t0, b->t1);
        before = b->t1;
        // The bucket no longer knows where its samples lay, so its range is drawn in each column
        // it spans, cut to the window.
        for (size_t c = colOf(std::max(b->t0, t0)), last = colOf(std::min(b->t1, t1 - 1)); c <= last; ++c)
            add(c, b->min, b->max, b->last);
    }
    auto first = std::lower_bound(s.recent.begin(), s.recent.end(), t0,
                                  [](const Sample& x, int64_t t) { return x.t < t; });
    // If neither case applies, `before` keeps the end of the last bucket drawn, so the join from
    // history to recent samples is tested for a gap too.
    if (first != s.recent.begin())
        before = (first - 1)->t;
    else if (!s.history.empty() && s.history.back().t1 < t0)
        before = s.history.back().t1;
    for (auto x = first; x != s.recent.end() && x->t < t1; ++x) {
        const size_t c = colOf(x->t);
        gapBefore(c, x->t, x->t);
        add(c, x->v, x->v, x->v);
    }
    // Starts at 1 because the first segment has no line leading into it.
    for (size_t k = 1; k < segments_.size(); ++k)
        if (segments_[k].startMs >= t0 && segments_[k].startMs < t1) cols[colOf(segments_[k].startMs)].breakBefore = true;
    return cols;
}

// The kind is the parameter's latest; a value of another kind (a device
// that sent a number and later a time under one index) falls back to a
// number, so no value is taken for a date or time it cannot be.
std::string FlightModel::textOf(size_t p, double v) const {
    char buf[64];
    switch (params_[p].kind) {
    case ValueKind::Latitude:
    case ValueKind::Longitude: snprintf(buf, sizeof buf, "%.7f", v); return buf;
    case ValueKind::Date:
        // The days of the years 2000 to 2099, the only ones a date value names.
        if (v >= static_cast<double>(daysFromCivil(2000, 1, 1)) && v < static_cast<double>(daysFromCivil(2100, 1, 1)))
            return isoUtc(static_cast<int64_t>(v) * 86400000).substr(0, 10);
        break;
    case ValueKind::Time:
        // The range check also keeps the cast to int defined, and NaN fails it. 47726 gives
        // "13:15:26", and 86400 gives "24:00:00".
        if (v >= 0 && v < 86401) {
            const int sec = static_cast<int>(v);
            snprintf(buf, sizeof buf, "%02d:%02d:%02d", sec / 3600, sec / 60 % 60, sec % 60);
            return buf;
        }
        break;
    default: break;
    }
    // Uses the decimals of the series' latest plain number, or 0 if it had none.
    snprintf(buf, sizeof buf, "%.*f", series_[p].decimals, v);
    return buf;
}

std::optional<CursorValue> FlightModel::valueAt(size_t p, int64_t t) const {
    if (p >= series_.size()) return std::nullopt;
    const Series& s = series_[p];
    auto after = std::upper_bound(s.recent.begin(), s.recent.end(), t, [](int64_t t, const Sample& x) { return t < x.t; });
    if (after != s.recent.begin()) {
        const Sample& x = *(after - 1);
        return CursorValue{x.t, x.v, textOf(p, x.v), true};
    }
    auto b = std::upper_bound(s.history.begin(), s.history.end(), t, [](int64_t t, const Bucket& b) { return t < b.t0; });
    if (b == s.history.begin()) return std::nullopt;
    --b;
    // The reported time never lies after the cursor: in a bucket from 1000 to 1600, t = 1300
    // reports 1300 with the bucket's last value.
    return CursorValue{std::min(b->t1, t), b->last, textOf(p, b->last), false};
}

AxisRange FlightModel::axisRange(size_t p) const {
    AxisRange r;
    if (p >= series_.size()) return r;
    const Series& s = series_[p];
    // Visits the finite recent values, then the finite ends of each bucket. Both passes below see
    // the same values.
    auto each = [&](auto&& f) {
        for (const Sample& x : s.recent)
            if (std::isfinite(x.v)) f(x.v);
        for (const Bucket& b : s.history) {
            if (std::isfinite(b.min)) f(b.min);
            if (std::isfinite(b.max)) f(b.max);
        }
    };
    // The percentiles from a sample of at most AXIS_SAMPLE values, one from
    // each run of `stride` values at a place that varies from run to run (a
    // fixed step would fall in with a periodic signal and see only some of
    // its values); the extremes from all. A flight of millions of samples
    // costs one or two passes over them, not a sort.
    const size_t n = s.recent.size() + 2 * s.history.size();
    // Rounds up so the sample stays near the limit: 200000 values give a stride of 4 and about
    // 50000 picks.
    const size_t stride = std::max<size_t>(1, (n + AXIS_SAMPLE - 1) / AXIS_SAMPLE);
    std::vector<double> v;
    v.reserve(std::min(n, AXIS_SAMPLE + 1));
    double trueLo = INFINITY, trueHi = -INFINITY;
    size_t k = 0, pick = 0, run = 0;
    uint32_t place = 12345;
    each([&](double x) {
        trueLo = std::min(trueLo, x);
        trueHi = std::max(trueHi, x);
        if (k++ != pick) return;
        v.push_back(x);
        place = place * 1664525u + 1013904223u;
        // The next pick lies inside run number `run`, always ahead of k. The fixed starting value
        // of `place` makes the same samples give the same range each time.
        pick = ++run * stride + (place >> 8) % stride;
    });
    // The first finite value is always picked, so an empty v means there was none.
    if (v.empty()) return r;
    auto pct = [&](double q) {
        // Rounds to the nearest rank: among 201 values, 0.005 takes position 1 and 0.995 position
        // 199. The reordering by nth_element does no harm, as each call selects anew.
        auto at = v.begin() + static_cast<long>(q * static_cast<double>(v.size() - 1) + 0.5);
        std::nth_element(v.begin(), at, v.end());
        return *at;
    };
    const double lo = pct(0.005), hi = pct(0.995);
    const double span = hi - lo;
    r.valid = true;
    r.min = trueLo, r.max = trueHi;
    // Values further than half the percentiles' span beyond them are
    // outliers: the range ends at the furthest value that is not one.
    const double floor = lo - span / 2, ceiling = hi + span / 2;
    if (trueLo < floor || trueHi > ceiling) {
        r.min = lo, r.max = hi;
        each([&](double x) {
            if (x >= floor) r.min = std::min(r.min, x);
            if (x <= ceiling) r.max = std::max(r.max, x);
        });
    }
    r.clipped = r.min > trueLo || r.max < trueHi;
    // A constant series would give a range of no height: 200 becomes 190 to 210, and 5 becomes 4
    // to 6. Done after clipped is set, so the padding does not affect it.
    if (r.max == r.min) {
        const double pad = std::max(1.0, std::fabs(r.min) * 0.05);
        r.min -= pad;
        r.max += pad;
    }
    return r;
}

// Only copies fields; east and north stay 0 until acceptPoint() fills them, because the origin can
// still change while a point is held back.
EnPoint FlightModel::project(const TrackPoint& tp, int64_t t) const {
    EnPoint q;
    q.timeMs = t;
    q.lat = tp.lat;
    q.lon = tp.lon;
    q.hasEle = tp.hasEle;
    q.ele = tp.ele;
    q.hasSpeed = tp.hasSpeed;
    q.speed = tp.speed;
    q.segment = tp.segment;
    return q;
}

void FlightModel::addTrackPoint(const TrackPoint& tp, int64_t t) {
    const EnPoint q = project(tp, t);
    auto consistent = [&](const EnPoint& a, const EnPoint& b) {
        // Counts at least one second, so points with equal times may still differ. At 300 m/s,
        // points 2 s apart agree up to 800 m.
        const double dt = std::max(1.0, std::fabs(static_cast<double>(b.timeMs - a.timeMs)) / 1000.0);
        return distanceM(a, b) <= opt_.maxSpeedMs * dt + POSITION_SLACK_M;
    };
    // A point that fits the track shows that the held ones were outliers, so they are counted as
    // rejected and dropped.
    if (track_.empty() || consistent(track_.back(), q)) {
        rejected_ += candidates_.size();
        candidates_.clear();
        acceptPoint(q);
        return;
    }
    // A jump: held back until enough points agree that the model is there now.
    if (!candidates_.empty() && !consistent(candidates_.back(), q)) {
        rejected_ += candidates_.size();
        candidates_.clear();
    }
    candidates_.push_back(q);
    if (candidates_.size() < RELOCATION_POINTS) return;
    if (track_.size() < RELOCATION_POINTS) {
        // The few points before were the outliers.
        rejected_ += track_.size();
        track_.clear();
        // The origin belonged to the dropped points, so the first point accepted below sets a new
        // one.
        haveOrigin_ = false;
    }
    std::vector<EnPoint> moved;
    // The swap empties candidates_, so summary() does not count the accepted points as rejected.
    moved.swap(candidates_);
    for (const EnPoint& c : moved) acceptPoint(c);
}

void FlightModel::acceptPoint(const EnPoint& q) {
    if (!haveOrigin_) {
        haveOrigin_ = true;
        originLat_ = q.lat;
        originLon_ = q.lon;
    }
    // After thinning, only every thinning_-th point is stored, which matches the spacing of the
    // points already kept.
    if (thinning_ > 1 && ++thinCounter_ % thinning_ != 0) return;
    EnPoint e = q;
    double dLon = q.lon - originLon_;
    // Takes the short way across the 180th meridian: from an origin at 179.9 to -179.9 the
    // difference is -359.8, which becomes 0.2 degrees.
    if (dLon > 180) dLon -= 360;
    if (dLon < -180) dLon += 360;
    // Uses the origin's latitude for every point, so equal longitude steps stay equally long
    // across the whole map.
    e.east = EARTH_RADIUS * dLon * DEG * std::cos(originLat_ * DEG);
    e.north = EARTH_RADIUS * (q.lat - originLat_) * DEG;
    track_.push_back(e);
    if (track_.size() > opt_.trackPoints) {
        size_t n = 0;
        // Keeps the even positions, so the first point survives each halving and trackStart()
        // stays the same; 50001 points become 25001.
        for (size_t i = 0; i < track_.size(); i += 2) track_[n++] = track_[i];
        track_.resize(n);
        thinning_ *= 2;
    }
}

std::optional<EnPoint> FlightModel::trackStart() const {
    if (track_.empty()) return std::nullopt;
    return track_.front();
}

std::optional<EnPoint> FlightModel::trackEnd() const {
    if (track_.empty()) return std::nullopt;
    return track_.back();
}

std::optional<EnPoint> FlightModel::trackPointAt(int64_t t) const {
    // The track is in time order, so the entry before the first later point is the last one at or
    // before t. A t before the first point gives nothing.
    auto after = std::upper_bound(track_.begin(), track_.end(), t, [](int64_t t, const EnPoint& q) { return t < q.timeMs; });
    if (after == track_.begin()) return std::nullopt;
    return *(after - 1);
}

Summary FlightModel::summary() const {
    Summary s;
    s.durationMs = lastT_;
    s.dataMessages = dataMessages_;
    s.samples = samples_;
    s.segments = segments_.size();
    s.trackPoints = track_.size();
    // Points still held back count as rejected for now; the number can fall again if the track
    // moves to them.
    s.rejectedPositions = rejected_ + candidates_.size();
    s.valuesPastLimit = table_.valuesPastLimit();
    for (const Series& x : series_) {
        ParameterSummary p;
        p.count = x.count;
        p.min = x.min;
        p.max = x.max;
        // A parameter that was described but never sent a value keeps empty texts and a count of
        // 0.
        if (x.count > 0) p.minText = x.minValue.text(), p.maxText = x.maxValue.text(), p.lastText = x.lastValue.text();
        s.parameters.push_back(p);
    }
    return s;
}

}  // namespace zor::flight
