// SPDX-License-Identifier: GPL-3.0-or-later
// A telemetry sink that keeps what it is told, as text, for tests.
#pragma once
#include "telemetry/telemetry_sink.h"

#include <string>
#include <vector>

struct RecordingSink : zor::TelemetrySink {
    void beginSource(const zor::SourceInfo& s) override { events.push_back("begin " + std::string(s.name)); }
    void parameter(const zor::ParameterInfo& p) override {
        events.push_back("parameter " + std::to_string(p.id1) + ":" + std::to_string(p.id2) + " " +
                         std::to_string(p.index) + " " + std::string(p.label) + " [" + std::string(p.unit) + "]");
    }
    void data(const zor::DataMessage& m) override {
        std::string e = "data " + std::to_string(m.timestampMs) + " " + std::to_string(m.id1) + ":" +
                        std::to_string(m.id2);
        for (const auto& v : m.values) {
            // The value's text as the old value form shows it (a .log line's own text when it has no typed value).
            char text[64] = "";
            if (v.value.kind != zor::ValueKind::None) zor::appendValueText(text, 0, sizeof text, v.value);
            e += " " + std::to_string(v.index) + "=" + std::to_string(v.dataType) + "/" +
                 std::to_string(v.decimals) + "/" + std::to_string(v.rawValue) + "/" +
                 (v.value.kind != zor::ValueKind::None ? std::string(text) : std::string(v.text));
        }
        events.push_back(e);
    }
    void endSource() override { events.push_back("end"); }

    std::vector<std::string> events;
};
