// SPDX-License-Identifier: GPL-3.0-or-later
// Calendar time of the computer, for the times written into flight files:
// what o'clock it is, when a file was last written, and a local date and time
// as UTC. The clock of platform/clock.h stays the one time base of the jobs;
// these are read only by front ends and jobs when they start a flight file.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Milliseconds since 1970-01-01 00:00 UTC.
int64_t wallClockUtcMs();
// When the file at path was last written (UTC ms); false when it cannot be examined.
bool fileModifiedUtcMs(const std::string& path, int64_t& ms);
// A date and time of this computer's time zone as UTC ms.
int64_t localToUtcMs(int year, int month, int day, int hours, int minutes, int seconds);
// A folder for temporary files (TMPDIR, else /tmp).
std::string temporaryFolder();
// A number that differs between processes running at the same time.
uint32_t processNumber();

}  // namespace platform
