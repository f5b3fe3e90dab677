// SPDX-License-Identifier: GPL-3.0-or-later
// Reads telemetry .log files (the viewer's line format) back into parameters
// and data messages for a TelemetrySink.
//
//   descriptor line  <time>;<id1:5><id2:5>;<index>;<label>;<unit>
//   data line        <time>;<id1:5><id2:5> then per value
//                      typed form  ;<index>;<dataType>;<decimals>;<rawValue>
//                      old form    ;<index>;<text>
//
// A line ends at CR or LF (CRLF, LF, CR; the last line needs none); empty
// lines are skipped. The time stamp is 1 to 10 digits (up to 4294967295),
// the ID field exactly ten. A line with an even count of fields after the IDs
// that reads as values is a data line; otherwise a line with the time stamp 0
// and at least three fields after the IDs, the first an index, is a descriptor (a label holding
// ';' keeps it).
// Which value form a data line has: the typed form when every group of four
// is a valid typed value (index 0-255, a type 0-15, decimals 0-3, a raw
// value that fits the type's width), the old form when every pair is an
// index and a number or empty text. Every typed line also reads as old pairs,
// so a line valid in both forms is typed when its old reading has a value at
// index 0 (which names the device and is never a value), else it takes the
// form of the device's last data line (typed at first, as the tool writes it
// by default). Typed values reach the sink with their TypedValue made
// (typedSample), old-form values as their text with dataType
// VALUE_TYPE_FROM_TEXT (flight/parameters.h).
// Anything else, and a line over MAX_LINE bytes, is counted as not parsed and
// skipped; it never stops the reading.
#pragma once
#include "telemetry/telemetry_sink.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zor::flight {

struct LogStats {
    uint64_t lines = 0;        // non-empty lines
    uint64_t descriptors = 0;
    uint64_t dataLines = 0;
    uint64_t samples = 0;      // values in data lines
    uint64_t notParsed = 0;
    uint64_t firstNotParsed = 0;  // line number (1 = first line of the file) of the first one, 0: none
};

class LogParser {
public:
    static constexpr size_t MAX_LINE = 8192;

    explicit LogParser(TelemetrySink& sink) : sink_(sink) {}
    // Feeds the next bytes of the file; lines go to the sink as they end.
    void feed(const char* data, size_t n);
    // The end of the file: a last line without its line end is taken.
    void finish();
    const LogStats& stats() const { return stats_; }

private:
    void endLine();
    void takeLine(std::string_view line, bool overlong);
    bool parseLine(std::string_view line);
    bool dataLine(uint32_t ts, uint16_t id1, uint16_t id2);

    TelemetrySink& sink_;
    LogStats stats_;
    std::string line_;
    bool overlong_ = false;
    uint64_t lineNumber_ = 1;
    bool lastWasCr_ = false;
    // Per device: the form its last data line was taken in.
    std::map<std::pair<uint16_t, uint16_t>, bool> oldForm_;
    std::vector<std::string_view> fields_;
    std::vector<SampleValue> values_;
};

enum class LogReadResult { Read = 0, NotOpened = 1, ReadError = 2, Stopped = 3 };

// Called after each piece read with the bytes read so far; false stops the
// reading (Stopped: the sink is not told endSource).
using LogReadProgress = std::function<bool(uint64_t bytesRead)>;

// Reads the file at path (platform::files()) through the parser, from
// beginSource (name = the file's name) to endSource. Memory stays the same
// whatever the file's length.
LogReadResult readLogFile(const std::string& path, TelemetrySink& sink, LogStats& stats,
                          const LogReadProgress& progress = {});

}  // namespace zor::flight
