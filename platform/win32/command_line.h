// SPDX-License-Identifier: GPL-3.0-or-later
// The command line CreateProcessW is given for an argument vector: the
// program's path in double quotes, then each argument after a space, quoted
// only when it holds a blank or a quote (by the rules the C runtime reads
// command lines with), so a plain "-J --QAlive=127.0.0.1:52000" goes as it is.
#pragma once
#include <string>
#include <vector>

namespace platform::win32 {

// "" when argv is empty, its program is empty, or the program holds a double
// quote (a path cannot; it could not be quoted).
std::wstring commandLine(const std::vector<std::string>& argv);

}  // namespace platform::win32
