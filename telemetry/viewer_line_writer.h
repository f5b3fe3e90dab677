// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's log lines: the one place where their text is made. A
// parameter becomes a descriptor line, a data message a data line in one of
// two value forms:
//     descriptor  000000000;<id1 5 digits><id2 5 digits>;<index>;<label>;<unit>
//     data        <time 9 digits>;<id1><id2> then per value
//                 typed  ;<index>;<type>;<decimals>;<raw value>
//                 old    ;<index>;<value text> (made from the typed value)
// The writer hands each finished line to a line sender (the viewer link).
#pragma once
#include "telemetry/telemetry_sink.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zor {

constexpr size_t VIEWER_LINE_SIZE = 1032;  // a line is cut to 1031 characters

// Writes the line into out (size bytes, at least 1) and returns its length.
size_t formatParameterLine(char* out, size_t size, const ParameterInfo& p);
size_t formatDataLine(char* out, size_t size, const DataMessage& m, bool oldForm);

class ViewerLineWriter : public TelemetrySink {
public:
    using LineSender = std::function<void(const char* line)>;
    // oldForm is read for each data message, so a change of the "Old
    // parameters" flag takes effect at the next message.
    ViewerLineWriter(LineSender send, const std::atomic<uint32_t>& oldForm)
        : send_(std::move(send)), oldForm_(oldForm) {}

    void parameter(const ParameterInfo& p) override;
    void data(const DataMessage& m) override;

private:
    LineSender send_;
    const std::atomic<uint32_t>& oldForm_;
};

}  // namespace zor
