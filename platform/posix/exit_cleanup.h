// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary files (CreateMode::Temporary) that must not outlive a process
// ended at once: the second Ctrl-C, a job that SIGTERM did not stop in time,
// a write into a pipe whose reader has gone. The signal handlers remove them
// before the process ends; only what a signal handler may do is done there.
#pragma once

namespace platform::posix {

// Notes a file to remove; false when there is no room (the file then stays
// at such an end, as before).
bool rememberTemporary(const char* path);
// The file was renamed or removed: it is no longer ours to remove.
void forgetTemporary(const char* path);
// Removes every file noted (async-signal-safe).
void removeTemporaries();

}  // namespace platform::posix
