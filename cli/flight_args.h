// SPDX-License-Identifier: GPL-3.0-or-later
// The flight-file options shared by `convert`, `export` and `realtime`:
// --csv FILE, --gpx FILE, --kml FILE (any subset; "-" as the CSV's FILE
// writes it to standard output), and how their outcome is told.
#pragma once
#include "flight/flight_files.h"

#include <string>
#include <vector>

// Takes --csv/--gpx/--kml and their FILE out of args into request (the rest
// stays in args). False, with a message on standard error, when one lacks its
// FILE or is given twice, or when "-" is given for GPX or KML.
bool takeFlightFileArgs(std::vector<std::string>& args, zor::flight::FlightFileRequest& request);
// Prints what became of the files (standard error) and returns the exit code
// (cli/exit_codes.h): Done when written (also when there were no positions but
// a CSV was asked for); FileError when a file could not be written;
// NoPositions when there were no GPS positions and only GPX/KML were asked for.
int reportFlightFiles(const zor::flight::FlightFileRequest& request, const zor::flight::FlightFilesReport& report,
                      bool quiet);
