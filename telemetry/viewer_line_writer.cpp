// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/viewer_line_writer.h"

#include "telemetry/text_append.h"

#include <string>

namespace zor {

size_t formatParameterLine(char* out, size_t size, const ParameterInfo& p) {
    // label and unit are views, not terminated texts.
    out[0] = '\0';
    return appendFormatted(out, 0, size, "%09u;%05u%05u;%u;%.*s;%.*s", 0u, static_cast<unsigned>(p.id1),
                           static_cast<unsigned>(p.id2), static_cast<unsigned>(p.index),
                           static_cast<int>(p.label.size()), p.label.data(), static_cast<int>(p.unit.size()),
                           p.unit.data());
}

size_t formatDataLine(char* out, size_t size, const DataMessage& m, bool oldForm) {
    out[0] = '\0';
    size_t len = appendFormatted(out, 0, size, "%09u;%05u%05u", m.timestampMs, static_cast<unsigned>(m.id1),
                                 static_cast<unsigned>(m.id2));
    for (const SampleValue& v : m.values) {
        if (oldForm) {
            len = appendFormatted(out, len, size, ";%u;", static_cast<unsigned>(v.index));
            // A decoded value's text, or the text a .log line gave.
            if (v.value.kind != ValueKind::None)
                len = appendValueText(out, len, size, v.value);
            else
                len = appendFormatted(out, len, size, "%.*s", static_cast<int>(v.text.size()), v.text.data());
        } else
            len = appendFormatted(out, len, size, ";%u;%u;%u;%ld", static_cast<unsigned>(v.index),
                                  static_cast<unsigned>(v.dataType), static_cast<unsigned>(v.decimals),
                                  static_cast<long>(v.rawValue));
    }
    return len;
}

void ViewerLineWriter::parameter(const ParameterInfo& p) {
    char line[VIEWER_LINE_SIZE];
    formatParameterLine(line, sizeof line, p);
    send_(line);
}

void ViewerLineWriter::data(const DataMessage& m) {
    char line[VIEWER_LINE_SIZE];
    formatDataLine(line, sizeof line, m, oldForm_.load() != 0);
    send_(line);
}

}  // namespace zor
