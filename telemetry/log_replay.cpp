#include "telemetry/log_replay.h"

#include "app/job_runner.h"
#include "app/status_channel.h"
#include "platform/files.h"
#include "platform/prompts.h"
#include "telemetry/viewer_launch.h"
#include "telemetry/viewer_link.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The first non-zero time stamp of the replay minus 1, once it is set.
struct ReplayBase {
    bool set = false;
    uint32_t value = 0;
};
ReplayBase replayBase;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The leading number of a line: blanks, an optional sign, decimal digits; 0
// without digits. Time stamps are unsigned 32-bit numbers, so the digits are
// read over that whole range (held to 4294967295), not the signed half; a
// minus sign negates modulo 2^32 as the C library's conversions do.
uint32_t leadingNumber(const char* s) {
    while (isBlank(*s)) ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    uint64_t v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + static_cast<uint64_t>(*s++ - '0');
        if (v > UINT32_MAX) v = UINT32_MAX;
    }
    uint32_t u = static_cast<uint32_t>(v);
    return neg ? 0u - u : u;
}

void errorBox(const char* text) {
    platform::prompter().messageBox(text, "Error", platform::Icon::Error, platform::Buttons::Ok);
}

}  // namespace

void resetReplayBase() { replayBase = ReplayBase{}; }

void rebaseTimestamp(char* line) {
    uint32_t t = leadingNumber(line);
    if (t == 0) return;
    if (!replayBase.set) {
        replayBase.set = true;
        replayBase.value = t - 1;
    }
    uint32_t d = t - replayBase.value;
    const char* semi = static_cast<const char*>(memchr(line, ';', strnlen(line, 12)));
    if (!semi) return;
    size_t i = static_cast<size_t>(semi - line);
    char digits[16];
    snprintf(digits, sizeof digits, "%012u", d);
    memcpy(line, digits + 12 - i, i);
}

int32_t ReadFromFile(JobBlock& job) {
    platform::FileDialog dlg;
    dlg.filter = "Log files (*.log)|*.log||";
    std::string path;
    if (!platform::prompter().openFile(dlg, path)) return 0;

    std::unique_ptr<platform::File> file = platform::files().openRead(path);
    if (!file) {
        errorBox("Unable open file");
        return 0;
    }
    // The whole 64-bit length: a file of 4 GiB or more is played to its end.
    int64_t size = file->size();
    uint64_t length = size > 0 ? static_cast<uint64_t>(size) : 0;

    postDebugLine("StartReadFromFile1");
    postStatusText("Starting OV");
    postProgressText("...");
    if (startViewerForJob("FileRead", "-") != 0) return 1;

    resetReplayBase();
    if (length == 0) return 0;

    // The file goes through a fixed buffer and is taken byte by byte; only
    // the current line is kept.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[REPLAY_READ_BUFFER]);
    size_t have = 0, next = 0;
    char line[REPLAY_LINE_SIZE];
    size_t lineLen = 0;
    for (uint64_t j = 0; j < length && job.cancelRequested.load(std::memory_order_relaxed) == 0; ++j) {
        if (next == have) {
            uint64_t left = length - j;
            long n = file->read(buf.get(), left < REPLAY_READ_BUFFER ? static_cast<size_t>(left) : REPLAY_READ_BUFFER);
            if (n <= 0) {  // an error, or the file ended before its length
                errorBox("File read error!");
                return 1;
            }
            have = static_cast<size_t>(n);
            next = 0;
        }
        char c = static_cast<char>(buf[next++]);
        if (c == '\r' || c == '\n') {
            if (lineLen > 0) {
                postPercent(static_cast<int32_t>(100 * (j + 1) / length));
                line[lineLen] = '\0';
                rebaseTimestamp(line);
                sendLogLine(line);
            }
            lineLen = 0;
        } else if (lineLen < REPLAY_LINE_SIZE - 1) {
            line[lineLen++] = c;
        }
    }
    return 0;
}
