// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX 1.1 and KML 2.2 files of a flight's track, as a TelemetrySink.
//
// Points (TrackCollector) are kept in a spool file beside the output while
// the source runs, so memory does not grow with the flight; finish() writes
// the GPX and the KML from it, each to its part file, and renames them over
// their final names. Nothing is written when no position came.
//
// GPX: one <trk>, one <trkseg> per segment (recording), one <trkpt> per
// point with <ele> (when known), <time> and <sat>; the speed (m/s) goes to
// <extensions> in our own namespace, which the GPX schema admits there. The
// time of a point, in this order:
//   1. GPS: the device's date and time (UTC); points of a segment before its
//      first GPS time are counted back from it;
//   2. the recording's date and time from the card catalogue (local time,
//      through TimeOptions::localToUtc) plus the time since the first data
//      message;
//   3. the fallback time (the file's or the session's, already UTC) plus
//      the time since the first data message (or minus the time to the last
//      one, when the fallback is the end's time);
//   4. none: no <time>.
// <metadata><desc> says which was used.
// KML: the document named "<name> <date>", a Placemark per segment with a
// LineString of lon,lat[,alt] (absolute when every point has an altitude,
// else clampToGround without altitudes), and Start and End points. A segment
// of more than KML_LINE_POINTS points is a MultiGeometry of LineStrings of
// that many, each starting at the point the one before ended with (the line
// stays unbroken): XML readers refuse a text node of many megabytes, and no
// <coordinates> passes about half a megabyte this way.
#pragma once
#include "flight/spool_file.h"
#include "flight/track.h"

#include <functional>
#include <string>
#include <vector>

namespace zor::flight {

struct CivilTime {
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
};

struct TimeOptions {
    // Local time of this computer to UTC ms; unset: the time is taken as UTC.
    std::function<int64_t(const CivilTime&)> localToUtc;
    bool hasFallback = false;
    int64_t fallbackUtcMs = 0;
    bool fallbackIsEnd = false;  // the fallback is the time of the last data message
};

enum class TrackResult { Written = 0, NoPositions = 1, NotWritten = 2 };

constexpr uint64_t KML_LINE_POINTS = 10000;

class TrackFiles : public TelemetrySink {
public:
    // Either path may be empty (not asked for).
    TrackFiles(std::string gpxPath, std::string kmlPath, TimeOptions time);
    // The batch the files are put in place with (and told of failures).
    void setBatch(platform::OutputBatch* batch) { batch_ = batch; }
    // Creates the spool; false when it cannot be created.
    bool open();
    void beginSource(const SourceInfo& s) override;
    void parameter(const ParameterInfo& p) override { collector_.parameter(p); }
    void data(const DataMessage& m) override;
    void endSource() override { finish(); }

    TrackResult finish();
    uint64_t points() const { return points_; }
    // Values left out: their parameters came past ParameterTable::MAX_PARAMETERS.
    uint64_t valuesPastLimit() const { return collector_.table().valuesPastLimit(); }
    // The failed file when NotWritten.
    const std::string& failedPath() const { return failedPath_; }

private:
    struct Segment {
        bool anchored = false;
        int64_t anchorUtc = 0;
        uint32_t anchorTs = 0;
        uint64_t points = 0;
    };
    enum TimeSource { TIME_GPS = 1, TIME_CATALOGUE = 2, TIME_FALLBACK = 4 };
    bool timeOf(const TrackPoint& p, int64_t& utc, unsigned& used) const;
    bool forEachPoint(const std::function<void(const TrackPoint&)>& f);
    bool writeGpx();
    bool writeKml();
    std::string documentName() const;

    std::string gpxPath_, kmlPath_;
    TimeOptions time_;
    TrackCollector collector_;
    SpoolFile spool_;
    platform::OutputBatch* batch_ = nullptr;
    std::string name_;
    bool hasCatalogue_ = false;
    CivilTime catalogue_;
    std::vector<Segment> segments_;
    uint64_t points_ = 0, pointsWithEle_ = 0;
    bool finished_ = false;
    TrackResult result_ = TrackResult::NoPositions;
    std::string failedPath_;
};

// Text for XML character data and attributes: & < > " ' escaped, control
// characters that XML 1.0 does not admit left out.
std::string xmlText(const std::string& s);

}  // namespace zor::flight
