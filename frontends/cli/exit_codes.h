// SPDX-License-Identifier: GPL-3.0-or-later
// What zor-read-cli's exit code tells a script (the table is in README.md).
#pragma once
#include "jobs/job_result.h"

#include <cstdio>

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
    ViewerNotStarted = 9,  // the viewer program was not found or could not be started
    Interrupted = 130,     // stopped by Ctrl-C (SIGINT) before it was done
    Terminated = 143,      // stopped by SIGTERM before it was done
};

constexpr int toInt(ExitCode c) { return static_cast<int>(c); }
ExitCode exitCodeFor(zor::JobResult r);

// What each exit code means, in the words of --help, of README.md's table and
// of the manual page (a system test holds the three to this).
struct ExitCodeMeaning {
    const char* codes;
    const char* meaning;
};
inline constexpr ExitCodeMeaning EXIT_CODE_MEANINGS[] = {
    {"0", "done"},
    {"1", "the adapter could not be opened"},
    {"2", "the command line was not understood"},
    {"3", "the unit did not answer, or answered nothing that could be read"},
    {"4", "the card, or the part of it the command needs, could not be read"},
    {"5", "a file could not be written or read"},
    {"6", "the viewer was not reached, or stopped answering part-way"},
    {"7", "there is no such entry"},
    {"8", "the recording has no GPS position and only GPX or KML files were asked for"},
    {"9", "the viewer program was not found or could not be started"},
};  // then the interrupt's codes, which depend on the system (platform::interruptExitCodesText)
// The "exit codes:" part of --help, within 80 columns.
void printExitCodes(FILE* out);

}  // namespace cli
