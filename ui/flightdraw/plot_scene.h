// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's plots without a window system: one strip per ticked
// parameter, stacked over one shared time axis, each with its own value axis
// and unit. The scene holds what is shown (the time window, the cursor, the
// strips' vertical zoom and scroll position) and computes everything that is
// drawn: where the strips go, the value and time ticks and their labels,
// the curves as one min/max line per pixel column (from the model's
// decimate(), so a redraw costs the same whatever the flight holds), the
// headings with the cursor's values. draw() paints it all through a
// Painter; a window only passes its size, its input and its theme.
//
// Many strips keep MIN_STRIP_HEIGHT each and the strips scroll (the time
// axis stays); a strip can be zoomed vertically around a value.
//
// A parameter can be overlaid on another's strip (overlay()): the strip then
// draws both curves, each in its own colour. Parameters of one unit share
// the strip's value axis (on the left; its range holds both); a second unit
// gets a value axis of its own on the right (the plots then keep a right
// margin as wide as the left one). A strip holds two units at most.
#pragma once
#include "ui/flightdraw/painter.h"
#include "flight/flight_model.h"
#include "platform/time_zone.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zor::flightdraw {

// The curves' colours, by strip (ten, so that neighbouring strips differ).
Colour curveColour(size_t strip);

// What the time axis reads: time since the flight's start, or the GPS
// clock where the flight has it, in UTC or in local time.
enum class TimeAxis { Flight, GpsClock, LocalClock };

class PlotScene {
public:
    static constexpr int64_t MIN_SPAN_MS = 100;
    static constexpr int64_t MIN_FLIGHT_MS = 1000;  // the axis of a flight shorter than this
    static constexpr int LEFT_MARGIN = 70;   // value labels
    static constexpr int RIGHT_MARGIN = 10;
    static constexpr int TOP_MARGIN = 4;
    static constexpr int AXIS_HEIGHT = 22;   // time labels under the strips
    static constexpr int STRIP_GAP = 6;
    static constexpr int HEADER_HEIGHT = 16; // the strip's title and cursor value
    // Below this a strip does not shrink when there are several: they scroll.
    static constexpr int MIN_STRIP_HEIGHT = 64;
    static constexpr double WHEEL_STEP = 0.8;  // one step in: the window shrinks to 80 %

    struct Curve {
        size_t parameter = 0;
        Colour colour;
        int axis = 0;  // 0: the strip's left value axis, 1: its right one
    };
    struct Strip {
        size_t parameter = 0;  // the strip's own parameter (its first curve)
        Rect rect;   // heading and curve
        Rect curve;  // the framed part the values are drawn in
        Colour colour;  // of its first curve
        std::vector<Curve> curves;  // its own parameter first, then those overlaid on it
    };

    void setModel(const flight::FlightModel* model);
    const flight::FlightModel* model() const { return model_; }
    // The model's data changed: value axes are measured again, and a window
    // that showed the whole flight grows with it.
    void modelChanged();
    void setParameters(std::vector<size_t> parameters);
    const std::vector<size_t>& parameters() const { return params_; }
    // Value ranges measured elsewhere (a worker), by parameter index, kept
    // until the data change; and a parameter's overview (plotgeo::overview).
    void presetRanges(const std::vector<flight::AxisRange>& ranges);
    void presetOverview(size_t p, std::vector<flight::Column> columns, int64_t span);
    // What the plots say while there is no curve ("" for the usual texts).
    void setEmptyText(std::string text) { emptyText_ = std::move(text); }
    std::string emptyText() const;

    // The drawn area's size in pixels.
    void setSize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // The time window [t0, t1) in flight milliseconds, kept inside the flight.
    void setWindow(int64_t t0, int64_t t1);
    void showWholeFlight();
    // factor < 1 zooms in; the time at aroundMs stays where it is.
    void zoom(double factor, int64_t aroundMs);
    void pan(int64_t deltaMs);
    int64_t windowStart() const { return t0_; }
    int64_t windowEnd() const { return t1_; }
    int64_t flightEnd() const;
    // What a key does: one zoom step in or out around the cursor (or the
    // middle), a pan by a tenth of the window, the cursor moved by a pixel.
    void zoomStep(bool in);
    void panStep(int sign);
    void cursorStep(int sign);
    // The wheel over x: notches > 0 zoom in.
    void wheelZoom(int notches, double x);

    void setTimeAxis(TimeAxis a) { timeAxis_ = a; }
    // The flight has GPS times (the GPS clock can be shown).
    bool hasGpsClock() const;
    // The zone local time is shown in (kept by the caller; nullptr: none, and
    // TimeAxis::LocalClock shows UTC). Each time is converted with the
    // offset in force at that moment, so a flight across a change of
    // daylight saving time reads as the clocks did.
    void setTimeZone(const platform::TimeZone* zone) { zone_ = zone; }
    const platform::TimeZone* timeZone() const { return zone_; }

    // True when the cursor changed.
    bool setCursorTime(std::optional<int64_t> t);
    std::optional<int64_t> cursorTime() const { return cursor_; }
    // Per ticked parameter: "<device> <title>: <value as decoded>" at the cursor ("–" for none).
    std::vector<std::string> cursorTexts() const;
    // The cursor's time as the axis shows it, as exact as a pixel tells ("" without a cursor).
    std::string cursorTimeText() const;
    // A strip's heading as it fits width pixels: the device's name gives way
    // first (cut in its middle), so the parameter and its value stay.
    std::string headerText(size_t p, double width, const TextMetrics& m) const;
    // A time label under x: centred, moved inside the area where it would be cut.
    RectF timeLabelRect(double x, std::string_view text, const TextMetrics& m) const;

    // Draws parameter `guest` in the strip of `host` (of the strip host lies
    // in, when host is itself overlaid); parameters overlaid on guest move
    // along. False (nothing changes) when that strip would hold a third unit,
    // or guest is host's strip. Kept while either is unticked: the guest
    // has a strip of its own until its host is ticked again.
    bool overlay(size_t guest, size_t host);
    // Parameter p gets a strip of its own again (nothing when it has one).
    void separate(size_t p);
    // The parameter whose strip p is overlaid on.
    std::optional<size_t> hostOf(size_t p) const;
    // A strip's heading of parameter p dragged and let go at height y: onto
    // another strip, p is drawn there (overlay()); off the strips, it gets a
    // strip of its own again. True when the strips changed.
    bool dropHeading(size_t p, double y);
    // The parameters overlaid on the strip under y (its own left out): what
    // its menu can give a strip of their own again.
    std::vector<size_t> guestsAt(double y) const;
    // The parameter whose part of a strip's heading lies under (x, y) (a
    // heading shared by several curves is split evenly between them).
    std::optional<size_t> headingAt(double x, double y) const;

    // The area of the strips (their common horizontal extent, above the time axis).
    Rect plotArea() const;
    int64_t timeAtX(double x) const;
    double xAtTime(int64_t t) const;

    // The strips as they lie after scrolling (some may lie outside plotArea()).
    std::vector<Strip> strips() const;
    // The strip under y, if any.
    std::optional<Strip> stripAt(double y) const;
    // The strips' total height, and how far they are scrolled (0 .. maxScroll()).
    int contentHeight() const;
    int maxScroll() const;
    int scroll() const { return scroll_; }
    void setScroll(int pixels);

    // The value axis parameter p is drawn against: its range (with those of
    // the strip's other parameters of its unit), or the range it was zoomed to.
    std::optional<flight::AxisRange> valueRange(size_t p) const;
    // Zooms the value axes of the strip p is drawn in around the values at
    // row y (factor < 1: in), and undoes that.
    void zoomValues(size_t p, double factor, double y);
    void resetValueZoom(size_t p);
    void resetValueZooms() { valueZoom_.clear(); }
    bool valueZoomed(size_t p) const;

    // The lines that draw parameter p's curve in curve (what a strip paints):
    // per pixel column a line from its lowest to its highest value, joined to
    // the column before unless a segment or a gap starts between them.
    std::vector<LineF> curveLines(size_t p, const Rect& curve) const;
    // Where parameter p's curve in curve runs past its value axis (outliers
    // the automatic range leaves out, or values outside a zoom): per run of
    // pixel columns with a value above the axis a small box on the top edge,
    // below it one on the bottom edge, so that a clipped value is never out of sight.
    std::vector<RectF> outlierMarks(size_t p, const Rect& curve) const;
    static constexpr int MARK_HEIGHT = 3, MARK_MIN_WIDTH = 5;

    void draw(Painter& g, const Theme& theme) const;

    // The margin right of the strips: room for a right value axis when a strip has one.
    int rightMargin() const;

private:
    // The strips' parameters, their own first, in the order of params_.
    std::vector<std::vector<size_t>> groups() const;
    std::vector<size_t> groupOf(size_t p) const;
    // The parameters of p's strip drawn against p's value axis (p's unit).
    std::vector<size_t> axisOf(size_t p) const;
    const flight::AxisRange& rangeOf(size_t p) const;
    const std::vector<flight::Column>& columnsOf(size_t p, int width) const;
    std::string cursorText(size_t p) const;
    std::string timeLabel(int64_t t, int64_t stepMs) const;
    // The clock's time at flight time t as the axis shows it (UTC or local).
    std::optional<int64_t> clockAt(int64_t t) const;
    void drawStrip(Painter& g, const Theme& theme, const Strip& s, const RectF& band) const;
    void drawTimeAxis(Painter& g, const Theme& theme, const Rect& area, bool labels) const;

    const flight::FlightModel* model_ = nullptr;
    std::vector<size_t> params_;
    std::string emptyText_;
    int width_ = 300, height_ = 160;
    struct Cache {
        std::optional<flight::AxisRange> range;
        std::vector<flight::Column> overview;
        int64_t overviewSpan = 0;  // ms per overview column; 0: not made yet
        int64_t t0 = 0, t1 = 0;    // the window of `columns`
        std::vector<flight::Column> columns;
    };
    Cache& cacheOf(size_t p) const;
    mutable std::vector<Cache> cache_;
    struct ValueZoom {
        size_t parameter;
        double min, max;
    };
    std::vector<ValueZoom> valueZoom_;  // by the first parameter of the zoomed axis
    struct Overlay {
        size_t guest, host;
    };
    std::vector<Overlay> overlays_;
    int64_t t0_ = 0, t1_ = MIN_FLIGHT_MS;
    bool wholeFlight_ = true;
    std::optional<int64_t> cursor_;
    int scroll_ = 0;
    TimeAxis timeAxis_ = TimeAxis::Flight;
    const platform::TimeZone* zone_ = nullptr;
};

}  // namespace zor::flightdraw
