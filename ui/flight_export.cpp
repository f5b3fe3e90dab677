// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flight_export.h"

#include <string_view>

namespace zor::flightexport {

namespace {
const ExportForm FORMS[EXPORT_KIND_COUNT] = {
    {"Export CSV\u2026", "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||", "csv"},
    {"Export GPX\u2026", "GPX Files (*.gpx)|*.gpx|All Files (*.*)|*.*||", "gpx"},
    {"Export KML\u2026", "KML Files (*.kml)|*.kml|All Files (*.*)|*.*||", "kml"},
};
}  // namespace

const ExportForm& exportForm(ExportKind kind) { return FORMS[static_cast<int>(kind)]; }

flight::FlightFileRequest requestFor(ExportKind kind, const std::string& path) {
    flight::FlightFileRequest request;
    (kind == ExportKind::Csv ? request.csvPath : kind == ExportKind::Gpx ? request.gpxPath : request.kmlPath) = path;
    return request;
}

std::string proposedName(const std::string& name, ExportKind kind) {
    std::string base = name.substr(name.find_last_of("/\\") + 1);
    if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
    for (char& c : base)
        if (static_cast<unsigned char>(c) < 32 || std::string_view(":*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    if (base.empty()) base = "flight";
    return base + "." + exportForm(kind).extension;
}

ExportOutcome outcomeOf(const flight::FlightFilesReport& report, const std::string& path) {
    switch (report.result) {
    case flight::FlightFilesResult::Written: return {"Written: " + path, false};
    case flight::FlightFilesResult::NoPositions: return {"no GPS positions in this recording", false};
    case flight::FlightFilesResult::NotCreated:
    case flight::FlightFilesResult::NotWritten: break;
    }
    return {"Unable to write file " + report.failedPath, true};
}

}  // namespace zor::flightexport
