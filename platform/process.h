// SPDX-License-Identifier: GPL-3.0-or-later
// Starting another program. The program is named by the first element of an
// argument vector and gets the rest as its arguments; no shell reads them. The
// caller neither waits for it nor keeps anything of it, and nothing of it is
// left behind when it ends. RecordingLauncher (recording_launcher.h) stands in
// for tests.
#pragma once
#include <string>
#include <vector>

namespace platform {

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // True when the program is running; false when it could not be started
    // (no such file, not executable, a folder, no process left...).
    virtual bool start(const std::vector<std::string>& argv) = 0;
};

ProcessLauncher& processes();
void setProcesses(ProcessLauncher* p);  // nullptr: the real launcher
ProcessLauncher& realProcesses();

}  // namespace platform
