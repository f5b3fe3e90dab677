// SPDX-License-Identifier: GPL-3.0-or-later
#include "flight/log_parser.h"

#include "flight/parameters.h"
#include "platform/files.h"
#include "telemetry/decoder.h"

#include <algorithm>
#include <memory>

namespace zor::flight {
namespace {

// Unsigned decimal of 1 to maxDigits digits, at most limit.
bool unsignedField(std::string_view f, size_t maxDigits, uint64_t limit, uint64_t& out) {
    // The length is tested before the arithmetic so that v cannot wrap: callers allow at most 10
    // digits, and 9999999999 fits 64 bits. "4294967296" passes that test and fails on its value.
    // out is written on success only.
    if (f.empty() || f.size() > maxDigits) return false;
    uint64_t v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > limit) return false;
    out = v;
    return true;
}

bool signedField(std::string_view f, int64_t& out) {
    bool neg = !f.empty() && f[0] == '-';
    uint64_t v = 0;
    // A lone "-" leaves an empty field, which unsignedField refuses. The limit 2^31 lets the
    // magnitude of -2147483648 through; the last test then refuses +2147483648, which shares it.
    if (!unsignedField(neg ? f.substr(1) : f, 10, uint64_t{1} << 31, v)) return false;
    out = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return out <= INT32_MAX;
}

// The raw value as the decoder prints it for a field of this type: the
// field's bits with the top three all copies of the sign.
bool rawFitsType(int64_t raw, uint64_t type) {
    const int w = valueBytesOf(static_cast<int32_t>(type));
    if (w > 4) return true;
    // A four-byte raw value is signed, so equal top three bits mean -2^29 to 2^29 - 1. Narrower
    // fields are taken as unsigned bits below: two bytes pass as 0 to 8191 (top 0) or 57344 to
    // 65535 (top 7).
    if (w == 4) return raw >= -(int64_t{1} << 29) && raw < (int64_t{1} << 29);
    if (raw < 0 || raw >= (int64_t{1} << (8 * w))) return false;
    const int64_t top = raw >> (8 * w - 3);
    return top == 0 || top == 7;
}

bool oldText(std::string_view t) {
    if (t.empty()) return true;
    size_t i = t[0] == '-' ? 1 : 0, digits = 0, dots = 0;
    for (; i < t.size(); ++i) {
        if (t[i] == '.') {
            if (dots++ || digits == 0) return false;
        } else if (t[i] >= '0' && t[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return digits > 0 && t.back() != '.';
}

}  // namespace

void LogParser::feed(const char* data, size_t n) {
    const char* p = data;
    const char* const stop = data + n;
    while (p < stop) {
        if (*p == '\r' || *p == '\n') {
            // The LF of a CRLF ends no second line, or the line numbers would run double. The flag
            // is a member because the CR can be the last byte of one piece and the LF the first of
            // the next.
            if (!(*p == '\n' && lastWasCr_)) endLine();
            lastWasCr_ = *p++ == '\r';
            continue;
        }
        lastWasCr_ = false;
        const char* end = p;
        while (end < stop && *end != '\r' && *end != '\n') ++end;
        const size_t len = static_cast<size_t>(end - p);
        // takeLine runs before the line end is met; the next turn of the loop then calls endLine,
        // which finds line_ empty and only moves the number on. A line that touches the end of the
        // piece may go on in the next, so it is gathered in line_.
        if (end < stop && line_.empty() && !overlong_ && len <= MAX_LINE) {
            // The whole line lies in this piece: read where it is, not copied.
            takeLine(std::string_view(p, len), false);
        } else {
            // line_ never passes MAX_LINE, so room cannot go below zero. With 8000 bytes held and
            // 500 more to come, 192 are kept and overlong_ records the loss of the rest.
            const size_t room = MAX_LINE - line_.size();
            line_.append(p, std::min(len, room));
            overlong_ = overlong_ || len > room;
        }
        p = end;
    }
}

void LogParser::finish() {
    if (!line_.empty() || overlong_) endLine();
}

void LogParser::takeLine(std::string_view line, bool overlong) {
    ++stats_.lines;
    if (overlong || !parseLine(line)) {
        ++stats_.notParsed;
        if (stats_.firstNotParsed == 0) stats_.firstNotParsed = lineNumber_;
    }
}

// At a line's end: a line gathered over pieces is read now; the line count moves on.
void LogParser::endLine() {
    if (!line_.empty() || overlong_) takeLine(line_, overlong_);
    ++lineNumber_;
    line_.clear();
    overlong_ = false;
}

bool LogParser::parseLine(std::string_view line) {
    fields_.clear();
    for (size_t start = 0;;) {
        size_t semi = line.find(';', start);
        fields_.push_back(line.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    uint64_t ts = 0, id1 = 0, id2 = 0, index = 0;
    // The tests run left to right: the IDs are cut only once the field is known to exist and to
    // hold ten characters. "0012300045" gives the IDs 123 and 45.
    if (fields_.size() < 2 || !unsignedField(fields_[0], 10, UINT32_MAX, ts) || fields_[1].size() != 10 ||
        !unsignedField(fields_[1].substr(0, 5), 5, 65535, id1) || !unsignedField(fields_[1].substr(5), 5, 65535, id2))
        return false;
    const size_t n = fields_.size() - 2;
    // With nothing after the IDs, n is 0 and dataLine accepts the line as a message without
    // values. An even line it refuses can still be a descriptor whose label holds ';'.
    if (n % 2 == 0 && dataLine(static_cast<uint32_t>(ts), static_cast<uint16_t>(id1), static_cast<uint16_t>(id2)))
        return true;
    // A descriptor always carries the time stamp 0.
    if (ts != 0 || n < 3 || !unsignedField(fields_[2], 3, 255, index)) return false;
    // The label runs from the fourth field to the one before the unit.
    const char* labelStart = fields_[3].data();
    const std::string_view& lastLabel = fields_[fields_.size() - 2];
    ParameterInfo p;
    p.id1 = static_cast<uint16_t>(id1);
    p.id2 = static_cast<uint16_t>(id2);
    p.index = static_cast<uint32_t>(index);
    // All fields point into one line, so the span from the first label field to the last takes in
    // the ';' between them: 0;0000100002;7;A;B;m gives the label "A;B" and the unit "m".
    p.label = std::string_view(labelStart, static_cast<size_t>(lastLabel.data() + lastLabel.size() - labelStart));
    p.unit = fields_.back();
    ++stats_.descriptors;
    sink_.parameter(p);
    return true;
}

bool LogParser::dataLine(uint32_t ts, uint16_t id1, uint16_t id2) {
    const size_t n = fields_.size() - 2;
    bool typed = n % 4 == 0, old = true;
    uint64_t idx = 0, type = 0, dec = 0;
    int64_t raw = 0;
    for (size_t i = 2; typed && i < fields_.size(); i += 4)
        typed = unsignedField(fields_[i], 3, 255, idx) && unsignedField(fields_[i + 1], 2, 15, type) &&
                unsignedField(fields_[i + 2], 1, 3, dec) && signedField(fields_[i + 3], raw) && rawFitsType(raw, type);
    bool oldIndexZero = false;
    for (size_t i = 2; old && i < fields_.size(); i += 2) {
        old = unsignedField(fields_[i], 3, 255, idx) && oldText(fields_[i + 1]);
        // In a typed group the third field is the decimals, which the old reading takes as the
        // second pair's index. A typed value with 0 decimals therefore shows up here as a value at
        // index 0.
        oldIndexZero = oldIndexZero || idx == 0;
    }
    if (!typed && !old) return false;
    bool& deviceOld = oldForm_[{id1, id2}];
    if (typed && old) {
        // Every typed line also reads as old-form pairs; an old reading with
        // a value at index 0 (the device's name, never a value) is typed.
        if (oldIndexZero) deviceOld = false;
    } else {
        deviceOld = old;
    }
    values_.clear();
    if (deviceOld) {
        // The results of the field readers can be ignored here and in the typed branch: the chosen
        // form is one whose checks have passed for the whole line.
        for (size_t i = 2; i < fields_.size(); i += 2) {
            unsignedField(fields_[i], 3, 255, idx);
            SampleValue v;
            v.index = static_cast<uint32_t>(idx);
            v.dataType = VALUE_TYPE_FROM_TEXT;
            v.text = fields_[i + 1];
            values_.push_back(v);
        }
    } else {
        for (size_t i = 2; i < fields_.size(); i += 4) {
            unsignedField(fields_[i], 3, 255, idx);
            unsignedField(fields_[i + 1], 2, 15, type);
            unsignedField(fields_[i + 2], 1, 3, dec);
            signedField(fields_[i + 3], raw);
            values_.push_back(typedSample(static_cast<uint32_t>(idx), static_cast<int32_t>(type),
                                          static_cast<int32_t>(dec), static_cast<int32_t>(raw)));
        }
    }
    DataMessage m;
    m.timestampMs = ts;
    m.id1 = id1;
    m.id2 = id2;
    m.values = values_;
    ++stats_.dataLines;
    stats_.samples += values_.size();
    sink_.data(m);
    return true;
}

LogReadResult readLogFile(const std::string& path, TelemetrySink& sink, LogStats& stats,
                          const LogReadProgress& progress) {
    std::unique_ptr<platform::File> file = platform::files().openRead(path);
    if (!file) return LogReadResult::NotOpened;
    SourceInfo info;
    const size_t slash = path.find_last_of(platform::PATH_SEPARATOR);
    info.name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    sink.beginSource(info);
    LogParser parser(sink);
    constexpr size_t CHUNK = 64 * 1024;
    std::unique_ptr<char[]> buf(new char[CHUNK]);
    LogReadResult result = LogReadResult::Read;
    uint64_t done = 0;
    for (;;) {
        long n = file->read(buf.get(), CHUNK);
        if (n < 0) {
            // An error ends the loop but not the source: the bytes already fed, with an unfinished
            // last line, are still handed on and endSource is called.
            result = LogReadResult::ReadError;
            break;
        }
        if (n == 0) break;
        parser.feed(buf.get(), static_cast<size_t>(n));
        done += static_cast<uint64_t>(n);
        if (progress && !progress(done)) {
            // Unlike the error path this one skips finish, so a line still being gathered reaches
            // neither the sink nor the stats.
            stats = parser.stats();
            return LogReadResult::Stopped;
        }
    }
    parser.finish();
    sink.endSource();
    stats = parser.stats();
    return result;
}

}  // namespace zor::flight
