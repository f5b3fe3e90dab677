// SPDX-License-Identifier: GPL-3.0-or-later
// The flight files a user asks for (any of CSV, GPX, KML) as one
// TelemetrySink, and the conversion of a .log file into them.
//
//   FlightFiles files(request);
//   if (!files.open()) ...                 // part files could not be created
//   <source>.feed(files)                   // beginSource ... endSource
//   FlightFilesReport r = files.finish();  // the files under their names
//
// The CSV and the track files are written as CsvWriter and TrackFiles say:
// beside their final names and renamed there when whole. When the source
// gave no position, GPX and KML are not written (NoPositions) and the CSV
// is written as usual.
#pragma once
#include "flight/csv_writer.h"
#include "flight/log_parser.h"
#include "flight/track_files.h"

#include <functional>
#include <memory>
#include <string>

namespace zor::flight {

struct FlightFileRequest {
    std::string csvPath, gpxPath, kmlPath;  // empty: not asked for
    // csvPath "-": the CSV goes to toStdout at the end; its rows wait in stdoutSpool.
    std::function<bool(const char*, size_t)> toStdout;
    std::string stdoutSpool;
    bool live = false;  // a live session: CSV rows reach the part file as they come
    TimeOptions time;

    bool any() const { return !csvPath.empty() || !gpxPath.empty() || !kmlPath.empty(); }
    bool trackAsked() const { return !gpxPath.empty() || !kmlPath.empty(); }
};

enum class FlightFilesResult {
    Written = 0,      // every file asked for
    NoPositions = 1,  // no GPS position: GPX/KML not written (the CSV is, when asked)
    NotCreated = 2,   // a part file could not be created (failedPath)
    NotWritten = 3,   // writing or renaming a file failed (failedPath)
};

struct FlightFilesReport {
    FlightFilesResult result = FlightFilesResult::Written;
    std::string failedPath;
    uint64_t dataMessages = 0, samples = 0, points = 0;
};

class FlightFiles : public TelemetrySink {
public:
    explicit FlightFiles(FlightFileRequest request);
    // Creates the part files; false (report().failedPath says which) when one cannot be.
    bool open();
    void beginSource(const SourceInfo& s) override;
    void parameter(const ParameterInfo& p) override;
    void data(const DataMessage& m) override;
    void endSource() override {}
    // Writes the files under their names (once).
    const FlightFilesReport& finish();
    const FlightFilesReport& report() const { return report_; }

private:
    FlightFileRequest req_;
    std::unique_ptr<CsvWriter> csv_;
    std::unique_ptr<TrackFiles> track_;
    FlightFilesReport report_;
    bool finished_ = false;
};

// Reads the .log file at logPath into the files of request.
struct ConvertOutcome {
    LogReadResult read = LogReadResult::Read;
    LogStats stats;
    FlightFilesReport files;
};
ConvertOutcome convertLogFile(const std::string& logPath, FlightFileRequest request);

}  // namespace zor::flight
