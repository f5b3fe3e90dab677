// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary files (CreateMode::Temporary) that must not outlive a process
// ended at once (a second Ctrl-C, a console closed while the job goes on):
// the console's handler removes them before it ends the process.
#pragma once

namespace platform::win32 {

// Removes every temporary file of this process not yet renamed or removed.
void removeTemporaries();

}  // namespace platform::win32
