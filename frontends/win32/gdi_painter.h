// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's painter on Windows: the drawing layer's calls
// (ui/flightdraw/painter.h) as GDI calls on a device context, and the
// back buffer a window draws into before one copy to the screen, so that a
// redraw never shows half a picture.
//
// The pictures are laid out in pixels at 96 dots per inch, as on a screen at
// 100 %; the painter multiplies every coordinate, pen width and the font by
// the window's scale (dpi / 96), so the picture is as sharp and as large on
// a 150 % screen as the window's other controls. GDI draws no antialiased
// lines: a smooth pen is drawn plain.
#pragma once
#include "ui/flightdraw/painter.h"

#include <windows.h>

#include <vector>

namespace zor::win32ui {

class GdiPainter : public flightdraw::Painter {
public:
    // dc: where to draw; scale: device pixels per layout pixel; font: the
    // font texts are drawn in, already at the device's size (selected into
    // dc while the painter lives).
    GdiPainter(HDC dc, double scale, HFONT font);
    ~GdiPainter() override;
    GdiPainter(const GdiPainter&) = delete;
    GdiPainter& operator=(const GdiPainter&) = delete;

    double textWidth(std::string_view utf8) const override;
    double lineHeight() const override;

    void lines(const flightdraw::LineF* lines, size_t n, const flightdraw::Pen& pen) override;
    void polyline(const flightdraw::PointF* points, size_t n, const flightdraw::Pen& pen) override;
    void rectOutline(const flightdraw::RectF& r, const flightdraw::Pen& pen) override;
    void fillRect(const flightdraw::RectF& r, flightdraw::Colour c) override;
    void ellipse(const flightdraw::RectF& r, const flightdraw::Pen& outline, flightdraw::Colour fill) override;
    void text(const flightdraw::RectF& box, unsigned align, std::string_view utf8, flightdraw::Colour c) override;
    void clip(const flightdraw::RectF& r) override;
    void unclip() override;

private:
    int px(double v) const;
    POINT point(flightdraw::PointF p) const;
    RECT rect(const flightdraw::RectF& r) const;
    HPEN selectPen(const flightdraw::Pen& pen);

    HDC dc_;
    double scale_;
    HGDIOBJ oldFont_, oldPen_, oldBrush_;
    HPEN pen_ = nullptr;  // the pen selected last, made for penKey_
    flightdraw::Pen penKey_;
    double lineHeight_ = 0;
    std::vector<POINT> points_;
    std::vector<DWORD> counts_;
};

// A memory bitmap the size of a window's client area, kept between paints
// and made again when the size changes.
class BackBuffer {
public:
    ~BackBuffer();
    // A device context with a bitmap of at least w x h pixels selected.
    HDC begin(HDC screen, int w, int h);
    HDC dc() const { return dc_; }
    // Copies w x h pixels of the buffer to (x, y) of dest.
    void copyTo(HDC dest, int x, int y, int w, int h) const;

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    int w_ = 0, h_ = 0;
};

// The theme of the flight view's pictures in the system's colours.
flightdraw::Theme systemTheme();

}  // namespace zor::win32ui
