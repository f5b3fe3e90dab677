// SPDX-License-Identifier: GPL-3.0-or-later
// What a job did, as the runner hands it to the front end. The numbers are
// the job's result word (the window's tests and the soak's tallies read
// them); the CLI turns each into its exit code (frontends/cli/exit_codes.h).
#pragma once
#include <atomic>
#include <cstdint>

namespace zor {

enum class JobResult : int32_t {
    Done = 0,            // what was asked is done (also: a dialog was cancelled, nothing to do)
    LinkNotOpened = 1,   // the adapter could not be opened and the user gave up
    NoSuchArea = 2,      // the category names no FAT area
    NoSuchEntry = 3,     // the catalogue has no such entry
    ItemNotRead = 4,     // the item's sectors could not be read
    FileNotWritten = 5,  // a file could not be written whole
    NoMemory = 6,        // the item's length could not be held
    ViewerNotReady = 7,  // the viewer was not heard from ("Orvane not ready")
    ViewerLost = 8,      // the viewer stopped answering part-way
    UnitSilent = 9,        // nothing that could be read came within 100 ms of the information block request
    UnitNoValidReply = 10, // bytes came, but no reply that could be taken within 2000 ms
    FileNotRead = 12,    // the file to play could not be opened or read
    Stopped = 13,        // the job was asked to stop before it was done
    NoJobBody = -1,      // no body is registered for the job's id
};

const char* toString(JobResult r);
constexpr int32_t toInt(JobResult r) { return static_cast<int32_t>(r); }
// A job that failed after it was asked to stop (stop set) reports the stop,
// not the failure the stop caused: Stopped, else failure.
inline JobResult stoppedOr(const std::atomic<uint32_t>& stop, JobResult failure) {
    return stop.load() != 0 ? JobResult::Stopped : failure;
}

}  // namespace zor
