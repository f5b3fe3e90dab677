// SPDX-License-Identifier: GPL-3.0-or-later
// A small JSON writer for the CLI's --json output: one document, keys in the
// order written, numbers as numbers. Bytes from the card are not always UTF-8:
// valid UTF-8 (zor::utf8SequenceLength) passes through, any other byte is
// written as the character of the same number (\u00NN), control characters
// are escaped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cliout {

std::string jsonQuote(std::string_view bytes);

class JsonWriter {
public:
    JsonWriter& beginObject() { return open('{'); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray() { return open('['); }
    JsonWriter& endArray() { return close(']'); }
    JsonWriter& key(std::string_view k);
    JsonWriter& value(std::string_view s);
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    JsonWriter& number(int64_t n);
    JsonWriter& boolean(bool b);

    // The document so far; complete once every begin has its end.
    const std::string& text() const { return out_; }

private:
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);
    void separate();

    std::string out_;
    std::vector<bool> first_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};

}  // namespace cliout
