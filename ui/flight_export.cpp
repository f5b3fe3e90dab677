// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flight_export.h"

#include "platform/prompts.h"

#include <string_view>

namespace zor::flightexport {

namespace {
// Rows are picked by the numeric value of ExportKind, so they must stay in the order Csv, Gpx,
// Kml; a row out of place would give one kind's dialog another kind's filter and extension.
const ExportForm FORMS[EXPORT_KIND_COUNT] = {
    {"Export CSV\u2026", "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||", "csv"},
    {"Export GPX\u2026", "GPX Files (*.gpx)|*.gpx|All Files (*.*)|*.*||", "gpx"},
    {"Export KML\u2026", "KML Files (*.kml)|*.kml|All Files (*.*)|*.*||", "kml"},
};
}  // namespace

const ExportForm& exportForm(ExportKind kind) { return FORMS[static_cast<int>(kind)]; }

flight::FlightFileRequest requestFor(ExportKind kind, const std::string& path) {
    // The conditional below selects one of the three path members itself, not a copy, and assigns
    // to it; the other two keep their defaults.
    flight::FlightFileRequest request;
    (kind == ExportKind::Csv ? request.csvPath : kind == ExportKind::Gpx ? request.gpxPath : request.kmlPath) = path;
    return request;
}

std::string proposedName(const std::string& name, ExportKind kind) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    std::string base = name.substr(name.find_last_of("/\\") + 1);
    // Only the last extension goes ("a.b.log" becomes "a.b"), and a dot in first place stays, so
    // ".log" is not emptied.
    if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
    // The cast to unsigned keeps UTF-8 bytes above 127 from comparing as negative, and so becoming
    // '_', where char is signed.
    for (char& c : base)
        if (static_cast<unsigned char>(c) < 32 || std::string_view(":*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    // Reached for an empty name or one that ends in a separator, such as "logs/".
    if (base.empty()) base = "flight";
    return base + "." + exportForm(kind).extension;
}

std::string askExportPath(ExportKind kind, const std::string& sourceName, const Settings* settings) {
    const ExportForm& form = exportForm(kind);
    platform::FileDialog dlg;
    dlg.filter = form.filter;
    dlg.defaultExtension = form.extension;
    dlg.initialName = proposedName(sourceName, kind);
    dlg.promptOverwrite = true;
    const char* folderKey = EXPORT_FOLDERS[static_cast<int>(kind)];
    if (settings) dlg.initialFolder = settings->lastFolder(folderKey);
    std::string path;
    // Cancelling returns before the folder is remembered, so the stored one stays as it was.
    if (!platform::prompter().saveFile(dlg, path)) return {};
    if (settings) settings->rememberFolderOf(folderKey, path);
    return path;
}

ExportOutcome exportViewedFlight(ExportKind kind, const ViewedFlight& flight) {
    if (!flight.any) return {"There is no flight to export.", false};
    if (flight.logPath.empty() && (flight.tapeFull || !flight.tape))
        return {"This flight is too long to be exported from the flight view.", true};
    const std::string path = askExportPath(kind, flight.name, flight.settings);
    if (path.empty()) return {};
    const flight::FlightFileRequest request = requestFor(kind, path);
    flight::FlightFilesReport report;
    // A log path takes precedence over the tape, which is why a full or absent tape is refused
    // above only when there is no path.
    if (!flight.logPath.empty()) {
        const flight::ConvertOutcome out = flight::convertLogFile(flight.logPath, request);
        if (out.read != flight::LogReadResult::Read) return {"Unable to read file " + flight.logPath, true};
        report = out.files;
    } else {
        flight::FlightFiles files(request);
        // The tape is replayed only into files that opened; otherwise report() supplies the result
        // without finish().
        if (files.open()) {
            flight.tape->replay(files);
            report = files.finish();
        } else {
            report = files.report();
        }
    }
    return outcomeOf(report, path);
}

ExportOutcome outcomeOf(const flight::FlightFilesReport& report, const std::string& path) {
    switch (report.result) {
    case flight::FlightFilesResult::Written: return {"Written: " + path, false};
    case flight::FlightFilesResult::NoPositions: return {"no GPS positions in this recording", false};
    case flight::FlightFilesResult::NotCreated:
    case flight::FlightFilesResult::NotWritten: break;
    }
    // Both failure cases break out to here, and the path named is the report's, not the one chosen
    // in the dialog.
    return {"Unable to write file " + report.failedPath, true};
}

}  // namespace zor::flightexport
