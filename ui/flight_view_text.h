// SPDX-License-Identifier: GPL-3.0-or-later
// Texts the flight view shows, made without any window system so that every
// front end that draws a flight says the same: the loading row while a
// recording or a file is read, what it says when that went wrong, and the
// labels of the time axis.
#pragma once
#include "jobs/job_result.h"

#include <cstdint>
#include <string>

namespace zor::flighttext {

// 1234567 -> "1,234,567".
std::string grouped(uint64_t n);
// "412,160 of 1,100,131 bytes (37 %), 28 s left": what has arrived of a
// source, and the time left at the rate so far (left out while too little
// is known: before 500 ms or before the first byte).
std::string loadProgress(uint64_t done, uint64_t total, uint32_t elapsedMs);
// What a view says after a read it was cancelled, and of a file without telemetry.
inline constexpr const char* READ_CANCELLED = "Reading was cancelled; the plots show what had been read.";
inline constexpr const char* NO_TELEMETRY = "No telemetry in this file.";
// "1 line could not be read (line 7)." / "1,204 lines could not be read (the first is line 7)."
std::string linesNotRead(uint64_t count, uint64_t firstLine);
// Why "View" of a recording did not read it, as the view tells it.
std::string recordingFailure(JobResult result);
// A strip's menu: the entry that gives a parameter drawn there its own strip
// again, and what the menu says when the strip holds no other parameter.
inline std::string ownStripEntry(const std::string& title) { return "Draw " + title + " in a strip of its own"; }
inline constexpr const char* OVERLAY_HINT =
    "Drag a strip's heading or a parameter of the list here to draw it in this strip";

// A time on the flight's axis: "m:ss" ("1:05"), "h:mm:ss" from an hour on,
// with tenths ("1:05.5") or hundredths when the tick step is shorter than a
// second. Negative times get a leading "-".
std::string clockTime(int64_t ms, int64_t stepMs);
// A time of day on the GPS clock, from ms since 1970 (UTC): "05:42:10", with
// tenths or hundredths as clockTime has them.
std::string timeOfDay(int64_t utcMs, int64_t stepMs);

}  // namespace zor::flighttext
