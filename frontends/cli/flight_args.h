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
// FILE (a word that starts with '-' is an option, not a FILE: "./-name" names
// such a file) or is given twice, or when "-" is given for GPX or KML.
bool takeFlightFileArgs(std::vector<std::string>& args, zor::flight::FlightFileRequest& request);
// True when word may be taken as the FILE of an option: not empty, and "-"
// or not starting with '-'.
bool isFileArgument(const std::string& word);
// Checks the files asked for before anything is read: 0 when each can be
// written; Usage when one names an input (the .log file) or two name the
// same file; FileError when one cannot be written (its folder may not be
// written, a read-only file, a folder). Says why on standard error.
int checkFlightOutputs(const zor::flight::FlightFileRequest& request, const std::vector<std::string>& inputs);
// Prints what became of the files (standard error) and returns the exit code
// (frontends/cli/exit_codes.h): Done when written (also when there were no positions but
// a CSV was asked for); FileError when a file could not be written;
// NoPositions when there were no GPS positions and only GPX/KML were asked for.
int reportFlightFiles(const zor::flight::FlightFileRequest& request, const zor::flight::FlightFilesReport& report,
                      bool quiet);
