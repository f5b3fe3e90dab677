// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/cli/output/json_writer.h"

#include "telemetry/text_bytes.h"

#include <cstdio>

namespace cliout {

// Builds JSON by appending to one string, where a key, a value or an opening bracket first passes
// through separate(), which decides on the comma. Callers keep the grammar: each key in an object
// is followed by one value or container, and each begin is matched by its end.
std::string jsonQuote(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char t[8];
            snprintf(t, sizeof t, "\\u%04x", c);
            out += t;
        } else if (c >= 0x80) {
            size_t n = zor::utf8SequenceLength(s, i);
            if (n) {
                out.append(s.substr(i, n));
                i += n;
                continue;
            }
            char t[8];
            snprintf(t, sizeof t, "\\u%04x", c);
            out += t;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

// In {"a":1,"b":2} the key a finds the object empty, 1 follows its key, and b is the first to get
// a comma.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::open(char bracket) {
    separate();
    out_ += bracket;
    first_.push_back(true);
    return *this;
}

// The enclosing container was marked as non-empty when this one was opened, so the next sibling
// gets its comma. There must be an open container to pop.
JsonWriter& JsonWriter::close(char bracket) {
    out_ += bracket;
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
    separate();
    out_ += jsonQuote(k);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
    separate();
    out_ += jsonQuote(s);
    return *this;
}

JsonWriter& JsonWriter::number(int64_t n) {
    separate();
    out_ += std::to_string(n);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool b) {
    separate();
    out_ += b ? "true" : "false";
    return *this;
}

}  // namespace cliout
