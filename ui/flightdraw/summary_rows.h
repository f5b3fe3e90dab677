// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's summary as text, without a window system: the line
// with the flight's duration, samples and track points, and a row per
// parameter that has values (its device, its name and unit, lowest, highest
// and last value as decoded), in the parameter list's order.
#pragma once
#include "flight/flight_model.h"

#include <string>
#include <vector>

namespace zor::flightdraw {

struct SummaryRow {
    size_t parameter = 0;
    std::string device, name, min, max, last;
};

// "Duration 59.9 s   Samples 3000   Track points 600"
std::string summaryLine(const flight::Summary& s);
std::vector<SummaryRow> summaryRows(const flight::FlightModel& model, const flight::Summary& s);

}  // namespace zor::flightdraw
