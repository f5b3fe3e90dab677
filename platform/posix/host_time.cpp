// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host_time.h"

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Times are handed over as whole milliseconds since 1970 UTC: seconds times 1000, widened to 64
// bits before the product, plus nanoseconds divided by 1000000. The temporary folder and the
// process number come from the environment and the system.
int64_t wallClockUtcMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool fileModifiedUtcMs(const std::string& path, int64_t& ms) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return false;
    ms = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return true;
}

int64_t localToUtcMs(int year, int month, int day, int hours, int minutes, int seconds) {
    tm t{};
    // tm counts years from 1900 and months from 0: March 2024 goes in as 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hours;
    t.tm_min = minutes;
    t.tm_sec = seconds;
    t.tm_isdst = -1;  // the zone's own rule for that date
    return static_cast<int64_t>(mktime(&t)) * 1000;
}

std::string temporaryFolder() {
    const char* t = getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

uint32_t processNumber() { return static_cast<uint32_t>(getpid()); }

}  // namespace platform
