// SPDX-License-Identifier: GPL-3.0-or-later
// What the flight view's pictures need of a window system: a few ways to
// draw (lines, polylines, text in a box, filled boxes, ellipses for marks, a
// clip) and the width of a text. Everything else (where strips go, scales,
// ticks, labels, colours, the track's projection) is computed in this folder
// and drawn through this interface, so each window system implements only
// these calls (QPainter in the Qt window) and a fix to a picture is made
// once for all of them.
//
// Coordinates are pixels of the drawn area, x to the right and y down. A
// Rect is a block of whole pixels (x..x+w-1, y..y+h-1); a RectF is a box for
// text and fills. Texts are UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zor::flightdraw {

struct Colour {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Colour&) const = default;
    // Each channel times 100/percent (the same hue, darker for percent > 100).
    Colour darker(int percent) const;
};

struct PointF {
    double x = 0, y = 0;
    bool operator==(const PointF&) const = default;
};

struct LineF {
    PointF a, b;
};

struct RectF {
    double x = 0, y = 0, w = 0, h = 0;
    double right() const { return x + w; }
    double bottom() const { return y + h; }
    bool contains(PointF p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

// Whole pixels: left..right(), top..bottom() inclusive.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w - 1; }
    int bottom() const { return y + h - 1; }
    Rect adjusted(int dx0, int dy0, int dx1, int dy1) const { return {x + dx0, y + dy0, w - dx0 + dx1, h - dy0 + dy1}; }
    RectF toF() const { return {double(x), double(y), double(w), double(h)}; }
    bool operator==(const Rect&) const = default;
};

// How a text sits in its box; flags combined with |.
enum Align : unsigned {
    ALIGN_LEFT = 1,
    ALIGN_RIGHT = 2,
    ALIGN_HCENTER = 4,
    ALIGN_TOP = 8,
    ALIGN_BOTTOM = 16,
    ALIGN_VCENTER = 32,
    ALIGN_CENTER = ALIGN_HCENTER | ALIGN_VCENTER,
    TEXT_WRAP = 64,  // broken into lines at spaces to fit the box's width
};

enum class LineStyle : uint8_t { Solid, Dash };

struct Pen {
    Colour colour;
    double width = 1;
    LineStyle style = LineStyle::Solid;
    bool smooth = false;  // antialiased
};

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // The width of a text in the font texts are drawn in, in pixels.
    virtual double textWidth(std::string_view utf8) const = 0;
    // The height of a line of text.
    virtual double lineHeight() const = 0;
};

class Painter : public TextMetrics {
public:
    virtual void lines(const LineF* lines, size_t n, const Pen& pen) = 0;
    void line(PointF a, PointF b, const Pen& pen) {
        const LineF l{a, b};
        lines(&l, 1, pen);
    }
    virtual void polyline(const PointF* points, size_t n, const Pen& pen) = 0;
    // The outline of a box whose edges run along x, x + w, y and y + h
    // (a 1-pixel pen on Rect r outlines r with r.w - 1 and r.h - 1).
    virtual void rectOutline(const RectF& r, const Pen& pen) = 0;
    virtual void fillRect(const RectF& r, Colour c) = 0;
    // An ellipse in box r, filled and outlined (a mark on the track).
    virtual void ellipse(const RectF& r, const Pen& outline, Colour fill) = 0;
    virtual void text(const RectF& box, unsigned align, std::string_view utf8, Colour c) = 0;
    // Drawing stays inside r until unclip().
    virtual void clip(const RectF& r) = 0;
    virtual void unclip() = 0;
};

// The colours the window system gives (its theme); the curves' colours are
// the view's own (curveColour).
struct Theme {
    Colour base{255, 255, 255};         // the background
    Colour text{0, 0, 0};               // labels
    Colour mid{0xa0, 0xa0, 0xa0};       // strip frames
    Colour midlight{0xe3, 0xe3, 0xe3};  // grid lines
    Colour placeholder{0x80, 0x80, 0x80};  // units, "No data."
    Colour tipBase{0xff, 0xff, 0xdc}, tipText{0, 0, 0};  // the cursor's time label
};

// Text cut to fit width pixels with "…": at its end, or in its middle.
std::string elideRight(std::string_view utf8, double width, const TextMetrics& m);
std::string elideMiddle(std::string_view utf8, double width, const TextMetrics& m);

}  // namespace zor::flightdraw
