// SPDX-License-Identifier: GPL-3.0-or-later
// Calendar time on Windows: the system time, a file's last write, the local
// time zone's rules for a date (as mktime does it), the temporary folder.
#include "platform/host_time.h"
#include "platform/win32/wide_text.h"

#include <ctime>
#include <windows.h>

namespace platform {

namespace {
// 100 ns units between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr int64_t EPOCH_DIFF_100NS = 116444736000000000LL;
int64_t fileTimeToUnixMs(const FILETIME& ft) {
    int64_t t = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return (t - EPOCH_DIFF_100NS) / 10000;
}
}  // namespace

int64_t wallClockUtcMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return fileTimeToUnixMs(ft);
}

bool fileModifiedUtcMs(const std::string& path, int64_t& ms) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(win32::widen(path).c_str(), GetFileExInfoStandard, &d)) return false;
    ms = fileTimeToUnixMs(d.ftLastWriteTime);
    return true;
}

int64_t localToUtcMs(int year, int month, int day, int hours, int minutes, int seconds) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hours;
    t.tm_min = minutes;
    t.tm_sec = seconds;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t)) * 1000;
}

std::string temporaryFolder() {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) return ".";
    std::wstring w(buf, n);
    while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    return win32::narrow(w);
}

uint32_t processNumber() { return static_cast<uint32_t>(GetCurrentProcessId()); }

}  // namespace platform
