/*
 * Turns values into pixel rows and picks round tick values for an axis. valueScale fixes the range
 * and rows that ValueScale::y then interpolates between, while niceTicks needs only the value
 * range.
 */
#include "app/plot_geometry.h"

#include <algorithm>
#include <cmath>

namespace zor::plotgeo {

int valueMargin(int height) { return std::clamp(height / 12, 2, 8); }

ValueScale valueScale(double min, double max, int frameTop, int height) {
    ValueScale s;
    s.min = min;
    // A flat range such as 5 to 5 becomes 5 to 6, giving y() a width to divide by.
    s.max = max > min ? max : min + 1;
    // Rows frameTop and frameTop + height - 1 are the frame; the rows between
    // are drawn on, and a margin of them stays free at each end.
    s.edgeTop = frameTop + 1;
    s.edgeBottom = std::max(s.edgeTop, static_cast<double>(frameTop + height - 2));
    const double m = valueMargin(height);
    s.top = s.edgeTop + m;
    s.bottom = std::max(s.top + 1, s.edgeBottom - m);
    return s;
}

// Rows count downwards, so max lands on top and min on bottom; values outside the range may enter
// the margin but stop at the edges.
double ValueScale::y(double v) const {
    const double f = (v - min) / (max - min);
    return std::clamp(bottom - f * (bottom - top), edgeTop, edgeBottom);
}

// For 0 to 10 with count 4, raw is 2.5 and mag 1, so the step is 5 and the ticks are 0, 5 and 10.
std::vector<double> niceTicks(double lo, double hi, int count) {
    std::vector<double> ticks;
    if (!(hi > lo) || count < 1 || !std::isfinite(lo) || !std::isfinite(hi)) return ticks;
    const double raw = (hi - lo) / count;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * mag >= raw) {
            step = m * mag;
            break;
        }
    // The tolerance keeps a last tick that rounding pushed just past hi.
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9 && ticks.size() < 100; t += step)
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
    return ticks;
}

}  // namespace zor::plotgeo
