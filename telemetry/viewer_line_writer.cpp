// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/viewer_line_writer.h"

#include "telemetry/text_append.h"

#include <string>

namespace zor {

size_t formatParameterLine(char* out, size_t size, const ParameterInfo& p) {
    // label and unit are views, not terminated texts.
    out[0] = '\0';
    // The ids are joined without a separator, so their fixed width keeps them apart: 12 and 345
    // become 0001200345.
    return appendFormatted(out, 0, size, "%09u;%05u%05u;%u;%.*s;%.*s", 0u, static_cast<unsigned>(p.id1),
                           static_cast<unsigned>(p.id2), static_cast<unsigned>(p.index),
                           static_cast<int>(p.label.size()), p.label.data(), static_cast<int>(p.unit.size()),
                           p.unit.data());
}

// Each append takes the length so far and returns the new one. Once the buffer is full the rest
// add nothing, so a long message is cut without any error.
size_t formatDataLine(char* out, size_t size, const DataMessage& m, bool oldForm) {
    // "%09u;%05u%05u", then per value ";index;text" (old form) or
    // ";index;type;decimals;raw".
    out[0] = '\0';
    // Nine digits is a minimum: 1234 becomes 000001234, but stamps from 1000000000 up take ten.
    size_t len = appendUnsigned(out, 0, size, m.timestampMs, 9);
    len = appendBytes(out, len, size, ";", 1);
    len = appendUnsigned(out, len, size, m.id1, 5);
    len = appendUnsigned(out, len, size, m.id2, 5);
    for (const SampleValue& v : m.values) {
        len = appendBytes(out, len, size, ";", 1);
        len = appendUnsigned(out, len, size, v.index);
        len = appendBytes(out, len, size, ";", 1);
        // A sample with neither a decoded value nor a text still leaves its index and an empty
        // field.
        if (oldForm) {
            // A decoded value's text, or the text a .log line gave.
            if (v.value.kind != ValueKind::None)
                len = appendValueText(out, len, size, v.value);
            else
                len = appendBytes(out, len, size, v.text.data(), v.text.size());
            continue;
        }
        len = appendUnsigned(out, len, size, static_cast<uint32_t>(v.dataType));
        len = appendBytes(out, len, size, ";", 1);
        len = appendUnsigned(out, len, size, static_cast<uint32_t>(v.decimals));
        len = appendBytes(out, len, size, ";", 1);
        // Only the raw value carries a sign. Index 2, type 1, decimals 1 and raw -125 give
        // ";2;1;1;-125", in the old form ";2;-12.5".
        len = appendSigned(out, len, size, v.rawValue);
    }
    return len;
}

void ViewerLineWriter::parameter(const ParameterInfo& p) {
    char line[VIEWER_LINE_SIZE];
    formatParameterLine(line, sizeof line, p);
    // The line lives on this stack frame, so a sender that keeps it must copy it.
    send_(line);
}

void ViewerLineWriter::data(const DataMessage& m) {
    char line[VIEWER_LINE_SIZE];
    // The flag is loaded once per message, so one line never mixes the two forms.
    formatDataLine(line, sizeof line, m, oldForm_.load() != 0);
    send_(line);
}

}  // namespace zor
