// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/diag_log.h"

#include "platform/files.h"
#include "telemetry/runtime_flags.h"

#include <cstring>

namespace zor {

void RuntimeFlags::setLogFolder(const std::string& folder) {
    // No folder: the logs are not written (an empty path is never opened).
    debugLogPath = folder.empty() ? std::string() : folder + platform::PATH_SEPARATOR + "DBG.LOG";
    udpLogPath = folder.empty() ? std::string() : folder + platform::PATH_SEPARATOR + "UDP.LOG";
}

}  // namespace zor

int32_t appendToFile(const std::string& path, const void* bytes, size_t count) {
    if (path.empty()) return -1;
    platform::FileSystem& fs = platform::files();
    auto f = fs.openAppend(path);
    if (!f) {
        // The folder is made when the first entry is written into it, not before.
        const size_t slash = path.rfind(platform::PATH_SEPARATOR);
        if (slash == std::string::npos || slash == 0 || fs.exists(path.substr(0, slash)) ||
            !fs.makeFolders(path.substr(0, slash)))
            return -1;
        f = fs.openAppend(path);
        if (!f) return -1;
    }
    if (count == 0) return 0;
    // An entry goes in whole or not at all: a write that fails part-way (a
    // full disk) is cut off again, so no half entry is left for the next
    // append to follow.
    int64_t before = f->size();
    if (f->write(bytes, count) != static_cast<long>(count)) {
        f.reset();
        if (before >= 0) fs.truncate(path, before);
        return -1;
    }
    return 0;
}

int32_t appendTextToFile(const char* text, const std::string& path) {
    return appendToFile(path, text, text ? strlen(text) : 0);
}

void writeDebugLine(const std::string& path, const char* text) {
    appendTextToFile("\r\n", path);
    appendTextToFile(text, path);
}

void hexDump(char* out, size_t count, const uint8_t* bytes) {
    static const char digits[] = "0123456789ABCDEF";
    if (count > HEX_DUMP_MAX_BYTES) count = HEX_DUMP_MAX_BYTES;
    char* p = out;
    for (size_t i = 0; i < count; ++i) {
        *p++ = ' ';
        *p++ = digits[bytes[i] >> 4];
        *p++ = digits[bytes[i] & 0x0F];
    }
    *p = '\0';
}
