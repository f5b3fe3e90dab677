// SPDX-License-Identifier: GPL-3.0-or-later
#include "flight/flight_files.h"

namespace zor::flight {

FlightFiles::FlightFiles(FlightFileRequest request) : req_(std::move(request)) {
    if (req_.csvPath == "-")
        csv_ = std::make_unique<CsvWriter>(req_.stdoutSpool, req_.toStdout);
    else if (!req_.csvPath.empty())
        csv_ = std::make_unique<CsvWriter>(req_.csvPath, req_.live);
    if (req_.trackAsked()) track_ = std::make_unique<TrackFiles>(req_.gpxPath, req_.kmlPath, req_.time);
}

bool FlightFiles::open() {
    if (csv_ && !csv_->open()) {
        report_.result = FlightFilesResult::NotCreated;
        report_.failedPath = req_.csvPath == "-" ? req_.stdoutSpool : req_.csvPath;
        return false;
    }
    if (track_ && !track_->open()) {
        report_.result = FlightFilesResult::NotCreated;
        report_.failedPath = req_.gpxPath.empty() ? req_.kmlPath : req_.gpxPath;
        return false;
    }
    return true;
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
    if (csv_ && !csv_->finish()) {
        report_.result = FlightFilesResult::NotWritten;
        report_.failedPath = req_.csvPath;
    }
    if (track_) {
        TrackResult t = track_->finish();
        report_.points = track_->points();
        if (t == TrackResult::NotWritten && report_.result == FlightFilesResult::Written) {
            report_.result = FlightFilesResult::NotWritten;
            report_.failedPath = track_->failedPath();
        } else if (t == TrackResult::NoPositions && report_.result == FlightFilesResult::Written) {
            report_.result = FlightFilesResult::NoPositions;
        }
    }
    return report_;
}

ConvertOutcome convertLogFile(const std::string& logPath, FlightFileRequest request) {
    ConvertOutcome out;
    FlightFiles files(std::move(request));
    if (!files.open()) {
        out.files = files.report();
        return out;
    }
    out.read = readLogFile(logPath, files, out.stats);
    if (out.read == LogReadResult::NotOpened) return out;  // the part files go with files
    out.files = files.finish();
    return out;
}

}  // namespace zor::flight
