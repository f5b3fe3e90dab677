// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/plot_geometry.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace zor::plotgeo {

// Works out plot layout as plain numbers, without keeping state between calls. valueScale turns a
// strip's height into a ValueScale, with valueMargin giving the free rows (height 60 gives 5), and
// y() then maps values to rows. The two tick functions choose a round step first and then walk it
// from the first multiple inside the axis. overviewSpan gives the column width that overview
// expects for the same flight.
int valueMargin(int height) { return std::clamp(height / 12, 2, 8); }

ValueScale valueScale(double min, double max, int frameTop, int height) {
    ValueScale s;
    s.min = min;
    // A flat range gets a height of 1 for y() to divide by: 5..5 becomes 5..6.
    s.max = max > min ? max : min + 1;
    // Rows frameTop and frameTop + height - 1 are the frame; the rows between
    // are drawn on, and a margin of them stays free at each end.
    s.edgeTop = frameTop + 1;
    // The clamp in y() needs edgeTop <= edgeBottom, which a height below 3 would break.
    s.edgeBottom = std::max(s.edgeTop, static_cast<double>(frameTop + height - 2));
    const double m = valueMargin(height);
    s.top = s.edgeTop + m;
    // With frameTop 0 and height 60 the edges are 1 and 58, so the values span rows 6 to 53. In a
    // very low strip the margins would cross, hence the minimum of one row.
    s.bottom = std::max(s.top + 1, s.edgeBottom - m);
    return s;
}

double ValueScale::y(double v) const {
    const double f = (v - min) / (max - min);
    // Rows grow downwards, so the fraction is subtracted. On rows 6 to 53 with a range of 0..10, 5
    // lands on 29.5, while 20 would land on -41 and is held at edgeTop.
    return std::clamp(bottom - f * (bottom - top), edgeTop, edgeBottom);
}

std::vector<double> niceTicks(double lo, double hi, int count) {
    std::vector<double> ticks;
    // Written as !(hi > lo) so that a NaN bound is refused too.
    if (!(hi > lo) || count < 1 || !std::isfinite(lo) || !std::isfinite(hi)) return ticks;
    const double raw = (hi - lo) / count;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    // Takes the first step not below raw: 0..10 with count 4 gives raw 2.5 and step 5, so ticks at
    // 0, 5 and 10.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * mag >= raw) {
            step = m * mag;
            break;
        }
    // Far from zero a step can be too small to move a double on: the ticks stop there.
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9 && ticks.size() < 100; t += step) {
        if (!ticks.empty() && t <= ticks.back()) break;
        // Adding steps up can leave a tiny remainder where zero is meant; it is stored as exactly
        // 0.
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
    }
    return ticks;
}

std::vector<int64_t> timeTicks(int64_t t0, int64_t t1, int count, int64_t& stepMs) {
    static const int64_t STEPS[] = {10,     20,     50,      100,     200,     500,      1000,     2000,    5000,
                                    10000,  15000,  30000,   60000,   120000,  300000,   600000,   900000,  1800000,
                                    3600000, 7200000, 10800000, 21600000, 43200000, 86400000};
    std::vector<int64_t> ticks;
    stepMs = STEPS[std::size(STEPS) - 1];
    if (t1 <= t0 || count < 1) return ticks;
    const double raw = static_cast<double>(t1 - t0) / count;
    // One minute with count 5 gives raw 12000, so the step becomes 15000.
    for (int64_t s : STEPS)
        if (static_cast<double>(s) >= raw) {
            stepMs = s;
            break;
        }
    // A flight longer than many days keeps whole days.
    if (static_cast<double>(stepMs) < raw) stepMs = static_cast<int64_t>(std::ceil(raw / 86400000.0)) * 86400000;
    // Integer division truncates towards zero, so each sign needs its own way of rounding up: with
    // a step of 1000, 1500 starts at 2000 and -1500 at -1000.
    const int64_t first = t0 >= 0 ? (t0 + stepMs - 1) / stepMs * stepMs : -((-t0) / stepMs * stepMs);
    for (int64_t t = first; t <= t1 && ticks.size() < 200; t += stepMs) ticks.push_back(t);
    return ticks;
}

int64_t overviewSpan(int64_t flightEndMs) {
    // The end itself is a sample time, so the flight covers one millisecond more: an end of 65535
    // still fits a span of 1, 65536 needs 2.
    const int64_t end = flightEndMs + 1;
    return std::max<int64_t>(1, (end + OVERVIEW_COLUMNS - 1) / OVERVIEW_COLUMNS);
}

std::vector<flight::Column> overview(const flight::FlightModel& model, size_t p, int64_t span) {
    // Rounded up so that the last, partly filled column is kept; n * span may therefore reach past
    // the end of the flight.
    const int n = static_cast<int>((model.endMs() + 1 + span - 1) / span);
    return model.decimate(p, 0, n * span, n);
}

}  // namespace zor::plotgeo
