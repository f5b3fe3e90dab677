// SPDX-License-Identifier: GPL-3.0-or-later
// The three flight files a window offers for a recording (CSV, GPX, KML):
// the entry's text, the save dialog's filter and extension, and what the
// window tells once the file is written or not. Window-system free, so that
// every window offers and tells them alike.
#pragma once
#include "flight/flight_files.h"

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

// What the window tells after writing: "Written: <path>", "no GPS positions
// in this recording" (both information), or "Unable to write file <path>"
// (an error).
struct ExportOutcome {
    std::string text;
    bool error = false;
};
ExportOutcome outcomeOf(const flight::FlightFilesReport& report, const std::string& path);

}  // namespace zor::flightexport
