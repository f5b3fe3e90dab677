// SPDX-License-Identifier: GPL-3.0-or-later
// A telemetry .log file of any bytes, read for the flight files and the
// flight view: the line parser (both value forms, descriptors, junk) feeding
// the flight model and the CSV, GPX and KML writers on in-memory files. The
// files must be what their readers take: the CSV UTF-8 with one column count
// in every row, GPX and KML well-formed XML.
#include "file_checks.h"
#include "fuzz_support.h"

#include "flight/flight_files.h"
#include "flight/flight_model.h"
#include "telemetry/fan_out_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Process& proc = fuzzing::process();
    proc.begin();
    const std::string path = "/home/pilot/flight.log";
    proc.files->put(path, std::string(reinterpret_cast<const char*>(data), size));

    zor::flight::ModelOptions small;
    small.recentSamples = 64;  // so that the min/max history is filled too
    small.historyBuckets = 8;
    small.trackPoints = 16;
    zor::flight::FlightModel model(small);
    zor::flight::FlightFileRequest req;
    req.csvPath = "/home/pilot/flight.csv";
    req.gpxPath = "/home/pilot/flight.gpx";
    req.kmlPath = "/home/pilot/flight.kml";
    zor::flight::FlightFiles files(req);
    HOLDS(files.open());
    zor::FanOutSink both;
    both.add(model);
    both.add(files);
    zor::flight::LogStats stats;
    HOLDS(zor::flight::readLogFile(path, both, stats) == zor::flight::LogReadResult::Read);
    const zor::flight::FlightFilesReport& r = files.finish();

    HOLDS(stats.notParsed <= stats.lines);
    HOLDS(stats.dataLines + stats.descriptors + stats.notParsed == stats.lines);
    HOLDS(r.dataMessages == stats.dataLines);
    HOLDS(r.result == zor::flight::FlightFilesResult::Written || r.result == zor::flight::FlightFilesResult::NoPositions);
    // The CSV has its header and one row per data line, each ending in CRLF.
    const std::string csv = proc.files->get(req.csvPath);
    std::string why;
    size_t rows = 0;
    if (!fuzzing::wellFormedCsv(csv, &why, &rows)) fprintf(stderr, "CSV: %s\n", why.c_str());
    HOLDS(fuzzing::wellFormedCsv(csv));
    HOLDS(rows == stats.dataLines + 1);
    HOLDS(proc.files->has(req.gpxPath) == (r.points > 0));
    HOLDS(proc.files->has(req.kmlPath) == (r.points > 0));
    fuzzing::XmlCheck xml;
    for (const std::string* p : {&req.gpxPath, &req.kmlPath}) {
        if (!proc.files->has(*p)) continue;
        size_t longest = 0;
        if (!xml.check(proc.files->get(*p), &why, &longest)) fprintf(stderr, "%s: %s\n", p->c_str(), why.c_str());
        HOLDS(xml.check(proc.files->get(*p), nullptr, &longest));
        HOLDS(longest < 1024 * 1024);
    }
    HOLDS(!proc.files->has(req.csvPath + ".part") && !proc.files->has(req.gpxPath + ".track.part"));

    const zor::flight::Summary s = model.summary();
    HOLDS(s.dataMessages == stats.dataLines);
    HOLDS(model.track().size() <= small.trackPoints + 1);
    for (size_t p = 0; p < model.parameters().size(); ++p) {
        std::vector<zor::flight::Column> cols = model.decimate(p, 0, model.endMs() + 1, 7);
        HOLDS(cols.size() == 7);
        model.valueAt(p, model.endMs() / 2);
        if (auto v = model.valueAt(p, model.endMs())) HOLDS(zor::validUtf8(v->text));
        model.axisRange(p);
    }
    proc.settle();
    return 0;
}
