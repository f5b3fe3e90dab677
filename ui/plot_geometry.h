// SPDX-License-Identifier: GPL-3.0-or-later
// Where the flight view's plots put things, in pixels, without any window
// system: the vertical scale of a strip (with room kept above the highest
// and below the lowest value, so that a value at either end of the range is
// never drawn on the frame), axis ticks and the time axis's labels. The Qt
// view draws with it; another front end can draw the same picture.
#pragma once
#include "flight/flight_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zor::plotgeo {

// The rows a strip's curve may use: values min..max map onto [top, bottom]
// (bottom > top). Rows between frame and these lines stay free.
struct ValueScale {
    double min = 0, max = 1;
    double top = 0, bottom = 1;   // the rows of max and of min
    double edgeTop = 0, edgeBottom = 1;  // the innermost rows inside the frame (outliers are drawn here)
    double y(double v) const;
};

// The scale for a curve rectangle whose frame lines are rows frameTop and
// frameTop + height - 1 (the rows inside the frame are drawn on).
ValueScale valueScale(double min, double max, int frameTop, int height);
// The free rows kept above and below the values in a curve of that height.
int valueMargin(int height);

// Tick positions for an axis from lo to hi with about `count` ticks: steps of
// 1, 2 or 5 times a power of ten.
std::vector<double> niceTicks(double lo, double hi, int count);

// Ticks for a time axis from t0 to t1 (ms) with about `count` ticks, at
// steps a clock reads well: 10, 20, 50, 100, 200, 500 ms; 1, 2, 5, 10, 15,
// 30 s; 1, 2, 5, 10, 15, 30 min; 1, 2, 3, 6, 12, 24 h. stepMs is the step.
std::vector<int64_t> timeTicks(int64_t t0, int64_t t1, int count, int64_t& stepMs);

// A parameter's overview: the whole flight in at most OVERVIEW_COLUMNS
// min/max columns of `span` ms each, from which a window coarser than the
// columns is drawn at the same cost however long the flight.
constexpr int OVERVIEW_COLUMNS = 1 << 16;
int64_t overviewSpan(int64_t flightEndMs);
std::vector<flight::Column> overview(const flight::FlightModel& model, size_t p, int64_t span);

}  // namespace zor::plotgeo
