// SPDX-License-Identifier: GPL-3.0-or-later
// Resident memory of this process, for the checks that memory stays flat.
#pragma once
#include <cstdlib>
#include <fstream>
#include <string>

// Resident memory of this process in KiB (0 where it cannot be read).
inline long residentKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}
