// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/cli/output/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace cliout {

namespace {

// Keeps the state of one job and shows it as a single line, redrawn in place through the out_
// callback. start, label, progress and count change state_ and go through draw, which limits how
// often paint runs; updates before start or after finish are ignored. printAbove and finish take
// the line away before writing their own text, which they do even when no bar is drawn.
constexpr int BAR_CELLS = 20;
constexpr uint32_t REDRAW_MS = 100;  // at most ten drawings a second

// The rate is the average since the job's start: 1500000 bytes in 1000 ms give 1.5 MB/s. No
// elapsed time gives no text, which also avoids a division by zero.
std::string rateText(uint64_t done, uint32_t elapsedMs, const std::string& unit) {
    if (elapsedMs == 0 || done == 0) return "";
    double perS = static_cast<double>(done) * 1000.0 / elapsedMs;
    char t[48];
    if (unit == "B") {
        if (perS >= 1e6)
            snprintf(t, sizeof t, "%.1f MB/s", perS / 1e6);
        else if (perS >= 1e3)
            snprintf(t, sizeof t, "%.1f kB/s", perS / 1e3);
        else
            snprintf(t, sizeof t, "%.0f B/s", perS);
    } else {
        snprintf(t, sizeof t, "%.1f %s/s", perS, unit.c_str());
    }
    return t;
}

}  // namespace

std::string groupThousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: in 1234567 before the 2 and
        // the 5. The test of i keeps 123456 from starting with one.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string formatDuration(uint32_t ms) {
    char t[32];
    // 83000 ms gives 1:23 min, and 3723000 ms gives 1:02:03 h.
    if (ms < 60000)
        snprintf(t, sizeof t, "%.1f s", ms / 1000.0);
    else if (ms < 3600000)
        snprintf(t, sizeof t, "%u:%02u min", ms / 60000, ms / 1000 % 60);
    else
        snprintf(t, sizeof t, "%u:%02u:%02u h", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    return t;
}

std::string formatProgressLine(const ProgressState& s, int width) {
    std::string line = s.job;
    if (s.percent >= 0) {
        int pct = s.percent > 100 ? 100 : s.percent;
        // Rounds down, so 37 % fills 7 of the 20 cells and only 100 % fills the last.
        int filled = pct * BAR_CELLS / 100;
        line += "  [" + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(BAR_CELLS - filled), '.') + "]  " + std::to_string(pct) + " %";
    } else if (s.done) {
        line += "  " + groupThousands(s.done) + (s.unit.empty() ? "" : " " + (s.unit == "B" ? "bytes" : s.unit));
    }
    std::string rate = rateText(s.done, s.elapsedMs, s.unit);
    if (!rate.empty()) line += "  " + rate;
    // Assumes a steady pace: 25 % after 10000 ms leaves 10000 * 75 / 25 = 30000 ms, shown as 0:30.
    // The 64-bit product matters for jobs of many hours.
    if (s.percent > 0 && s.percent < 100 && s.elapsedMs >= 1000) {
        uint64_t leftMs = static_cast<uint64_t>(s.elapsedMs) * (100 - s.percent) / s.percent;
        char t[32];
        snprintf(t, sizeof t, "  %u:%02u left", static_cast<unsigned>(leftMs / 60000),
                 static_cast<unsigned>(leftMs / 1000 % 60));
        line += t;
    }
    // A line that wrapped could not be overwritten, as a carriage return goes back only to the
    // start of the last row.
    if (width > 0 && line.size() > static_cast<size_t>(width)) line.resize(static_cast<size_t>(width));
    return line;
}

ProgressLine::ProgressLine(bool terminal, Write out, int width, bool escapes)
    : terminal_(terminal), out_(std::move(out)), width_(width < 1 ? 1 : width), escapes_(escapes) {}

void ProgressLine::start(const std::string& job, uint64_t total, const std::string& unit, uint32_t nowMs) {
    state_ = ProgressState{};
    state_.job = job;
    state_.total = total;
    state_.unit = unit;
    startMs_ = nowMs;
    active_ = true;
    draw(nowMs, true);
}

void ProgressLine::label(const std::string& text, uint32_t nowMs) {
    // A repeated label must not reach the reset of the percentage below.
    if (!active_ || text.empty() || text == "Idle" || text == state_.job) return;
    state_.job = text;
    state_.percent = -1;  // a new phase counts from its own start
    draw(nowMs, true);
}

void ProgressLine::progress(const std::string& text, uint32_t nowMs) {
    if (!active_) return;
    char* end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    if (end != text.c_str() && v >= 0) {
        // With a total of 2000, "45 %" also sets done to 900, so that a rate can be shown. A bare
        // number sets done alone, and other text changes nothing.
        if (text.find('%') != std::string::npos) {
            state_.percent = static_cast<int>(v > 100 ? 100 : v);
            if (state_.total) state_.done = state_.total * static_cast<uint64_t>(state_.percent) / 100;
        } else if (*end == '\0') {
            state_.done = static_cast<uint64_t>(v);
        }
    }
    // Forced at 100 so that the full bar is not lost to the redraw limit.
    draw(nowMs, state_.percent == 100);
}

void ProgressLine::count(uint64_t done, uint32_t nowMs) {
    if (!active_) return;
    state_.done = done;
    // The cap comes before the division, so counting past the total stays at 100.
    if (state_.total) state_.percent = static_cast<int>(std::min<uint64_t>(done, state_.total) * 100 / state_.total);
    draw(nowMs, false);
}

void ProgressLine::draw(uint32_t nowMs, bool force) {
    // Unsigned subtraction stays right when the millisecond counter wraps.
    state_.elapsedMs = nowMs - startMs_;
    if (!terminal_) return;
    if (!force && shown_ && nowMs - lastDrawMs_ < REDRAW_MS) return;
    lastDrawMs_ = nowMs;
    paint();
}

void ProgressLine::paint() {
    // Carriage return, the line, then erase what a longer earlier line left.
    std::string line = formatProgressLine(state_, width_);
    if (escapes_) {
        out_("\r" + line + "\x1b[K");
    } else {
        // The length is taken before padding: after a line of 40, one of 30 gets 10 spaces.
        // drawnLength_ keeps the longest, which clear() must blank.
        const size_t length = line.size();
        if (line.size() < drawnLength_) line.append(drawnLength_ - line.size(), ' ');
        out_("\r" + line);
        drawnLength_ = length > drawnLength_ ? length : drawnLength_;
    }
    shown_ = true;
}

void ProgressLine::clear() {
    if (shown_) out_(escapes_ ? std::string("\r\x1b[K") : "\r" + std::string(drawnLength_, ' ') + "\r");
    shown_ = false;
    drawnLength_ = 0;
}

void ProgressLine::printAbove(const std::string& line) {
    // Remembered here because clear() resets shown_.
    bool redraw = shown_;
    clear();
    out_(line + "\n");
    if (redraw && active_) paint();
}

void ProgressLine::finish(const std::string& summary) {
    clear();
    active_ = false;
    if (!summary.empty()) out_(summary + "\n");
}

}  // namespace cliout
