// SPDX-License-Identifier: GPL-3.0-or-later
// Flight files from the unit: a recording of the demo card exported to CSV,
// GPX and KML without the viewer, and real-time mode recording them while it
// streams, stopped in the middle of a frame. The files are read back by
// Python's csv module and gpsbabel and compared with what the decoder gave,
// value by value (the expected cells are made here from the decoder's own
// value texts, not by the writers' code).
#include "flight/consumers.h"
#include "flight/flight_files.h"
#include "link_viewer_support.h"
#include "telemetry/fan_out_sink.h"
#include "vantrel/demo_flights.h"
#include "vantrel/live_stream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace zor;

// Everything a sink is told, kept.
struct Recorded : TelemetrySink {
    struct Value {
        uint32_t index;
        int32_t type, decimals;
        std::string text;
    };
    struct Message {
        uint32_t ts;
        uint16_t id1, id2;
        std::vector<Value> values;
    };
    std::map<std::tuple<uint16_t, uint16_t, uint32_t>, std::pair<std::string, std::string>> labels;
    std::vector<Message> messages;
    void parameter(const ParameterInfo& p) override {
        labels[{p.id1, p.id2, p.index}] = {std::string(p.label), std::string(p.unit)};
    }
    void data(const DataMessage& m) override {
        Message msg{m.timestampMs, m.id1, m.id2, {}};
        for (const SampleValue& v : m.values) {
            // The text the viewer's old value form shows for it.
            char text[64] = "";
            appendValueText(text, 0, sizeof text, v.value);
            msg.values.push_back({v.index, v.dataType, v.decimals, text});
        }
        messages.push_back(msg);
    }
};

// The cell the CSV should hold for a value, from the decoder's text.
std::string expectedCell(const Recorded::Value& v) {
    if (v.text.empty()) return "";
    const std::string& t = v.text;
    if (v.type == 5 && (v.decimals & 1)) return "20" + t.substr(4, 2) + "-" + t.substr(2, 2) + "-" + t.substr(0, 2);
    if (v.type == 5) return t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
    if (v.type == 9) return t;
    // A number: the typed decimals stand (a device that reports one more decimal than its field shows).
    const size_t dot = t.find('.');
    const int shown = dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
    if (shown == v.decimals) return t;
    std::string digits;
    for (char c : t)
        if (c >= '0' && c <= '9') digits += c;
    while (static_cast<int>(digits.size()) <= v.decimals) digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - v.decimals, '.');
    return (t[0] == '-' ? "-" : "") + digits;
}

std::vector<std::vector<std::string>> expectedCsv(const Recorded& r) {
    using Key = std::tuple<uint16_t, uint16_t, uint32_t>;
    std::set<Key> keys;
    for (const auto& [k, l] : r.labels)
        if (std::get<2>(k) != 0) keys.insert(k);
    for (const auto& m : r.messages)
        for (const auto& v : m.values)
            if (!v.text.empty() && v.index != 0) keys.insert({m.id1, m.id2, v.index});
    std::vector<Key> cols(keys.begin(), keys.end());
    std::vector<std::string> head = {"time_s", "time_ms"};
    std::map<std::string, int> seen;
    for (const Key& k : cols) {
        auto it = r.labels.find(k);
        std::string h = it == r.labels.end() ? "par" + std::to_string(std::get<2>(k)) + " (" + std::to_string(std::get<0>(k)) +
                                                   ":" + std::to_string(std::get<1>(k)) + ")"
                        : it->second.second.empty() ? it->second.first
                                                    : it->second.first + " [" + it->second.second + "]";
        head.push_back(h);
        ++seen[h];
    }
    for (size_t i = 0; i < cols.size(); ++i)
        if (seen[head[i + 2]] > 1)
            head[i + 2] += " (" + std::to_string(std::get<0>(cols[i])) + ":" + std::to_string(std::get<1>(cols[i])) + ")";
    std::vector<std::vector<std::string>> rows = {head};
    const uint32_t first = r.messages.empty() ? 0 : r.messages[0].ts;
    for (const auto& m : r.messages) {
        std::vector<std::string> row(cols.size() + 2);
        char t[32];
        snprintf(t, sizeof t, "%u.%03u", (m.ts - first) / 1000, (m.ts - first) % 1000);
        row[0] = t;
        row[1] = std::to_string(m.ts);
        for (const auto& v : m.values) {
            auto at = std::lower_bound(cols.begin(), cols.end(), Key{m.id1, m.id2, v.index});
            if (at != cols.end() && *at == Key{m.id1, m.id2, v.index} && !v.text.empty())
                row[static_cast<size_t>(at - cols.begin()) + 2] = expectedCell(v);
        }
        rows.push_back(row);
    }
    return rows;
}

class Folder {
public:
    Folder() {
        char t[] = "/tmp/zor-flight-jobs-XXXXXX";
        path = mkdtemp(t);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
        return path + "/" + name;
    }
    std::string path;
};

// The CSV bytes, read by Python's csv module, equal the expected rows.
void checkCsv(const std::string& csv, const Recorded& r) {
    Folder f;
    consumers::expectCsvRows(f.put("f.csv", csv), expectedCsv(r));
}

// The track points gpsbabel reads from the GPX (checked against the GPX 1.1
// schema first): "lat,lon,alt" as gpsbabel prints them, and "date time".
struct BabelTrack {
    std::vector<std::string> positions, times;
};
BabelTrack gpxPoints(const std::string& gpx) {
    Folder f;
    const std::string path = f.put("f.gpx", gpx);
    consumers::expectValidGpx(path);
    BabelTrack t;
    for (auto& row : consumers::gpsbabelRows("gpx", path)) {
        t.positions.push_back(row["Latitude"] + "," + row["Longitude"] + "," + row["Altitude"]);
        t.times.push_back(row["Date"] + " " + row["Time"]);
    }
    return t;
}

// The decoded positions of device 43010:3 (the demo's GPS), one per message
// that carries both, as gpsbabel prints them (six decimals; altitude one).
std::vector<std::string> decodedPositions(const Recorded& r) {
    std::vector<std::string> pts;
    for (const auto& m : r.messages) {
        if (m.id1 != vantrel::GPS_ID1) continue;
        std::string lat, lon, alt;
        for (const auto& v : m.values) {
            if (v.type == 9) ((v.decimals & 1) ? lon : lat) = v.text;
            if (v.index == 3) alt = v.text;
        }
        if (lat.empty() || lon.empty()) continue;
        char b[96];
        snprintf(b, sizeof b, "%.6f,%.6f,%.1f", std::atof(lat.c_str()), std::atof(lon.c_str()), std::atof(alt.c_str()));
        pts.push_back(b);
    }
    return pts;
}

class FlightJobs : public LinkViewerFixture {};

// The three flight files at /home/pilot/<name>.csv, .gpx and .kml.
flight::FlightFileRequest filesNamed(const std::string& name) {
    flight::FlightFileRequest req;
    req.csvPath = "/home/pilot/" + name + ".csv";
    req.gpxPath = "/home/pilot/" + name + ".gpx";
    req.kmlPath = "/home/pilot/" + name + ".kml";
    return req;
}

// The flight files and a recording of the same telemetry, fed together.
struct FilesAndSeen {
    explicit FilesAndSeen(const flight::FlightFileRequest& req) : files(req) {
        both.add(files);
        both.add(seen);
    }
    flight::FlightFiles files;
    Recorded seen;
    FanOutSink both;
};

TEST_F(FlightJobs, ARecordingToFlightFilesWithoutTheViewer) {
    update();
    const flight::FlightFileRequest req = filesNamed("flight");
    FilesAndSeen out(req);
    flight::FlightFiles& files = out.files;
    const Recorded& seen = out.seen;
    ASSERT_TRUE(files.open());
    testJob().request.flightFiles = &out.both;
    testJob().request.toViewer = false;
    EXPECT_EQ(runBody(TaskDownload, CAT_TELEMETRY, 0), 0);  // F3J_MORNING
    testJob().request.flightFiles = nullptr;
    testJob().request.toViewer = true;
    EXPECT_EQ(files.finish().result, flight::FlightFilesResult::Written);
    EXPECT_TRUE(launcher.started.empty());  // no viewer started
    EXPECT_TRUE(sentLines().empty());
    ASSERT_GT(seen.messages.size(), 3000u);

    checkCsv(fs.get(req.csvPath), seen);
    BabelTrack pts = gpxPoints(fs.get(req.gpxPath));
    std::vector<std::string> want = decodedPositions(seen);
    ASSERT_EQ(pts.positions.size(), 360u);  // two a second for three minutes
    EXPECT_EQ(pts.positions, want);
    // GPS time (UTC): the flight starts at 07:42:10 local time, two hours ahead of UTC.
    EXPECT_EQ(pts.times.front(), "2018/05/12 05:42:10");
    EXPECT_EQ(pts.times.back(), "2018/05/12 05:45:09.500");
    EXPECT_NE(fs.get(req.kmlPath).find("<name>F3J_MORNING 2018-05-12</name>"), std::string::npos);
}

// A stop asked for before the walk (the read of the item does not look at it)
// leaves the files or the view without the recording: the job says so, so
// that no front end puts the files in place as a whole flight.
TEST_F(FlightJobs, AStoppedRecordingIsReportedStopped) {
    update();
    for (bool toView : {false, true}) {
        auto sink = std::make_shared<Recorded>();
        if (toView) testJob().request.view = sink;
        else testJob().request.flightFiles = sink.get();
        testJob().request.toViewer = false;
        testJob().cancelRequested = 1;
        EXPECT_EQ(runBody(toView ? ViewRecording : TaskDownload, CAT_TELEMETRY, 0), toInt(JobResult::Stopped))
            << (toView ? "flight view" : "flight files");
        testJob().cancelRequested = 0;
        testJob().request.view.reset();
        testJob().request.flightFiles = nullptr;
        testJob().request.toViewer = true;
        EXPECT_TRUE(sink->messages.empty());
        EXPECT_TRUE(sink->labels.empty());
    }
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(sentLines().empty());
}

// The unit's live side: the first frames of a demo flight, then half of the
// next one, then silence.
class CutLive : public vantrel::Unit::LiveSource {
public:
    explicit CutLive(const vantrel::Unit& unit, size_t whole) : unit_(unit) {
        std::vector<vantrel::LiveFrame> script = vantrel::liveScript(vantrel::demoFlights()[0]);
        for (size_t i = 0; i <= whole && i < script.size(); ++i) {
            std::vector<uint8_t> b = vantrel::liveFrameBytes(script[i], 7, static_cast<uint8_t>(i));
            if (i == whole) b.resize(b.size() / 2);
            frames_.push_back({script[i].atMs, b});
        }
    }
    uint64_t produce(uint64_t nowUs, uint8_t, std::vector<vantrel::Transmission>& out) override {
        if (unit_.stats().streamEnables == 0) return UINT64_MAX;
        if (!started_) started_ = true, startUs_ = nowUs;
        while (next_ < frames_.size() && startUs_ + frames_[next_].first * 1000ull <= nowUs)
            out.push_back({vantrel::Segment{frames_[next_++].second}});
        return next_ < frames_.size() ? startUs_ + frames_[next_].first * 1000ull : UINT64_MAX;
    }

private:
    const vantrel::Unit& unit_;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frames_;
    bool started_ = false;
    uint64_t startUs_ = 0;
    size_t next_ = 0;
};

TEST_F(FlightJobs, RealTimeRecordsFilesThatAreWholeWhenStoppedMidFrame) {
    viewerUp();
    CutLive live(unit(), 120);
    unit().setLiveSource(&live);
    flight::FlightFileRequest req = filesNamed("live");
    req.live = true;
    req.time.hasFallback = true;
    req.time.fallbackUtcMs = 1500000000000;
    FilesAndSeen out(req);
    flight::FlightFiles& files = out.files;
    const Recorded& seen = out.seen;
    ASSERT_TRUE(files.open());
    testJob().request.flightFiles = &out.both;
    testJob().cancelRequested = 0;
    uint64_t stop = clock.schedule(20000, [] { testJob().cancelRequested = 1; });
    EXPECT_EQ(runJobBody(RealTime), 0);
    clock.cancel(stop);
    testJob().request.flightFiles = nullptr;
    unit().setLiveSource(nullptr);
    // While it ran, the rows were in the part file only.
    EXPECT_FALSE(fs.has(req.csvPath));
    EXPECT_TRUE(fs.has(req.csvPath + ".part"));
    EXPECT_EQ(files.finish().result, flight::FlightFilesResult::Written);
    EXPECT_FALSE(fs.has(req.csvPath + ".part"));
    ASSERT_GT(seen.messages.size(), 20u);
    // The viewer got the same data lines.
    size_t dataLines = 0;
    for (const std::string& l : sentLines()) dataLines += std::count(l.begin(), l.end(), ';') != 4;
    EXPECT_EQ(dataLines, seen.messages.size());

    checkCsv(fs.get(req.csvPath), seen);
    BabelTrack pts = gpxPoints(fs.get(req.gpxPath));
    ASSERT_FALSE(pts.positions.empty());
    EXPECT_EQ(pts.positions, decodedPositions(seen));
    const std::string kml = fs.get(req.kmlPath);
    EXPECT_NE(kml.find("</kml>"), std::string::npos);
}

}  // namespace
