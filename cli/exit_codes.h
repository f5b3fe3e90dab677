// SPDX-License-Identifier: GPL-3.0-or-later
// What zor-read-cli's exit code tells a script (the table is in README.md).
#pragma once
#include "app/jobs/job_result.h"

namespace cli {

enum class ExitCode : int {
    Done = 0,              // the command did what was asked
    AdapterNotOpened = 1,  // the adapter could not be opened (the error box was answered Cancel)
    Usage = 2,             // the command line was not understood
    UnitNotAnswering = 3,  // the unit answered nothing, or nothing that could be taken
    CardUnreadable = 4,    // the card's tables or the item could not be read, or not held in memory
    FileError = 5,         // a file could not be written or read
    ViewerNotReached = 6,  // the viewer was not heard from, or stopped answering part-way
    NoSuchEntry = 7,       // the list has no such entry
    NoPositions = 8,       // only GPX/KML were asked for, and the recording has no GPS position
    Interrupted = 130,     // stopped by Ctrl-C (SIGINT) before it was done
    Terminated = 143,      // stopped by SIGTERM before it was done
};

constexpr int toInt(ExitCode c) { return static_cast<int>(c); }
ExitCode exitCodeFor(zor::JobResult r);

}  // namespace cli
