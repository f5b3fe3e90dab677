// SPDX-License-Identifier: GPL-3.0-or-later
#include "flight/track_files.h"

#include <cstdio>
#include <cstring>

namespace zor::flight {
namespace {

// Collects track points into a scratch file while the source runs, then writes the GPX and KML
// from it. data() appends each point as raw bytes and keeps only counts and one GPS anchor per
// segment in memory. finish() flushes the scratch file, and the writers read it back through
// forEachPoint(). Times are worked out by timeOf() at that stage, because a segment's anchor or
// the last time stamp may come after the point that needs it.
void appendDegrees(std::string& out, double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.7f", v);
    out += buf;
}

void appendMetres(std::string& out, double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.2f", v);
    // Trailing zeros go: 519.00 -> 519, 12.50 -> 12.5.
    size_t n = strlen(buf);
    while (n > 0 && buf[n - 1] == '0') --n;
    // The loop above stops at the point, so zeros of the whole part stay: 100.00 becomes "100."
    // and then 100.
    if (n > 0 && buf[n - 1] == '.') --n;
    out.append(buf, n);
}

// The bits of used are the TimeSource values, so 3 names the GPS and the catalogue, joined by ";
// ".
std::string describeSources(unsigned used) {
    std::string s;
    auto add = [&](const char* t) { s += s.empty() ? t : std::string("; ") + t; };
    if (used & 1) add("Times from the GPS receiver's date and time (UTC)");
    if (used & 2) add("Times from the recording's start on the card plus the time since");
    if (used & 4) add("Times from the file's or the session's time on this computer");
    return s.empty() ? "No time source: points without times" : s;
}

}  // namespace

std::string xmlText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there and be dropped as control characters.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
        }
    }
    return out;
}

TrackFiles::TrackFiles(std::string gpxPath, std::string kmlPath, TimeOptions time)
    : gpxPath_(std::move(gpxPath)), kmlPath_(std::move(kmlPath)), time_(std::move(time)) {}

// The scratch file sits beside the GPX, or beside the KML when no GPX is asked for. setBatch()
// must come first, as batch_ is passed on here.
bool TrackFiles::open() { return spool_.openScratch(gpxPath_.empty() ? kmlPath_ : gpxPath_, ".track", batch_); }

void TrackFiles::beginSource(const SourceInfo& s) {
    name_ = toUtf8(s.name);
    hasCatalogue_ = s.hasStartTime;
    catalogue_ = {s.year, s.month, s.day, s.hours, s.minutes, s.seconds};
}

void TrackFiles::data(const DataMessage& m) {
    // finish() has removed the scratch file by then, so later points have nowhere to go.
    if (finished_) return;
    TrackPoint p;
    if (!collector_.data(m, p)) return;
    while (segments_.size() <= p.segment) segments_.emplace_back();
    // A recording without positions leaves an empty entry, so that the index stays equal to the
    // segment number.
    Segment& seg = segments_[p.segment];
    // Only the segment's first GPS time is kept; it serves the points that came before it.
    if (p.hasGpsTime && !seg.anchored) {
        seg.anchored = true;
        seg.anchorUtc = p.gpsUtcMs;
        seg.anchorTs = p.timestampMs;
    }
    ++points_;
    ++seg.points;
    if (p.hasEle) ++pointsWithEle_;
    // forEachPoint() reads these bytes back with memcpy, so TrackPoint must stay trivially
    // copyable: a string or vector member would break it.
    spool_.write(std::string_view(reinterpret_cast<const char*>(&p), sizeof p));
}

bool TrackFiles::timeOf(const TrackPoint& p, int64_t& utc, unsigned& used) const {
    const Segment& seg = segments_[p.segment];
    const int64_t sinceFirst = int64_t{p.timestampMs} - collector_.firstTimestamp();
    if (p.hasGpsTime || seg.anchored) {
        // Points before the first GPS time count back from it: with the anchor at stamp 10000, a
        // point at 4000 gets the anchor's time less 6000 ms.
        utc = p.hasGpsTime ? p.gpsUtcMs : seg.anchorUtc - (int64_t{seg.anchorTs} - p.timestampMs);
        used |= TIME_GPS;
    } else if (hasCatalogue_) {
        const CivilTime& c = catalogue_;
        // With a catalogue start of 10:00:00 and a first message at 500, a point at 60500 gets
        // 10:01:00.
        utc = (time_.localToUtc ? time_.localToUtc(c) : utcMs(c.year, c.month, c.day, c.hours, c.minutes, c.seconds)) +
              sinceFirst;
        used |= TIME_CATALOGUE;
    } else if (time_.hasFallback) {
        // With an end time of 12:00:00 and a last stamp of 90000, a point at 30000 gets 11:59:00.
        // This is right only once the whole source has been read.
        utc = time_.fallbackIsEnd ? time_.fallbackUtcMs - (int64_t{collector_.lastTimestamp()} - p.timestampMs)
                                  : time_.fallbackUtcMs + sinceFirst;
        used |= TIME_FALLBACK;
    } else {
        return false;
    }
    return true;
}

bool TrackFiles::forEachPoint(const std::function<void(const TrackPoint&)>& f) {
    ChunkReader in(spool_.partPath());
    std::string pending;
    for (std::string_view piece = in.next(); !piece.empty(); piece = in.next()) {
        pending.append(piece);
        size_t at = 0;
        for (; at + sizeof(TrackPoint) <= pending.size(); at += sizeof(TrackPoint)) {
            TrackPoint p;
            // Copied out, as the string's bytes need not be aligned for a TrackPoint.
            memcpy(&p, pending.data() + at, sizeof p);
            f(p);
        }
        // A piece can end inside a record; its first bytes wait here for the next piece. Bytes
        // left over at the end make the result false.
        pending.erase(0, at);
    }
    return in.opened() && !in.error() && pending.empty();
}

std::string TrackFiles::documentName() const {
    std::string date;
    if (hasCatalogue_) {
        char buf[16];
        snprintf(buf, sizeof buf, "%04d-%02d-%02d", catalogue_.year, catalogue_.month, catalogue_.day);
        date = buf;
    } else {
        // The first point's date, when it has a time.
        ChunkReader in(spool_.partPath());
        std::string_view piece = in.next();
        TrackPoint p;
        int64_t utc = 0;
        unsigned used = 0;
        if (piece.size() >= sizeof p) {
            memcpy(&p, piece.data(), sizeof p);
            // The first ten characters of the ISO time are the date.
            if (timeOf(p, utc, used)) date = isoUtc(utc).substr(0, 10);
        }
    }
    std::string n = name_.empty() ? "Flight" : name_;
    return date.empty() ? n : n + " " + date;
}

bool TrackFiles::writeGpx() {
    SpoolFile out;
    if (!out.open(gpxPath_, batch_)) return false;
    // The time source(s) are known only after a look at every point.
    unsigned used = 0;
    int64_t firstUtc = 0;
    bool haveFirst = false;
    forEachPoint([&](const TrackPoint& p) {
        int64_t utc;
        // timeOf() must stand first in the condition: it has to run for every point to collect the
        // bits in used, even after the first time is found.
        if (timeOf(p, utc, used) && !haveFirst) haveFirst = true, firstUtc = utc;
    });
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"ZOR_Read\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
         "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:zor=\"urn:zor-read:gpx:1\"\n"
         "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    const std::string name = xmlText(name_.empty() ? "Flight" : name_);
    s += "<metadata><name>" + name + "</name><desc>" + xmlText(describeSources(used)) + "</desc>";
    if (haveFirst) s += "<time>" + isoUtc(firstUtc) + "</time>";
    s += "</metadata>\n<trk><name>" + name + "</name>\n";
    out.write(s);
    // -1 equals no segment number, so the first point opens a <trkseg> without closing one before
    // it.
    int64_t segment = -1;
    forEachPoint([&](const TrackPoint& p) {
        s.clear();
        if (static_cast<int64_t>(p.segment) != segment) {
            if (segment >= 0) s += "</trkseg>\n";
            s += "<trkseg>\n";
            segment = p.segment;
        }
        s += "<trkpt lat=\"";
        appendDegrees(s, p.lat);
        s += "\" lon=\"";
        appendDegrees(s, p.lon);
        s += "\">";
        if (p.hasEle) {
            s += "<ele>";
            appendMetres(s, p.ele);
            s += "</ele>";
        }
        int64_t utc;
        unsigned u = 0;
        if (timeOf(p, utc, u)) s += "<time>" + isoUtc(utc) + "</time>";
        if (p.sats >= 0) s += "<sat>" + std::to_string(p.sats) + "</sat>";
        if (p.hasSpeed) {
            s += "<extensions><zor:speed>";
            appendMetres(s, p.speed);
            s += "</zor:speed></extensions>";
        }
        s += "</trkpt>\n";
        out.write(s);
    });
    // A segment is open here because finish() writes files only when there are points.
    out.write("</trkseg>\n</trk>\n</gpx>\n");
    // After a failed write commit() is not reached, and the destructor of out removes the part
    // file.
    return !out.failed() && out.commit();
}

bool TrackFiles::writeKml() {
    SpoolFile out;
    if (!out.open(kmlPath_, batch_)) return false;
    // One point without an altitude puts the whole track on the ground, since its stored 0 would
    // otherwise be drawn as a height.
    const bool withAlt = pointsWithEle_ == points_;
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n<name>" +
                    xmlText(documentName()) + "</name>\n";
    out.write(s);
    auto coord = [&](std::string& t, const TrackPoint& p) {
        // KML wants the longitude first.
        appendDegrees(t, p.lon);
        t += ',';
        appendDegrees(t, p.lat);
        if (withAlt) {
            t += ',';
            appendMetres(t, p.ele);
        }
    };
    const std::string lineStart = std::string("<LineString><tessellate>1</tessellate><altitudeMode>") +
                                  (withAlt ? "absolute" : "clampToGround") + "</altitudeMode><coordinates>\n";
    const char* const lineEnd = "\n</coordinates></LineString>";
    TrackPoint first, last;
    int64_t segment = -1;
    bool multi = false;     // the segment's Placemark is a MultiGeometry
    uint64_t inLine = 0;    // points in the LineString being written
    // Reads multi of the segment being closed, so it must run before multi is set for the next
    // one.
    auto endPlacemark = [&] { s += std::string(lineEnd) + (multi ? "</MultiGeometry>" : "") + "</Placemark>\n"; };
    forEachPoint([&](const TrackPoint& p) {
        s.clear();
        if (static_cast<int64_t>(p.segment) != segment) {
            if (segment >= 0)
                endPlacemark();
            else
                first = p;
            s += "<Placemark><name>Track";
            if (segment >= 0) s += " " + std::to_string(p.segment + 1);
            s += "</name>";
            // The segment's full count is known by now, so the choice can be made before its first
            // point is written.
            multi = segments_[p.segment].points > KML_LINE_POINTS;
            if (multi) s += "<MultiGeometry>";
            s += lineStart;
            segment = p.segment;
            inLine = 0;
        } else if (inLine == KML_LINE_POINTS) {
            // The next LineString takes up where this one ended.
            s += lineEnd;
            s += '\n';
            s += lineStart;
            coord(s, last);
            s += ' ';
            // The repeated point counts, so each further line takes up to 9,999 new ones: 25,000
            // points give lines of 10,000, 10,000 and 5,002.
            inLine = 1;
        } else {
            s += ' ';
        }
        coord(s, p);
        ++inLine;
        last = p;
        out.write(s);
    });
    s.clear();
    endPlacemark();
    // A track of one point gives Start and End at the same place.
    for (const auto& [label, p] : {std::pair{"Start", first}, std::pair{"End", last}}) {
        s += std::string("<Placemark><name>") + label + "</name><Point><altitudeMode>" +
             (withAlt ? "absolute" : "clampToGround") + "</altitudeMode><coordinates>";
        coord(s, p);
        s += "</coordinates></Point></Placemark>\n";
    }
    s += "</Document>\n</kml>\n";
    out.write(s);
    return !out.failed() && out.commit();
}

TrackResult TrackFiles::finish() {
    // endSource() calls this too, so a second call just returns the first result.
    if (finished_) return result_;
    finished_ = true;
    if (!spool_.isOpen()) return result_ = TrackResult::NotWritten;
    if (points_ == 0) {
        spool_.abandon();
        return result_ = TrackResult::NoPositions;
    }
    result_ = TrackResult::Written;
    if (!spool_.flush()) {
        // A scratch file failure is reported under the output it sits beside.
        failedPath_ = gpxPath_.empty() ? kmlPath_ : gpxPath_;
        result_ = TrackResult::NotWritten;
    }
    if (result_ == TrackResult::Written && !gpxPath_.empty() && !writeGpx()) {
        failedPath_ = gpxPath_;
        result_ = TrackResult::NotWritten;
    }
    if (result_ == TrackResult::Written && !kmlPath_.empty() && !writeKml()) {
        failedPath_ = kmlPath_;
        result_ = TrackResult::NotWritten;
    }
    // Both writers are done reading, so the scratch file goes, whatever the result.
    spool_.abandon();
    return result_;
}

}  // namespace zor::flight
