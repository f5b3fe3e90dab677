// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flightdraw/summary_rows.h"

#include <cstdio>

namespace zor::flightdraw {

// Turns a flight summary into display text: one line of totals, and table rows made by walking the
// model's devices and using each parameter's index in both the model and the summary.
std::string summaryLine(const flight::Summary& s) {
    char d[48];
    snprintf(d, sizeof d, "%.1f", static_cast<double>(s.durationMs) / 1000);
    return std::string("Duration ") + d + " s   Samples " + std::to_string(s.samples) + "   Track points " +
           std::to_string(s.trackPoints);
}

std::vector<SummaryRow> summaryRows(const flight::FlightModel& model, const flight::Summary& s) {
    std::vector<SummaryRow> rows;
    const auto& params = model.parameters();
    for (const flight::ModelDevice& d : model.devices())
        for (size_t p : d.parameters) {
            // An index past the summary's end is skipped like a parameter without values, so a
            // summary shorter than the parameter list is never read out of bounds.
            if (p >= s.parameters.size() || s.parameters[p].count == 0) continue;
            const flight::ParameterSummary& ps = s.parameters[p];
            rows.push_back({p, d.name, params[p].title, ps.minText, ps.maxText, ps.lastText});
        }
    return rows;
}

}  // namespace zor::flightdraw
