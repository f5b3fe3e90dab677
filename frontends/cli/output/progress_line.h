// SPDX-License-Identifier: GPL-3.0-or-later
// The CLI's one progress line on standard error: redrawn in place on a
// terminal, silent elsewhere (a pipe, CI), and finished by a one-line summary.
// Pure text: the owner passes the clock's time and where the text goes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace cliout {

// What one drawing of the line shows.
struct ProgressState {
    std::string job;          // "Download", "Export", "RealTime", ...
    int percent = -1;         // -1: not known
    uint64_t done = 0;        // units done (bytes, lines, frames)
    uint64_t total = 0;       // 0: not known
    std::string unit;         // "B" counts bytes (kB/s, MB/s); anything else is a plain count
    uint32_t elapsedMs = 0;
};

// "Download  [##########..........]  50 %  23.4 kB/s  0:03 left", cut to width.
std::string formatProgressLine(const ProgressState& s, int width);
// 16044 -> "16,044".
std::string groupThousands(uint64_t n);
// 700 -> "0.7 s"; 83000 -> "1:23 min".
std::string formatDuration(uint32_t ms);

class ProgressLine {
public:
    using Write = std::function<void(const std::string&)>;
    // terminal: redraw in place; otherwise only summaries and lines above it.
    // width: the columns the bar may take (at least 1, however narrow the
    // terminal). escapes: the terminal knows "erase to the end of the line"
    // (ESC [ K); a dumb one gets blanks over the earlier drawing instead.
    ProgressLine(bool terminal, Write out, int width = 79, bool escapes = true);

    // A new job: its name, what a percent counts (total units; 0 unknown).
    void start(const std::string& job, uint64_t total, const std::string& unit, uint32_t nowMs);
    // The job's status text names what it does now ("ReadFAT 2/5", "Export");
    // the job's name stays while it is empty or "Idle".
    void label(const std::string& text, uint32_t nowMs);
    // The job's progress text: "37 %" sets the percent, a bare number the
    // count (frames, lines); anything else ("Wait", "...") keeps the figures.
    void progress(const std::string& text, uint32_t nowMs);
    // The units done so far (bytes of a file read); sets the percent when the
    // total is known.
    void count(uint64_t done, uint32_t nowMs);
    // Another line (an error, a debug line) printed without tearing the bar.
    void printAbove(const std::string& line);
    // Clears the bar and prints the summary (nothing when it is empty).
    void finish(const std::string& summary);
    // Ends the bar cleanly (Ctrl-C): clears it, prints nothing else.
    void clear();

    const ProgressState& state() const { return state_; }
    uint32_t elapsedMs() const { return state_.elapsedMs; }

private:
    void draw(uint32_t nowMs, bool force);
    void paint();

    bool terminal_;
    Write out_;
    int width_;
    bool escapes_;
    size_t drawnLength_ = 0;  // what the last drawing covered
    ProgressState state_;
    uint32_t startMs_ = 0;
    uint32_t lastDrawMs_ = 0;
    bool shown_ = false;   // a bar is on the screen
    bool active_ = false;  // between start and finish
};

}  // namespace cliout
