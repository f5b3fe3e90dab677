#include "telemetry/diag_log.h"

#include "app/settings.h"
#include "platform/files.h"

#include <cstring>
#include <mutex>

namespace {
std::mutex pathsMu;
std::string dbgPath;
std::string udpPath;
}  // namespace

void buildLogPaths() {
    std::string folder = dataFolder();
    std::lock_guard<std::mutex> lk(pathsMu);
    dbgPath = folder + platform::PATH_SEPARATOR + "DBG.LOG";
    udpPath = folder + platform::PATH_SEPARATOR + "UDP.LOG";
}

std::string debugLogPath() {
    std::lock_guard<std::mutex> lk(pathsMu);
    return dbgPath;
}

std::string udpLogPath() {
    std::lock_guard<std::mutex> lk(pathsMu);
    return udpPath;
}

int32_t appendToFile(const std::string& path, const void* bytes, size_t count) {
    if (path.empty()) return -1;
    platform::FileSystem& fs = platform::files();
    auto f = fs.openAppend(path);
    if (!f) return -1;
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

void writeDebugLine(const char* text) {
    std::string path = debugLogPath();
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
