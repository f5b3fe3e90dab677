// SPDX-License-Identifier: GPL-3.0-or-later
// The flight files a user asks for (any of CSV, GPX, KML) as one
// TelemetrySink, and the conversion of a .log file into them.
//
//   FlightFiles files(request);
//   if (!files.open()) ...                 // part files could not be created
//   <source>.feed(files)                   // beginSource ... endSource
//   FlightFilesReport r = files.finish();  // the files under their names
//
// The CSV and the track files are written as CsvWriter and TrackFiles say,
// through the one safe write path (platform/output_file.h), and put in place
// together: open() checks every output before the source is read, and
// finish() puts the files in place only when every one of them was written
// whole (a full disk leaves every old file as it was). When the source gave
// no position, GPX and KML are not written (NoPositions) and the CSV is
// written as usual.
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
    std::string why;  // "<path>: <reason>" when NotCreated or NotWritten
    uint64_t dataMessages = 0, samples = 0, points = 0;
    // Values of parameters past ParameterTable::MAX_PARAMETERS: in no file.
    uint64_t valuesPastLimit = 0;
};

class FlightFiles : public TelemetrySink {
public:
    explicit FlightFiles(FlightFileRequest request);
    // Checks every output and creates the part files; false (report() says
    // which and why) when one cannot be written.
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
    platform::OutputBatch batch_;  // the files put in place together
    FlightFilesReport report_;
    bool finished_ = false;
};

// Reads the .log file at logPath into the files of request.
struct ConvertOutcome {
    LogReadResult read = LogReadResult::Read;
    LogStats stats;
    FlightFilesReport files;
};
// progress: as readLogFile's; when it stops the reading, no file is written.
ConvertOutcome convertLogFile(const std::string& logPath, FlightFileRequest request,
                              const LogReadProgress& progress = {});

}  // namespace zor::flight
