// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flightdraw/plot_scene.h"

#include "ui/flight_view_text.h"
#include "ui/plot_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace zor::flightdraw {
namespace {

// Turns a flight model into stacked strips of curves over one shared time axis and draws them
// through a Painter. The state is the time window, the cursor, the scroll position, the ticked
// parameters, the overlays and the value zooms. The layout is not stored: groups() sorts the
// ticked parameters into strips, strips() gives these their rectangles and colours, and draw() and
// the mouse queries both start from there. Ranges and pixel columns are cached per parameter and
// filled on demand, even by const methods. The cache does not notice new data, so modelChanged()
// must follow a change in the model.
const Colour CURVE_COLOURS[] = {{0x1f, 0x77, 0xb4}, {0xd6, 0x27, 0x28}, {0x2c, 0xa0, 0x2c}, {0x94, 0x67, 0xbd},
                                {0xff, 0x7f, 0x0e}, {0x8c, 0x56, 0x4b}, {0xe3, 0x77, 0xc2}, {0x17, 0xbe, 0xcf},
                                {0x7f, 0x7f, 0x7f}, {0xbc, 0xbd, 0x22}};
const Colour CURSOR_LINE{0x40, 0x40, 0x40};
const char* const NO_VALUE = "\xe2\x80\x93";  // "–"

std::string axisNumber(double v, double step) {
    // Decimals enough to tell the ticks apart (0 to 6); a step of 0 or one
    // that is no number gets 6, never the conversion of an infinity.
    const double wanted = step > 0 && std::isfinite(step) ? std::ceil(-std::log10(step)) : 6.0;
    // A step of 0.02 gives ceil(1.7) = 2 decimals; a step of 20 gives -1, which the clamp raises
    // to 0.
    const int decimals = static_cast<int>(std::clamp(wanted, 0.0, 6.0));
    char b[64];
    snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

RectF intersect(const RectF& a, const RectF& b) {
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
    // Boxes that do not meet give a width or height of 0, never a negative one.
    return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

}  // namespace

// The palette has ten entries and repeats: index 10 gets the colour of index 0 again.
Colour curveColour(size_t strip) { return CURVE_COLOURS[strip % std::size(CURVE_COLOURS)]; }

// Keeps the pointer without taking ownership, so the model must stay alive until another one or
// null is set. Parameters, overlays and zooms are indices into the old model's list and mean
// nothing in the new one, hence they are all cleared.
void PlotScene::setModel(const flight::FlightModel* model) {
    model_ = model;
    params_.clear();
    cursor_.reset();
    valueZoom_.clear();
    overlays_.clear();
    scroll_ = 0;
    modelChanged();
    showWholeFlight();
}

// Drops every cached range, overview and column, since their keys hold the window, width and span
// but not the data. Ranges or overviews computed in advance must therefore be preset after this
// call. A window that shows the whole flight follows the new end; a zoomed one stays where it is.
void PlotScene::modelChanged() {
    cache_.assign(model_ ? model_->parameters().size() : 0, Cache{});
    if (wholeFlight_) showWholeFlight();
}

// Unknown indices are removed here, which lets the layout code index the model's parameters
// without a check. Without a model nothing is known, and the list ends up empty.
void PlotScene::setParameters(std::vector<size_t> parameters) {
    params_ = std::move(parameters);
    const size_t known = model_ ? model_->parameters().size() : 0;
    params_.erase(std::remove_if(params_.begin(), params_.end(), [known](size_t p) { return p >= known; }), params_.end());
    // Fewer strips make the content shorter, so the old scroll position may lie past the new end;
    // setting it again clamps it.
    setScroll(scroll_);
}

void PlotScene::presetRanges(const std::vector<flight::AxisRange>& ranges) {
    for (size_t p = 0; p < ranges.size(); ++p) cacheOf(p).range = ranges[p];
}

// The columns are used only while span equals what plotgeo::overviewSpan() gives for the model's
// end; otherwise columnsOf() builds the overview afresh.
void PlotScene::presetOverview(size_t p, std::vector<flight::Column> columns, int64_t span) {
    Cache& c = cacheOf(p);
    c.overview = std::move(columns);
    c.overviewSpan = span;
}

std::string PlotScene::emptyText() const {
    if (!emptyText_.empty()) return emptyText_;
    return model_ && model_->summary().dataMessages > 0 ? "Tick a parameter to plot it." : "No data.";
}

void PlotScene::setSize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    setScroll(scroll_);
}

// The lower bound keeps a window possible with no model or a very short flight. MIN_FLIGHT_MS must
// not be below MIN_SPAN_MS, or the clamp in setWindow() would get its bounds in the wrong order.
int64_t PlotScene::flightEnd() const { return std::max<int64_t>(model_ ? model_->endMs() : 0, MIN_FLIGHT_MS); }

void PlotScene::setWindow(int64_t t0, int64_t t1) {
    const int64_t end = flightEnd();
    // The span is settled first and the start then moved to suit, so a window pushed past an end
    // keeps its length. In a flight of 60000 ms, a request for 50000..70000 keeps its span of
    // 20000 and becomes 40000..60000.
    const int64_t span = std::clamp<int64_t>(t1 - t0, MIN_SPAN_MS, end);
    t0_ = std::clamp<int64_t>(t0, 0, end - span);
    t1_ = t0_ + span;
    wholeFlight_ = false;
}

void PlotScene::showWholeFlight() {
    setWindow(0, flightEnd());
    // Must come after setWindow(), which clears the flag.
    wholeFlight_ = true;
}

// Scales the distance from aroundMs to each edge, so that time keeps its place on the screen:
// 0..1000 around 250 with factor 0.5 becomes 125..625, with 250 still a quarter of the way in. A
// factor above 1 widens the window. At the flight's ends setWindow() may shift the result.
void PlotScene::zoom(double factor, int64_t aroundMs) {
    const double f = std::clamp(factor, 0.01, 100.0);
    const double a = static_cast<double>(aroundMs);
    setWindow(static_cast<int64_t>(std::llround(a - (a - static_cast<double>(t0_)) * f)),
              static_cast<int64_t>(std::llround(a + (static_cast<double>(t1_) - a) * f)));
}

void PlotScene::pan(int64_t deltaMs) { setWindow(t0_ + deltaMs, t1_ + deltaMs); }

// Zooms around the cursor if it is in the window, else around the middle. Out uses the reciprocal
// of the factor for in, so the two undo each other apart from rounding and the limits.
void PlotScene::zoomStep(bool in) {
    const int64_t middle = cursor_ && *cursor_ >= t0_ && *cursor_ < t1_ ? *cursor_ : t0_ + (t1_ - t0_) / 2;
    zoom(in ? WHEEL_STEP : 1 / WHEEL_STEP, middle);
}

void PlotScene::panStep(int sign) { pan(sign * std::max<int64_t>(1, (t1_ - t0_) / 10)); }

void PlotScene::cursorStep(int sign) {
    const int64_t span = t1_ - t0_;
    const int64_t middle = cursor_ && *cursor_ >= t0_ && *cursor_ < t1_ ? *cursor_ : t0_ + span / 2;
    // The time one pixel covers: 60000 ms over 600 pixels gives 100 ms. Zoomed in further than 1
    // ms per pixel the division gives 0, and the minimum of 1 keeps the cursor moving.
    const int64_t pixel = std::max<int64_t>(1, span / std::max(1, plotArea().w));
    // An existing cursor steps from where it stands, even outside the window; the middle serves
    // only when there is none.
    setCursorTime(std::clamp<int64_t>((cursor_ ? *cursor_ : middle) + sign * pixel, 0, flightEnd()));
}

void PlotScene::wheelZoom(int notches, double x) {
    // The power makes n notches equal n single steps, and a negative count the inverse. The time
    // under x is the one held in place.
    if (notches != 0) zoom(std::pow(WHEEL_STEP, notches), timeAtX(x));
}

// Returns whether the cursor changed. The time is not checked against the flight or the window;
// the drawing code tests it before use.
bool PlotScene::setCursorTime(std::optional<int64_t> t) {
    if (t == cursor_) return false;
    cursor_ = t;
    return true;
}

Rect PlotScene::plotArea() const {
    // The width and height are at least 1 even in a tiny view, since timeAtX() and the strip
    // layout divide by the width.
    return {LEFT_MARGIN, TOP_MARGIN, std::max(1, width_ - LEFT_MARGIN - rightMargin()),
            std::max(1, height_ - TOP_MARGIN - AXIS_HEIGHT)};
}

// A guest has at most one entry, because overlay() separates it from its old host before adding
// the new one.
std::optional<size_t> PlotScene::hostOf(size_t p) const {
    for (const Overlay& o : overlays_)
        if (o.guest == p) return o.host;
    return std::nullopt;
}

std::vector<std::vector<size_t>> PlotScene::groups() const {
    std::vector<std::vector<size_t>> out;
    // A host is never overlaid itself (overlay() keeps it so), so a ticked
    // host always heads a strip.
    auto tickedHost = [&](size_t p) -> std::optional<size_t> {
        // Only a ticked host counts. With its host unticked, a guest heads a strip of its own
        // until the host is ticked again; the overlay itself is kept.
        const std::optional<size_t> h = hostOf(p);
        if (h && std::find(params_.begin(), params_.end(), *h) != params_.end()) return h;
        return std::nullopt;
    };
    // Two passes, because a guest may be ticked before its host: with 5 overlaid on 3, the order
    // 5, 3, 7 gives {3, 5} and {7}. All heads must be in place before guests look for them.
    for (size_t p : params_)
        if (!tickedHost(p)) out.push_back({p});
    for (size_t p : params_)
        if (const std::optional<size_t> h = tickedHost(p))
            for (std::vector<size_t>& g : out)
                if (g.front() == *h) g.push_back(p);
    return out;
}

std::vector<size_t> PlotScene::groupOf(size_t p) const {
    for (std::vector<size_t>& g : groups())
        if (std::find(g.begin(), g.end(), p) != g.end()) return std::move(g);
    // A parameter that is not ticked is in no strip and counts as a group of its own, so callers
    // can rely on a result that is not empty.
    return {p};
}

// The curves of p's strip that share its unit and hence its scale. Needs a model and a valid p.
// The result always contains p, and its first entry is the key under which the axis's zoom is
// stored.
std::vector<size_t> PlotScene::axisOf(size_t p) const {
    std::vector<size_t> out;
    const auto& params = model_->parameters();
    for (size_t q : groupOf(p))
        if (params[q].unit == params[p].unit) out.push_back(q);
    return out;
}

// One strip with a second unit widens the right margin for all of them, since every strip shares
// the same plot area and time scale.
int PlotScene::rightMargin() const {
    if (!model_) return RIGHT_MARGIN;
    const auto& params = model_->parameters();
    for (const std::vector<size_t>& g : groups())
        for (size_t q : g)
            if (params[q].unit != params[g.front()].unit) return LEFT_MARGIN;
    return RIGHT_MARGIN;
}

bool PlotScene::overlay(size_t guest, size_t host) {
    const size_t known = model_ ? model_->parameters().size() : 0;
    if (guest >= known || host >= known) return false;
    // Landing on a guest means landing on its host, so overlays stay one level deep. The test
    // below thus also refuses a host dropped on its own guest.
    if (const std::optional<size_t> h = hostOf(host)) host = *h;
    if (guest == host) return false;
    // What the strip would hold: its parameters, the guest and those on the guest.
    std::vector<std::string> units{model_->parameters()[host].unit, model_->parameters()[guest].unit};
    // Units of unticked guests count too, as they may be ticked later. A strip has two axes, so
    // two different units are the limit: "m" on the host, "m/s" on the guest and "V" on a guest of
    // that guest are refused.
    for (const Overlay& o : overlays_)
        if (o.host == host || o.host == guest) units.push_back(model_->parameters()[o.guest].unit);
    // std::unique removes only neighbours that are equal, hence the sort.
    std::sort(units.begin(), units.end());
    if (std::unique(units.begin(), units.end()) - units.begin() > 2) return false;
    // The axes of both strips change: their zooms no longer fit.
    resetValueZoom(host);
    // Both resets must run before the overlays change, because resetValueZoom() finds the strip's
    // members through them.
    resetValueZoom(guest);
    separate(guest);
    // The guest's own guests move to the new host with it; otherwise they would hang on a
    // parameter that is itself overlaid, which groups() does not expect.
    for (Overlay& o : overlays_)
        if (o.host == guest) o.host = host;
    overlays_.push_back({guest, host});
    setScroll(scroll_);
    return true;
}

void PlotScene::separate(size_t p) {
    if (!hostOf(p)) return;
    // Done before the overlay is erased, while the group still holds the whole strip, so that the
    // zooms of those left behind go as well.
    resetValueZoom(p);
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(), [p](const Overlay& o) { return o.guest == p; }),
                    overlays_.end());
    setScroll(scroll_);
}

// Returns whether the drop changed anything. A drop outside the strips, or in the gap between two,
// takes p off its host; a drop on the strip it is already in does nothing.
bool PlotScene::dropHeading(size_t p, double y) {
    const std::optional<Strip> strip = stripAt(y);
    if (!strip) {
        const bool overlaid = hostOf(p).has_value();
        separate(p);
        return overlaid;
    }
    const bool inIt = std::any_of(strip->curves.begin(), strip->curves.end(),
                                  [&](const Curve& c) { return c.parameter == p; });
    return !inIt && overlay(p, strip->parameter);
}

std::vector<size_t> PlotScene::guestsAt(double y) const {
    std::vector<size_t> out;
    // Starts at 1 because the first curve is the strip's head, not a guest.
    if (const std::optional<Strip> strip = stripAt(y))
        for (size_t i = 1; i < strip->curves.size(); ++i) out.push_back(strip->curves[i].parameter);
    return out;
}

std::optional<size_t> PlotScene::headingAt(double x, double y) const {
    const Rect area = plotArea();
    // Strips can be scrolled partly out of the area; their hidden headings must not catch the
    // mouse.
    if (y < area.y || y > area.bottom()) return std::nullopt;
    for (const Strip& s : strips()) {
        if (y < s.rect.y || y >= s.rect.y + HEADER_HEIGHT || x < s.rect.x || x > s.rect.right()) continue;
        const size_t n = s.curves.size();
        // The heading is shared out equally among the curves, nearly as drawStrip() lays out the
        // texts: at 250 of 300 pixels with three curves, 250 * 3 / 300 = 2.5 picks index 2.
        const size_t part = static_cast<size_t>((x - s.rect.x) * static_cast<double>(n) / s.rect.w);
        return s.curves[std::min(part, n - 1)].parameter;
    }
    return std::nullopt;
}

// The inverse of xAtTime(), apart from rounding to whole milliseconds. An x outside the plot area
// gives a time outside the window; nothing is clamped here.
int64_t PlotScene::timeAtX(double x) const {
    const Rect a = plotArea();
    const double f = (x - a.x) / a.w;
    return t0_ + static_cast<int64_t>(std::llround(f * static_cast<double>(t1_ - t0_)));
}

double PlotScene::xAtTime(int64_t t) const {
    const Rect a = plotArea();
    return a.x + static_cast<double>(t - t0_) * a.w / static_cast<double>(t1_ - t0_);
}

std::vector<PlotScene::Strip> PlotScene::strips() const {
    std::vector<Strip> out;
    const Rect area = plotArea();
    const std::vector<std::vector<size_t>> all = groups();
    const int n = static_cast<int>(all.size());
    if (n == 0) return out;
    size_t colour = 0;  // the curves' colours run on through the strips
    // Shares the height left after the n - 1 gaps. When the minimum below makes the strips taller
    // than that, they run past the area and scrolling takes over.
    int h = std::max(1, (area.h - (n - 1) * STRIP_GAP) / n);
    // One strip takes what there is; several keep a height a curve can be read in.
    if (n > 1) h = std::max(h, MIN_STRIP_HEIGHT);
    for (int i = 0; i < n; ++i) {
        const std::vector<size_t>& g = all[static_cast<size_t>(i)];
        Strip s;
        s.parameter = g.front();
        s.rect = {area.x, area.y + i * (h + STRIP_GAP) - scroll_, area.w, h};
        // Moves only the top edge down. In a strip lower than its heading the height turns out
        // zero or negative, so users of this rectangle must check it.
        s.curve = s.rect.adjusted(0, HEADER_HEIGHT, 0, 0);
        for (size_t q : g) {
            // Axis 0 carries the head's unit and axis 1 any other. One number is enough for the
            // others because overlay() allows no more than two units in a strip.
            const bool sameUnit = model_->parameters()[q].unit == model_->parameters()[g.front()].unit;
            s.curves.push_back({q, curveColour(colour++), sameUnit ? 0 : 1});
        }
        s.colour = s.curves.front().colour;
        out.push_back(s);
    }
    return out;
}

std::optional<PlotScene::Strip> PlotScene::stripAt(double y) const {
    const Rect area = plotArea();
    if (y < area.y || y > area.bottom()) return std::nullopt;
    for (const Strip& s : strips())
        if (y >= s.rect.y && y <= s.rect.bottom()) return s;
    return std::nullopt;
}

int PlotScene::contentHeight() const {
    const std::vector<Strip> all = strips();
    // strips() has already subtracted the scroll, so it is added back and the height does not
    // depend on it: a last row at 509, scrolled by 40 in an area starting at 10, gives 509 + 1 +
    // 40 - 10 = 540.
    return all.empty() ? 0 : all.back().rect.bottom() + 1 + scroll_ - plotArea().y;
}

int PlotScene::maxScroll() const { return std::max(0, contentHeight() - plotArea().h); }

void PlotScene::setScroll(int pixels) { scroll_ = std::clamp(pixels, 0, maxScroll()); }

PlotScene::Cache& PlotScene::cacheOf(size_t p) const {
    // Growing the vector can move its entries and break references returned earlier.
    // modelChanged() sizes it to the model's parameters, so valid indices do not cause this.
    if (p >= cache_.size()) cache_.resize(p + 1);
    return cache_[p];
}

const flight::AxisRange& PlotScene::rangeOf(size_t p) const {
    Cache& c = cacheOf(p);
    if (!c.range) c.range = model_->axisRange(p);
    return *c.range;
}

// Joins the valid ranges of all curves on p's axis, so curves of one unit are drawn to one scale:
// 0..10 and -5..8 give -5..10. Empty if none is valid, even when a zoom is stored.
std::optional<flight::AxisRange> PlotScene::valueRange(size_t p) const {
    if (!model_ || p >= model_->parameters().size()) return std::nullopt;
    const std::vector<size_t> axis = axisOf(p);
    std::optional<flight::AxisRange> r;
    for (size_t q : axis) {
        const flight::AxisRange& a = rangeOf(q);
        if (!a.valid) continue;
        if (!r) {
            r = a;
            continue;
        }
        r->min = std::min(r->min, a.min);
        r->max = std::max(r->max, a.max);
        r->clipped |= a.clipped;
    }
    if (!r) return std::nullopt;
    // A zoom replaces the limits but leaves the clipped flag as the data gave it.
    for (const ValueZoom& z : valueZoom_)
        if (z.parameter == axis.front()) r->min = z.min, r->max = z.max;
    return r;
}

bool PlotScene::valueZoomed(size_t p) const {
    if (!model_ || p >= model_->parameters().size()) return false;
    const size_t key = axisOf(p).front();
    return std::any_of(valueZoom_.begin(), valueZoom_.end(), [key](const ValueZoom& z) { return z.parameter == key; });
}

// Zooms every axis of the strip that shows p, each around its own value at row y. A parameter that
// is not ticked has no strip, and nothing happens.
void PlotScene::zoomValues(size_t p, double factor, double y) {
    if (!model_ || p >= model_->parameters().size()) return;
    std::optional<Strip> strip;
    for (const Strip& s : strips())
        for (const Curve& c : s.curves)
            if (c.parameter == p) strip = s;
    if (!strip) return;
    std::vector<std::pair<size_t, ValueZoom>> zooms;
    for (const Curve& c : strip->curves) {
        const size_t key = axisOf(c.parameter).front();
        if (key != c.parameter) continue;  // one zoom per axis
        const std::optional<flight::AxisRange> r = valueRange(key);
        if (!r) continue;
        const plotgeo::ValueScale scale = plotgeo::valueScale(r->min, r->max, strip->curve.y, strip->curve.h);
        // A flat range such as 5..5 is taken as 5..6, since a width of 0 would leave the factor
        // nothing to scale.
        const double max = r->max > r->min ? r->max : r->min + 1;
        // The value at row y (rows beyond the values' rows count as their ends).
        const double f = std::clamp((scale.bottom - y) / (scale.bottom - scale.top), 0.0, 1.0);
        const double around = r->min + f * (max - r->min);
        // The value under y keeps its height: in 0..100 with f = 0.25, around is 25, and a factor
        // of 0.5 gives 12.5..62.5, where 25 is again a quarter of the way up.
        const double lo = around - (around - r->min) * factor, hi = around + (max - around) * factor;
        // No narrower than a millionth of the value's size (a double's steps stay far below).
        if (!(hi - lo > 1e-6 * std::max(1.0, std::fabs(around)))) continue;
        zooms.push_back({key, {key, lo, hi}});
    }
    for (const auto& [key, z] : zooms) {
        // An earlier zoom of this axis is replaced, which keeps one entry per key.
        valueZoom_.erase(std::remove_if(valueZoom_.begin(), valueZoom_.end(),
                                        [key](const ValueZoom& v) { return v.parameter == key; }),
                         valueZoom_.end());
        valueZoom_.push_back(z);
    }
}

void PlotScene::resetValueZoom(size_t p) {
    // The stored key is the first curve of an axis, so every member of the strip is checked, which
    // clears both axes at once.
    std::vector<size_t> strip = model_ && p < model_->parameters().size() ? groupOf(p) : std::vector<size_t>{p};
    valueZoom_.erase(std::remove_if(valueZoom_.begin(), valueZoom_.end(),
                                    [&](const ValueZoom& z) {
                                        return std::find(strip.begin(), strip.end(), z.parameter) != strip.end();
                                    }),
                     valueZoom_.end());
}

// Gives one column per pixel for the current window; width must be at least 1. The reference
// points into the cache and its content changes with the next window or width asked for.
const std::vector<flight::Column>& PlotScene::columnsOf(size_t p, int width) const {
    Cache& c = cacheOf(p);
    if (c.t0 == t0_ && c.t1 == t1_ && c.columns.size() == static_cast<size_t>(width)) return c.columns;
    c.t0 = t0_, c.t1 = t1_;
    // With a span of 1000 ms the overview serves from 4000 ms per pixel, a window of 2400000 ms at
    // 600 pixels. Closer in it would be too coarse, and the model is asked for the columns
    // directly.
    const int64_t span = plotgeo::overviewSpan(model_->endMs());
    // A pixel of at least four overview columns: taken from the overview
    // (each overview column goes whole to the pixel it starts in).
    if (static_cast<double>(t1_ - t0_) / width < 4.0 * static_cast<double>(span)) {
        c.columns = model_->decimate(p, t0_, t1_, width);
        return c.columns;
    }
    if (c.overviewSpan != span) {
        c.overview = plotgeo::overview(*model_, p, span);
        c.overviewSpan = span;
    }
    c.columns.assign(static_cast<size_t>(width), flight::Column{});
    const double perPixel = static_cast<double>(t1_ - t0_) / width;
    const size_t first = static_cast<size_t>(std::max<int64_t>(0, t0_ / span));
    for (size_t k = first; k < c.overview.size() && static_cast<int64_t>(k) * span < t1_; ++k) {
        const flight::Column& o = c.overview[k];
        const int64_t start = static_cast<int64_t>(k) * span;
        // An overview column that starts before the window belongs to a pixel left of it, even if
        // its end reaches in.
        if (start < t0_) continue;
        // The minimum guards against a rounded division that would land one past the last pixel.
        flight::Column& col = c.columns[std::min<size_t>(width - 1, static_cast<size_t>((start - t0_) / perPixel))];
        // Taken over before the empty check, so that a break marked on a column without values
        // still parts the curve.
        col.breakBefore |= o.breakBefore;
        if (o.count == 0) continue;
        if (col.count == 0) col.min = o.min, col.max = o.max;
        col.min = std::min(col.min, o.min);
        col.max = std::max(col.max, o.max);
        // The overview is walked in time order, so the latest filled column leaves its last value
        // here.
        col.last = o.last;
        col.count += o.count;
    }
    return c.columns;
}

std::string PlotScene::headerText(size_t p, double width, const TextMetrics& m) const {
    if (!model_ || p >= model_->parameters().size()) return {};
    const flight::ModelParameter& mp = model_->parameters()[p];
    std::string rest = mp.title;
    if (cursor_) {
        std::optional<flight::CursorValue> v = model_->valueAt(p, *cursor_);
        rest += ": " + (v ? v->text : std::string(NO_VALUE));
    }
    const std::string& device = model_->devices()[mp.device].name;
    // Title and value come first; the device name gets what is left and is cut in its middle. If
    // not even a letter on each side of the ellipsis would fit, the name is dropped and the rest
    // is cut at its end.
    const double room = width - m.textWidth(" " + rest);
    if (room < m.textWidth("W\xe2\x80\xa6W")) return elideRight(rest, width, m);
    return elideMiddle(device, room, m) + " " + rest;
}

std::vector<std::string> PlotScene::cursorTexts() const {
    std::vector<std::string> out;
    if (!model_) return out;
    for (size_t p : params_) out.push_back(cursorText(p));
    return out;
}

// Needs a model and a valid p. Without a cursor the text shows the dash, where headerText() leaves
// the value out.
std::string PlotScene::cursorText(size_t p) const {
    const flight::ModelParameter& mp = model_->parameters()[p];
    std::optional<flight::CursorValue> v;
    if (cursor_) v = model_->valueAt(p, *cursor_);
    return model_->devices()[mp.device].name + " " + mp.title + ": " + (v ? v->text : std::string(NO_VALUE));
}

bool PlotScene::hasGpsClock() const {
    if (!model_) return false;
    const auto& segs = model_->segments();
    return std::any_of(segs.begin(), segs.end(), [](const flight::Segment& s) { return s.hasUtc; });
}

std::optional<int64_t> PlotScene::clockAt(int64_t t) const {
    // An empty result means flight time is to be shown; the same follows below when the model has
    // no UTC for t.
    if (timeAxis_ == TimeAxis::Flight || !model_) return std::nullopt;
    const std::optional<int64_t> utc = model_->utcAt(t);
    // Local time without a zone set falls back to UTC.
    if (!utc || timeAxis_ != TimeAxis::LocalClock || !zone_) return utc;
    return zone_->toLocal(*utc);
}

// On the GPS clock where the window's time has one, else from the flight's start.
std::string PlotScene::timeLabel(int64_t t, int64_t stepMs) const {
    if (const std::optional<int64_t> clock = clockAt(t)) return flighttext::timeOfDay(*clock, stepMs);
    return flighttext::clockTime(t, stepMs);
}

std::string PlotScene::cursorTimeText() const {
    if (!cursor_) return {};
    const double msPerPixel = static_cast<double>(t1_ - t0_) / std::max(1, plotArea().w);
    // Shows no finer time than a pixel can point at: 600000 ms over 600 pixels gives whole
    // seconds, 60000 ms gives tenths, anything closer hundredths.
    return timeLabel(*cursor_, msPerPixel >= 1000 ? 1000 : msPerPixel >= 100 ? 100 : 10);
}

RectF PlotScene::timeLabelRect(double x, std::string_view text, const TextMetrics& m) const {
    const double w = m.textWidth(text) + 6;
    // Centred on x but kept within the view: in a width of 800, a box of 60 at x = 790 starts at
    // 740 rather than 760. The inner maximum keeps the bounds in order when the text is wider than
    // the view.
    const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width_ - w));
    return {left, static_cast<double>(plotArea().bottom() + 3), w, AXIS_HEIGHT - 4.0};
}

// Draws each column as an upright line from its lowest to its highest value, joined to the column
// before, so that short peaks survive however many samples share a pixel.
std::vector<LineF> PlotScene::curveLines(size_t p, const Rect& curve) const {
    std::vector<LineF> lines;
    if (!model_ || p >= model_->parameters().size() || curve.w < 1) return lines;
    const std::optional<flight::AxisRange> range = valueRange(p);
    if (!range) return lines;
    const std::vector<flight::Column>& cols = columnsOf(p, curve.w);
    const plotgeo::ValueScale scale = plotgeo::valueScale(range->min, range->max, curve.y, curve.h);
    lines.reserve(cols.size() * 2);
    std::optional<PointF> prev;
    for (size_t c = 0; c < cols.size(); ++c) {
        const flight::Column& col = cols[c];
        // Comes before the empty check, so a break on an empty column also counts. Empty columns
        // without a break leave prev alone, and the joining line spans them.
        if (col.breakBefore) prev.reset();
        if (col.count == 0 || !std::isfinite(col.min) || !std::isfinite(col.max)) continue;
        const double x = curve.x + static_cast<double>(c) + 0.5;
        const double yMin = scale.y(col.min), yMax = scale.y(col.max);
        // y grows downwards, so yMax is the smaller number and the lower bound. The joint ends at
        // the nearest point of this column's line: from y = 50 to a column covering 20..40 it ends
        // at 40.
        if (prev) lines.push_back({*prev, {x, std::clamp(prev->y, yMax, yMin)}});
        lines.push_back({{x, yMin}, {x, yMax}});
        prev = PointF{x, std::isfinite(col.last) ? scale.y(col.last) : yMax};
    }
    return lines;
}

// Marks, at the top and bottom edge, the stretches where the data leaves the shown scale, which
// happens with clipped ranges or zoomed values.
std::vector<RectF> PlotScene::outlierMarks(size_t p, const Rect& curve) const {
    std::vector<RectF> marks;
    if (!model_ || p >= model_->parameters().size() || curve.w < 1) return marks;
    const std::optional<flight::AxisRange> range = valueRange(p);
    if (!range) return marks;
    const std::vector<flight::Column>& cols = columnsOf(p, curve.w);
    const plotgeo::ValueScale scale = plotgeo::valueScale(range->min, range->max, curve.y, curve.h);
    auto mark = [&](size_t first, size_t end, bool top) {
        // end is one past the run's last column. A run narrower than the minimum is widened evenly
        // on both sides, so its middle stays put.
        const double w = std::max<double>(MARK_MIN_WIDTH, static_cast<double>(end - first));
        const double x = curve.x + (static_cast<double>(first + end) - w) / 2;
        marks.push_back({x, top ? scale.edgeTop : scale.edgeBottom + 1 - MARK_HEIGHT, w, double(MARK_HEIGHT)});
    };
    for (const bool top : {true, false}) {
        std::optional<size_t> run;  // the first column of the run being marked
        // Goes one step past the last column, where beyond is false, to close a run that reaches
        // the right edge. A column without values ends a run too.
        for (size_t c = 0; c <= cols.size(); ++c) {
            bool beyond = false;
            if (c < cols.size() && cols[c].count > 0) {
                const double v = top ? cols[c].max : cols[c].min;
                beyond = std::isfinite(v) && (top ? v > scale.max : v < scale.min);
            }
            if (beyond && !run) run = c;
            if (!beyond && run) {
                mark(*run, c, top);
                run.reset();
            }
        }
    }
    return marks;
}

void PlotScene::draw(Painter& g, const Theme& theme) const {
    g.fillRect({0, 0, double(width_), double(height_)}, theme.base);
    const Rect area = plotArea();
    if (!model_ || params_.empty()) {
        g.text(area.adjusted(10, 0, -10, 0).toF(), ALIGN_CENTER | TEXT_WRAP, emptyText(), theme.placeholder);
        return;
    }
    // The time grid goes under the strips' frames and curves, so that no grid
    // line hides a piece of a curve.
    drawTimeAxis(g, theme, area, false);
    // Strips scrolled partly out of the area are cut at its edges (their value labels too).
    const RectF band{0, double(area.y), double(width_), double(area.h)};
    for (const Strip& s : strips())
        if (s.rect.bottom() >= area.y && s.rect.y <= area.bottom()) drawStrip(g, theme, s, band);
    drawTimeAxis(g, theme, area, true);
    // The end of the window is excluded, as xAtTime(t1_) lies one pixel right of the area.
    if (cursor_ && *cursor_ >= t0_ && *cursor_ < t1_) {
        const double x = xAtTime(*cursor_);
        g.line({x, double(area.y)}, {x, double(area.bottom())}, Pen{CURSOR_LINE, 1, LineStyle::Dash});
    }
}

void PlotScene::drawStrip(Painter& g, const Theme& theme, const Strip& s, const RectF& band) const {
    // Rect's bottom() is the last row inside, RectF's the edge after it, hence the + 1. Once
    // clipped, each way out of this method has to undo it.
    const bool cut = s.rect.y < band.y || s.rect.bottom() + 1 > band.bottom();
    if (cut) g.clip(band);
    const Rect& r = s.rect;
    const Rect& curve = s.curve;
    g.rectOutline({double(curve.x), double(curve.y), curve.w - 1.0, curve.h - 1.0}, Pen{theme.mid});

    // Heading: device, label and unit, and the value at the cursor as
    // decoded; a strip of several curves gives each an equal part, in its colour.
    const double part = (r.w - 4.0) / static_cast<double>(s.curves.size());
    for (size_t i = 0; i < s.curves.size(); ++i) {
        const Curve& c = s.curves[i];
        const double gap = i + 1 < s.curves.size() ? 8 : 0;
        g.text({r.x + 2.0 + part * static_cast<double>(i), double(r.y), part - gap, double(HEADER_HEIGHT)},
               ALIGN_LEFT | ALIGN_VCENTER, headerText(c.parameter, part - gap, g), c.colour.darker(130));
    }
    if (curve.h < 4) {
        if (cut) g.unclip();
        return;
    }
    const bool twoAxes = std::any_of(s.curves.begin(), s.curves.end(), [](const Curve& c) { return c.axis == 1; });
    for (int axis : {0, 1}) {
        const auto first = std::find_if(s.curves.begin(), s.curves.end(), [axis](const Curve& c) { return c.axis == axis; });
        if (first == s.curves.end()) continue;
        const std::optional<flight::AxisRange> range = valueRange(first->parameter);
        if (!range) continue;
        // Value axis: a few labelled lines (the right axis: marks on the
        // frame, so that its grid does not cross the left one's). With two
        // axes the labels take the colour of their axis's first curve.
        const Colour labels = twoAxes ? first->colour.darker(130) : theme.text;
        const std::vector<double> ticks = plotgeo::niceTicks(range->min, range->max, std::max(1, curve.h / 30));
        // A single tick has no neighbour to measure from; the width of the range then decides the
        // decimals.
        const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : (range->max - range->min);
        const plotgeo::ValueScale scale = plotgeo::valueScale(range->min, range->max, curve.y, curve.h);
        const double margin = axis == 0 ? LEFT_MARGIN - 4.0 : rightMargin() - 4.0;
        const double labelX = axis == 0 ? 0 : curve.right() + 4.0;
        const unsigned align = (axis == 0 ? ALIGN_RIGHT : ALIGN_LEFT) | ALIGN_VCENTER;
        for (double t : ticks) {
            const double y = scale.y(t);
            if (axis == 0)
                g.line({curve.x + 1.0, y}, {curve.right() - 1.0, y}, Pen{theme.midlight});
            else
                g.line({curve.right() - 5.0, y}, {curve.right() - 1.0, y}, Pen{theme.mid});
            g.text({labelX, y - 8, margin, 16}, align, axisNumber(t, step), labels);
        }
        // The unit beside the strip's heading, where no tick label goes.
        const std::string& unit = model_->parameters()[first->parameter].unit;
        std::string mark = unit;
        // Tells the reader that the scale is no longer the one from the data.
        if (valueZoomed(first->parameter)) mark = unit.empty() ? "zoom" : unit + " zoom";
        if (!mark.empty())
            g.text({labelX, double(r.y), margin, double(HEADER_HEIGHT)}, align, elideRight(mark, margin, g),
                   theme.placeholder);
    }

    RectF inner{curve.x + 1.0, curve.y + 1.0, curve.w - 2.0, curve.h - 2.0};
    // The inner box is cut with the band here instead of relying on how a Painter combines two
    // clips in force. Each clip() has its own unclip() below.
    g.clip(cut ? intersect(inner, band) : inner);
    for (const Curve& c : s.curves) {
        const std::vector<LineF> lines = curveLines(c.parameter, curve);
        g.lines(lines.data(), lines.size(), Pen{c.colour, 1.2});
        for (const RectF& m : outlierMarks(c.parameter, curve)) g.fillRect(m, c.colour);
    }
    g.unclip();
    if (cut) g.unclip();
}

void PlotScene::drawTimeAxis(Painter& g, const Theme& theme, const Rect& area, bool labels) const {
    int64_t step = 1000;
    // On the GPS clock the ticks fall on round times of day: they are made in
    // its time and taken back to flight time (by the window start's segment).
    int64_t offset = 0;
    // If the window starts at flight time 5000 when the clock reads 12:00:20, a tick made for
    // 12:01:00 comes back as 45000. Without a clock the offset stays 0.
    if (const std::optional<int64_t> clock = clockAt(t0_)) offset = *clock - t0_;
    std::vector<int64_t> ticks = plotgeo::timeTicks(t0_ + offset, t1_ + offset, std::max(2, area.w / 90), step);
    for (int64_t& t : ticks) t -= offset;
    // The cursor's time takes its place on the axis first: a tick label it
    // would cover, even in part, is left out rather than shown in pieces.
    std::optional<RectF> cursorBox;
    std::string cursorText;
    // Only the label pass sets the box; the grid pass draws its lines regardless of the cursor.
    if (labels && cursor_ && *cursor_ >= t0_ && *cursor_ < t1_) {
        cursorText = cursorTimeText();
        cursorBox = timeLabelRect(xAtTime(*cursor_), cursorText, g);
    }
    for (int64_t t : ticks) {
        const double x = xAtTime(t);
        if (!labels) {
            g.line({x, double(area.y)}, {x, double(area.bottom())}, Pen{theme.midlight});
            continue;
        }
        const std::string text = timeLabel(t, step);
        const RectF box = timeLabelRect(x, text, g);
        // All labels sit in one row, so comparing left and right edges is enough. Boxes that
        // merely touch are both kept.
        if (cursorBox && box.x < cursorBox->right() && cursorBox->x < box.right()) continue;
        g.text(box, ALIGN_HCENTER | ALIGN_TOP, text, theme.text);
    }
    if (cursorBox) {
        g.fillRect(*cursorBox, theme.tipBase);
        g.text(*cursorBox, ALIGN_HCENTER | ALIGN_TOP, cursorText, theme.tipText);
    }
}

}  // namespace zor::flightdraw
