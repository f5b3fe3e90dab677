// SPDX-License-Identifier: GPL-3.0-or-later
// Hands everything it is told to several sinks, in the order they were added
// (the viewer and a file export at once, for example).
#pragma once
#include "telemetry/telemetry_sink.h"

#include <vector>

namespace zor {

class FanOutSink : public TelemetrySink {
public:
    void add(TelemetrySink& sink) { sinks_.push_back(&sink); }

    void beginSource(const SourceInfo& s) override {
        for (TelemetrySink* k : sinks_) k->beginSource(s);
    }
    void parameter(const ParameterInfo& p) override {
        for (TelemetrySink* k : sinks_) k->parameter(p);
    }
    void data(const DataMessage& m) override {
        for (TelemetrySink* k : sinks_) k->data(m);
    }
    void endSource() override {
        for (TelemetrySink* k : sinks_) k->endSource();
    }

private:
    std::vector<TelemetrySink*> sinks_;
};

}  // namespace zor
