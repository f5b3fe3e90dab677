// SPDX-License-Identifier: GPL-3.0-or-later
// The three flight files a window offers for a recording (CSV, GPX, KML):
// the entry's text, the save dialog's filter and extension, and what the
// window tells once the file is written or not. Window-system free, so that
// every window offers and tells them alike.
#pragma once
#include "flight/flight_files.h"
#include "jobs/settings.h"
#include "ui/flight_view_feed.h"

#include <string>

namespace zor::flightexport {

enum class ExportKind { Csv = 0, Gpx = 1, Kml = 2 };
constexpr int EXPORT_KIND_COUNT = 3;

struct ExportForm {
    const char* entry;      // "Export CSV…" (UTF-8)
    const char* filter;     // the save dialog's "Name|pattern||" filter
    const char* extension;  // "csv"
};
const ExportForm& exportForm(ExportKind kind);

// A request that writes only the file of that kind to path.
flight::FlightFileRequest requestFor(ExportKind kind, const std::string& path);
// The name the save dialog proposes for a recording named `name` (the
// catalogue's name, maybe with folders or an extension): its last part
// without extension, characters a file name cannot hold as '_', and the
// form's extension.
std::string proposedName(const std::string& name, ExportKind kind);

// The save dialog for a file of that kind, through the installed prompter:
// the form's filter and extension, the name proposed for `sourceName`, and a
// question before a file is replaced. The path chosen, "" when cancelled.
// With settings, the dialog opens in the folder the last export of this kind
// went to, and the folder chosen is remembered for the next one.
std::string askExportPath(ExportKind kind, const std::string& sourceName, const Settings* settings = nullptr);

// What the window tells after writing: "Written: <path>", "no GPS positions
// in this recording" (both information), or "Unable to write file <path>"
// (an error).
struct ExportOutcome {
    std::string text;
    bool error = false;
};
ExportOutcome outcomeOf(const flight::FlightFilesReport& report, const std::string& path);

// A flight view's export of what it shows, the same in every window: none
// without a flight, none from a fed flight whose tape outgrew its limit;
// else the save dialog, and the file written from the .log file again
// (logPath) or from the tape of what was fed. The outcome to tell, its
// text "" when the user cancelled the dialog.
struct ViewedFlight {
    bool any = false;          // a flight with data messages is shown
    std::string name;          // the source's name (for the proposed file name)
    std::string logPath;       // a .log file's path, "" for a fed flight
    const flightview::EventTape* tape = nullptr;  // what was fed
    bool tapeFull = false;     // the tape stopped at its limit
    const Settings* settings = nullptr;  // where the export folders are remembered, if anywhere
};
ExportOutcome exportViewedFlight(ExportKind kind, const ViewedFlight& flight);

}  // namespace zor::flightexport
