// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flightdraw/track_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zor::flightdraw {
namespace {

// Fits a GPS track into a pixel area and paints it through a Painter. modelChanged() measures the
// track's extent and its altitude and speed ranges; toScreen() works out scale and centre from
// that extent and the current size at each call, so a resize needs no new measuring. Drawing,
// picking and the cursor's mark share toScreen() and therefore agree on where a point lies. When
// the track changes, modelChanged() has to run before the next drawing, or points are placed and
// coloured by the old ranges.
const Colour TRACK{0x1f, 0x77, 0xb4};
const Colour START{0x2c, 0xa0, 0x2c};
const Colour END{0xd6, 0x27, 0x28};
const Colour CURSOR{0xff, 0xd7, 0x00};
const Colour BLACK{0, 0, 0};
constexpr int BOTTOM_ROW = 18;  // under the map: scale bar and legend

}  // namespace

// %g drops trailing zeros, so 500 gives "500 m" and 1500 gives "1.5 km".
std::string metresText(double m) {
    char b[48];
    if (m >= 1000)
        snprintf(b, sizeof b, "%g km", m / 1000);
    else
        snprintf(b, sizeof b, "%g m", m);
    return b;
}

void TrackScene::setModel(const flight::FlightModel* model) {
    // Only the pointer is kept, so the model has to outlive its use here; nullptr is allowed and
    // leaves the scene without a track.
    model_ = model;
    modelChanged();
}

void TrackScene::modelChanged() {
    // Reset before the early return, so that no range of an earlier track survives when the new
    // one is empty.
    extent_ = Extent{};
    haveEle_ = haveSpeed_ = false;
    if (!model_ || model_->track().empty()) return;
    const auto& track = model_->track();
    // Starts from the first point, not from zero, so the origin is not drawn into the extent of a
    // track that lies away from it.
    extent_ = {false, track.front().east, track.front().north, track.front().east, track.front().north};
    for (const flight::EnPoint& q : track) {
        extent_.east0 = std::min(extent_.east0, q.east), extent_.east1 = std::max(extent_.east1, q.east);
        extent_.north0 = std::min(extent_.north0, q.north), extent_.north1 = std::max(extent_.north1, q.north);
        // The first finite speed sets both ends of the range; a NaN or infinite one would spoil
        // the colour scale for the whole track.
        if (q.hasSpeed && std::isfinite(q.speed)) {
            if (!haveSpeed_) speed0_ = speed1_ = q.speed, haveSpeed_ = true;
            speed0_ = std::min(speed0_, q.speed), speed1_ = std::max(speed1_, q.speed);
        }
        // This leaves the loop body for points without a usable altitude, so work meant for every
        // point belongs above it.
        if (!q.hasEle || !std::isfinite(q.ele)) continue;
        if (!haveEle_) ele0_ = ele1_ = q.ele, haveEle_ = true;
        ele0_ = std::min(ele0_, q.ele), ele1_ = std::max(ele1_, q.ele);
    }
}

void TrackScene::setSize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
}

RectF TrackScene::drawArea() const {
    // At 200 by 200 pixels this gives 172 by 154. In a very small window the sides can turn
    // negative; metresPerPixel() divides by at least 1 for that reason.
    return {double(MARGIN), double(MARGIN), double(width_ - 2 * MARGIN), double(height_ - 2 * MARGIN - BOTTOM_ROW)};
}

double TrackScene::metresPerPixel() const {
    const RectF a = drawArea();
    const double w = std::max(extent_.east1 - extent_.east0, MIN_EXTENT_M);
    const double h = std::max(extent_.north1 - extent_.north0, MIN_EXTENT_M);
    // The larger ratio wins, so the track fits both ways: 344 m by 154 m in 172 by 154 pixels
    // needs 2 and 1 m per pixel, and 2 is used.
    return std::max(w / std::max(1.0, a.w), h / std::max(1.0, a.h));
}

PointF TrackScene::toScreen(double east, double north) const {
    const RectF a = drawArea();
    const double mpp = metresPerPixel();
    const double ce = (extent_.east0 + extent_.east1) / 2, cn = (extent_.north0 + extent_.north1) / 2;
    // The extent's centre lands on the area's centre. North is subtracted because y grows
    // downwards on the screen.
    return {a.x + a.w / 2 + (east - ce) / mpp, a.y + a.h / 2 - (north - cn) / mpp};
}

double TrackScene::scaleBarMetres() const {
    // With 2 m per pixel and an area 172 pixels wide, want is 86 and mag is 10; 20 and 50 both
    // fit, and the later, larger one stays, so the bar stands for 50 m.
    const double want = metresPerPixel() * drawArea().w / 4;
    const double mag = std::pow(10.0, std::floor(std::log10(want)));
    double best = mag;
    for (double m : {2.0, 5.0})
        if (m * mag <= want) best = m * mag;
    return best;
}

std::optional<int64_t> TrackScene::timeNear(PointF q) const {
    if (!model_) return std::nullopt;
    std::optional<int64_t> best;
    // Distances are compared squared, which saves a root per point.
    double bestD = PICK_PIXELS * PICK_PIXELS;
    for (const flight::EnPoint& p : model_->track()) {
        const PointF s = toScreen(p.east, p.north);
        const double d = (s.x - q.x) * (s.x - q.x) + (s.y - q.y) * (s.y - q.y);
        // The second condition lets a point at exactly PICK_PIXELS count while nothing is found
        // yet. After that only a strictly nearer point replaces it, so of equally near ones the
        // earliest in the track wins.
        if (d < bestD || (!best && d <= bestD)) bestD = d, best = p.timeMs;
    }
    return best;
}

namespace {

// Blue (f = 0, low) through green to red (f = 1, high).
Colour scaleColour(double f) {
    auto mix = [](uint8_t a, uint8_t b, double t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
    const Colour lo{0x1f, 0x4e, 0xd0}, mid{0x2c, 0xa0, 0x2c}, hi{0xd6, 0x27, 0x28};
    // Each half of the scale is stretched to 0..1 between two colours: f = 0.25 lies midway from
    // lo to mid, which gives 38, 119, 126.
    if (f < 0.5) return {mix(lo.r, mid.r, f * 2), mix(lo.g, mid.g, f * 2), mix(lo.b, mid.b, f * 2)};
    return {mix(mid.r, hi.r, f * 2 - 1), mix(mid.g, hi.g, f * 2 - 1), mix(mid.b, hi.b, f * 2 - 1)};
}

double fraction(double v, bool have, double lo, double hi) {
    // Without a range, with all values equal or with a value that is not finite, the middle of the
    // scale is used; testing hi > lo also keeps the division from being by zero.
    return have && hi > lo && std::isfinite(v) ? std::clamp((v - lo) / (hi - lo), 0.0, 1.0) : 0.5;
}

}  // namespace

Colour TrackScene::altitudeColour(double ele) const { return scaleColour(fraction(ele, haveEle_, ele0_, ele1_)); }

Colour TrackScene::speedColour(double speed) const {
    return scaleColour(fraction(speed, haveSpeed_, speed0_, speed1_));
}

void TrackScene::drawTrack(Painter& g, const Theme& theme) const {
    g.fillRect({0, 0, double(width_), double(height_)}, theme.base);
    if (!model_ || model_->track().empty()) {
        g.text({0, 0, double(width_), double(height_)}, ALIGN_CENTER, NO_TRACK, theme.placeholder);
        return;
    }
    // The path, one polyline per segment; points that land on the pixel of
    // the point before are left out, so tens of thousands cost little.
    const Pen pen{TRACK, 1.5, LineStyle::Solid, true};
    // When no point carries the chosen quantity, the track falls back to the plain line.
    const bool byAltitude = colouring_ == TrackColouring::Altitude && haveEle_;
    const bool bySpeed = colouring_ == TrackColouring::Speed && haveSpeed_;
    const bool coloured = byAltitude || bySpeed;
    std::vector<PointF> line;
    std::vector<Colour> colours;
    auto flush = [&] {
        if (line.size() > 1) {
            if (!coloured) {
                g.polyline(line.data(), line.size(), pen);
            } else {
                // Each piece takes the colour of the point it ends at, so colours has to stay in
                // step with line.
                for (size_t i = 1; i < line.size(); ++i) g.line(line[i - 1], line[i], Pen{colours[i], 2, LineStyle::Solid, true});
            }
        }
        line.clear();
        colours.clear();
    };
    uint32_t segment = model_->track().front().segment;
    for (const flight::EnPoint& q : model_->track()) {
        // The old segment is drawn before the new one's first point is added, so no line bridges
        // the gap between them.
        if (q.segment != segment) flush(), segment = q.segment;
        const PointF s = toScreen(q.east, q.north);
        // Measured from the last point kept, not the last one seen, so slow movement adds up until
        // it reaches a pixel and is drawn.
        if (line.empty() || std::fabs(s.x - line.back().x) >= 1 || std::fabs(s.y - line.back().y) >= 1) {
            line.push_back(s);
            colours.push_back(byAltitude ? (q.hasEle ? altitudeColour(q.ele) : TRACK)
                              : bySpeed  ? (q.hasSpeed ? speedColour(q.speed) : TRACK)
                                         : TRACK);
        }
    }
    flush();

    // The colour also picks the shape: END gives a square, any other a circle.
    auto mark = [&](const std::optional<flight::EnPoint>& q, Colour colour) {
        if (!q) return;
        const PointF s = toScreen(q->east, q->north);
        const RectF box{s.x - MARK_RADIUS, s.y - MARK_RADIUS, 2.0 * MARK_RADIUS, 2.0 * MARK_RADIUS};
        if (colour == END) {
            g.fillRect(box, colour);
            g.rectOutline(box, Pen{BLACK, 1, LineStyle::Solid, true});
        } else {
            g.ellipse(box, Pen{BLACK, 1, LineStyle::Solid, true}, colour);
        }
    };
    mark(model_->trackStart(), START);
    // Drawn after the start, so the end's mark lies on top where a flight lands at its starting
    // point.
    mark(model_->trackEnd(), END);

    // Scale bar, bottom left.
    const double metres = scaleBarMetres();
    const double px = metres / metresPerPixel();
    const PointF a{double(MARGIN), double(height_ - MARGIN)}, b{MARGIN + px, double(height_ - MARGIN)};
    const Pen bar{theme.text, 2};
    g.line(a, b, bar);
    g.line(a, {a.x, a.y - 5}, bar);
    g.line(b, {b.x, b.y - 5}, bar);
    const std::string scaleText = metresText(metres);
    const double lh = g.lineHeight();
    g.text({b.x + 6, b.y - lh + 2, g.textWidth(scaleText) + 2, lh}, ALIGN_LEFT | ALIGN_BOTTOM, scaleText, theme.text);

    // The legend, bottom right: what the marks are.
    struct Entry {
        const char* text;
        Colour colour;
        bool square;
    };
    const Entry entries[] = {{"start", START, false}, {"end", END, true}, {"cursor", CURSOR, false}};
    double legendWidth = 0;
    // The 13 is the 3 pixels between mark and text plus the 10 between entries, as the loop below
    // steps; the two have to change together.
    for (const Entry& e : entries) legendWidth += g.textWidth(e.text) + 2 * MARK_RADIUS + 13;
    // Left out where it would run into the scale bar's text (a narrow map).
    const bool legend = width_ - MARGIN - legendWidth > b.x + 6 + g.textWidth(scaleText) + 10;
    double x = width_ - MARGIN;
    // Runs from the last entry to the first because x moves left from the right margin. Testing i
    // before decreasing it ends the unsigned count at zero.
    for (size_t i = std::size(entries); legend && i-- > 0;) {
        const double w = g.textWidth(entries[i].text);
        x -= w;
        g.text({x, b.y - lh + 2, w + 2, lh}, ALIGN_LEFT | ALIGN_BOTTOM, entries[i].text, theme.text);
        x -= 2 * MARK_RADIUS + 3;
        const RectF box{x, b.y - lh / 2 - MARK_RADIUS + 1, 2.0 * MARK_RADIUS, 2.0 * MARK_RADIUS};
        if (entries[i].square) {
            g.fillRect(box, entries[i].colour);
            g.rectOutline(box, Pen{BLACK});
        } else {
            g.ellipse(box, Pen{BLACK, 1, LineStyle::Solid, true}, entries[i].colour);
        }
        x -= 10;
    }

    // North: an arrow in the top right corner.
    const double nx = width_ - MARGIN - 6, ny = MARGIN + 4;
    const Pen arrow{theme.text, 1.5, LineStyle::Solid, true};
    g.line({nx, ny + 22}, {nx, ny + 2}, arrow);
    g.line({nx, ny + 2}, {nx - 4, ny + 9}, arrow);
    g.line({nx, ny + 2}, {nx + 4, ny + 9}, arrow);
    g.text({nx - 10, ny + 22, 20, lh}, ALIGN_HCENTER | ALIGN_TOP, "N", theme.text);
}

void TrackScene::drawCursor(Painter& g, int64_t t) const {
    if (!model_) return;
    // At a time for which the model gives no position, no mark is drawn.
    if (const auto q = model_->trackPointAt(t)) {
        const PointF s = toScreen(q->east, q->north);
        g.ellipse({s.x - MARK_RADIUS, s.y - MARK_RADIUS, 2.0 * MARK_RADIUS, 2.0 * MARK_RADIUS},
                  Pen{BLACK, 1, LineStyle::Solid, true}, CURSOR);
    }
}

}  // namespace zor::flightdraw
