// SPDX-License-Identifier: GPL-3.0-or-later
#include "flight/flight_files.h"

#include <algorithm>

namespace zor::flight {

// Fans one telemetry source out to a CSV writer and a track writer and puts their files in place
// as one batch. The constructor builds just the writers the request asks for and gives both the
// same batch_, so a null csv_ or track_ means that output was not wanted. open() has to succeed
// before the source is fed; each sink call then goes to the writers that exist, and finish()
// closes them, merges their outcomes into report_ and commits. convertLogFile() runs that order
// for a log file.
FlightFiles::FlightFiles(FlightFileRequest request) : req_(std::move(request)) {
    if (req_.csvPath == "-")
        csv_ = std::make_unique<CsvWriter>(req_.stdoutSpool, req_.toStdout);
    else if (!req_.csvPath.empty())
        csv_ = std::make_unique<CsvWriter>(req_.csvPath, req_.live);
    if (req_.trackAsked()) track_ = std::make_unique<TrackFiles>(req_.gpxPath, req_.kmlPath, req_.time);
    if (csv_) csv_->setBatch(&batch_);
    if (track_) track_->setBatch(&batch_);
}

bool FlightFiles::open() {
    // Every output is looked at before anything is made or read.
    for (const std::string* p : {&req_.csvPath, &req_.gpxPath, &req_.kmlPath}) {
        platform::OutputPlan plan;
        std::string why;
        // An empty path was not asked for and "-" names no file, so neither is planned. The first
        // path that fails ends the check while nothing is open yet.
        if (p->empty() || *p == "-" || platform::planOutput(*p, plan, why)) continue;
        report_.result = FlightFilesResult::NotCreated;
        report_.failedPath = *p;
        report_.why = why;
        return false;
    }
    const bool csvOpen = !csv_ || csv_->open();
    if (csvOpen && (!track_ || track_->open())) return true;
    report_.result = FlightFilesResult::NotCreated;
    report_.why = batch_.error();
    report_.failedPath = !csvOpen                ? (req_.csvPath == "-" ? req_.stdoutSpool : req_.csvPath)
                         : req_.gpxPath.empty() ? req_.kmlPath
                                                : req_.gpxPath;
    return false;
}

void FlightFiles::beginSource(const SourceInfo& s) {
    if (csv_) csv_->beginSource(s);
    if (track_) track_->beginSource(s);
}

void FlightFiles::parameter(const ParameterInfo& p) {
    if (csv_) csv_->parameter(p);
    if (track_) track_->parameter(p);
}

void FlightFiles::data(const DataMessage& m) {
    if (finished_) return;
    ++report_.dataMessages;
    report_.samples += m.values.size();
    if (csv_) csv_->data(m);
    if (track_) track_->data(m);
}

const FlightFilesReport& FlightFiles::finish() {
    if (finished_ || report_.result == FlightFilesResult::NotCreated) return report_;
    finished_ = true;
    if (csv_) report_.valuesPastLimit = csv_->valuesPastLimit();
    // Both writers are fed the same messages, so the larger count is taken; a sum would count one
    // value twice.
    if (track_) report_.valuesPastLimit = std::max(report_.valuesPastLimit, track_->valuesPastLimit());
    if (csv_ && !csv_->finish()) {
        report_.result = FlightFilesResult::NotWritten;
        report_.failedPath = req_.csvPath;
    }
    if (track_) {
        TrackResult t = track_->finish();
        report_.points = track_->points();
        // A track outcome replaces only Written, so a CSV failure noted above keeps its result and
        // path.
        if (t == TrackResult::NotWritten && report_.result == FlightFilesResult::Written) {
            report_.result = FlightFilesResult::NotWritten;
            report_.failedPath = track_->failedPath();
        } else if (t == TrackResult::NoPositions && report_.result == FlightFilesResult::Written) {
            report_.result = FlightFilesResult::NoPositions;
        }
    }
    // Every file whole beside its name, or none put in place.
    if (report_.result == FlightFilesResult::NotWritten) batch_.failed(report_.failedPath + ": not written");
    if (!batch_.commitAll()) {
        report_.result = FlightFilesResult::NotWritten;
        report_.why = batch_.error();
        // Cuts at the last ": ", so "out.csv: disk full" gives "out.csv"; without a separator the
        // whole text stays.
        if (report_.failedPath.empty()) report_.failedPath = report_.why.substr(0, report_.why.rfind(": "));
    }
    return report_;
}

ConvertOutcome convertLogFile(const std::string& logPath, FlightFileRequest request, const LogReadProgress& progress) {
    ConvertOutcome out;
    FlightFiles files(std::move(request));
    if (!files.open()) {
        out.files = files.report();
        return out;
    }
    out.read = readLogFile(logPath, files, out.stats, progress);
    // Not opened or stopped: the part files go with files.
    if (out.read == LogReadResult::NotOpened || out.read == LogReadResult::Stopped) return out;
    out.files = files.finish();
    return out;
}

}  // namespace zor::flight
