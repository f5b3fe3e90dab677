// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/win32/gdi_painter.h"

#include "platform/win32/wide_text.h"

#include <cmath>

namespace zor::win32ui {
namespace {

// Turns drawing calls given in layout pixels into GDI calls in device pixels, and keeps a memory
// bitmap to draw into. A painter borrows a device context from construction to destruction: it
// puts its own font, pen and brush in place and hands the earlier ones back at the end. Outlines
// pass through one cached pen, while fills and text set what they need for each call. The buffer
// is separate: begin() supplies the context to draw on, and copyTo() then moves the finished
// pixels to another one.
COLORREF ref(flightdraw::Colour c) { return RGB(c.r, c.g, c.b); }

bool samePen(const flightdraw::Pen& a, const flightdraw::Pen& b) {
    return a.colour == b.colour && a.width == b.width && a.style == b.style;
}

}  // namespace

GdiPainter::GdiPainter(HDC dc, double scale, HFONT font) : dc_(dc), scale_(scale) {
    // The objects found in the context are kept for the destructor. The font goes in before the
    // metrics are read, because GetTextMetricsW measures the selected font.
    oldFont_ = SelectObject(dc_, font);
    oldPen_ = SelectObject(dc_, GetStockObject(NULL_PEN));
    oldBrush_ = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    SetBkMode(dc_, TRANSPARENT);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    // Back in layout pixels: a height of 24 with no leading at scale 1.5 gives 16.
    lineHeight_ = (tm.tmHeight + tm.tmExternalLeading) / scale_;
}

GdiPainter::~GdiPainter() {
    SelectClipRgn(dc_, nullptr);
    // The old pen must be back in the context before pen_ is deleted, since GDI objects must not
    // be deleted while selected.
    SelectObject(dc_, oldFont_);
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    if (pen_) DeleteObject(pen_);
}

int GdiPainter::px(double v) const { return static_cast<int>(std::lround(v * scale_)); }

// Rounds down from the pixel's centre, where px() rounds an edge to the nearest: at scale 1.5,
// coordinate 3 becomes floor(5.25) = 5.
POINT GdiPainter::point(flightdraw::PointF p) const {
    // A layout pixel's centre is where a line through it is drawn.
    return {static_cast<LONG>(std::floor((p.x + 0.5) * scale_)), static_cast<LONG>(std::floor((p.y + 0.5) * scale_))};
}

RECT GdiPainter::rect(const flightdraw::RectF& r) const { return {px(r.x), px(r.y), px(r.right()), px(r.bottom())}; }

// An unchanged pen returns at once without being selected again, which holds only while no other
// code selects a pen into dc_.
HPEN GdiPainter::selectPen(const flightdraw::Pen& pen) {
    if (pen_ && samePen(pen, penKey_)) return pen_;
    const int width = std::max(1, static_cast<int>(std::lround(pen.width * scale_)));
    HPEN made;
    // CreatePen dashes only pens one pixel wide, so wider ones need a geometric pen. A dashed
    // width of 1 at scale 1.5 rounds to 2 and comes here.
    if (pen.style == flightdraw::LineStyle::Dash && width > 1) {
        LOGBRUSH lb{BS_SOLID, ref(pen.colour), 0};
        made = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, static_cast<DWORD>(width), &lb, 0, nullptr);
    } else {
        made = CreatePen(pen.style == flightdraw::LineStyle::Dash ? PS_DASH : PS_SOLID, width, ref(pen.colour));
    }
    // The new pen replaces the old one in the context first, so that the old one is free to be
    // deleted.
    SelectObject(dc_, made);
    if (pen_) DeleteObject(pen_);
    pen_ = made;
    penKey_ = pen;
    return pen_;
}

double GdiPainter::textWidth(std::string_view utf8) const {
    const std::wstring w = platform::win32::widen(std::string(utf8));
    SIZE size{};
    GetTextExtentPoint32W(dc_, w.c_str(), static_cast<int>(w.size()), &size);
    return size.cx / scale_;
}

double GdiPainter::lineHeight() const { return lineHeight_; }

void GdiPainter::lines(const flightdraw::LineF* lines, size_t n, const flightdraw::Pen& pen) {
    if (n == 0) return;
    selectPen(pen);
    // All of them in one call: two points each, the end point drawn too
    // (GDI leaves a line's last pixel out).
    points_.clear();
    counts_.assign(n, 2);
    for (size_t i = 0; i < n; ++i) {
        POINT a = point(lines[i].a), b = point(lines[i].b);
        // The end moves one pixel along the longer axis: (2,5) to (6,5) is passed as ending at
        // (7,5), so pixels 2 to 6 are drawn. A line of no length becomes a single pixel.
        if (a.x == b.x && a.y == b.y)
            ++b.x;
        else if (std::abs(b.x - a.x) >= std::abs(b.y - a.y))
            b.x += b.x >= a.x ? 1 : -1;
        else
            b.y += b.y >= a.y ? 1 : -1;
        points_.push_back(a);
        points_.push_back(b);
    }
    PolyPolyline(dc_, points_.data(), counts_.data(), static_cast<DWORD>(n));
}

void GdiPainter::polyline(const flightdraw::PointF* points, size_t n, const flightdraw::Pen& pen) {
    if (n < 2) return;
    selectPen(pen);
    points_.clear();
    for (size_t i = 0; i < n; ++i) points_.push_back(point(points[i]));
    Polyline(dc_, points_.data(), static_cast<int>(n));
}

void GdiPainter::rectOutline(const flightdraw::RectF& r, const flightdraw::Pen& pen) {
    selectPen(pen);
    HGDIOBJ brush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    const POINT a = point({r.x, r.y}), b = point({r.right(), r.bottom()});
    // GDI's rectangle leaves the right and bottom edges' pixels out.
    Rectangle(dc_, a.x, a.y, b.x + 1, b.y + 1);
    SelectObject(dc_, brush);
}

void GdiPainter::fillRect(const flightdraw::RectF& r, flightdraw::Colour c) {
    const RECT box = rect(r);
    // A solid fill without making a brush: the background colour of an
    // opaque, empty ExtTextOut.
    const COLORREF old = SetBkColor(dc_, ref(c));
    ExtTextOutW(dc_, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
    SetBkColor(dc_, old);
}

// The added pixel offsets GDI's exclusion of the right and bottom edges; the brush is deselected
// before it is deleted.
void GdiPainter::ellipse(const flightdraw::RectF& r, const flightdraw::Pen& outline, flightdraw::Colour fill) {
    selectPen(outline);
    HBRUSH brush = CreateSolidBrush(ref(fill));
    HGDIOBJ old = SelectObject(dc_, brush);
    const RECT box = rect(r);
    Ellipse(dc_, box.left, box.top, box.right + 1, box.bottom + 1);
    SelectObject(dc_, old);
    DeleteObject(brush);
}

void GdiPainter::text(const flightdraw::RectF& box, unsigned align, std::string_view utf8, flightdraw::Colour c) {
    std::wstring w = platform::win32::widen(std::string(utf8));
    RECT r = rect(box);
    UINT flags = DT_NOPREFIX | DT_NOCLIP;
    // Right alignment wins when both horizontal flags are set, and left is the default.
    flags |= (align & flightdraw::ALIGN_RIGHT) ? DT_RIGHT : (align & flightdraw::ALIGN_HCENTER) ? DT_CENTER : DT_LEFT;
    if (align & flightdraw::TEXT_WRAP) {
        // Wrapped lines: measured first, then placed in the box as asked.
        RECT m = r;
        DrawTextW(dc_, w.c_str(), static_cast<int>(w.size()), &m, flags | DT_WORDBREAK | DT_CALCRECT);
        const int h = m.bottom - m.top;
        // DrawText honours DT_BOTTOM and DT_VCENTER only for single lines, so wrapped text is
        // shifted by its measured height. In a box 60 high, text 20 high moves down 20 when
        // centred.
        if (align & flightdraw::ALIGN_BOTTOM)
            r.top = r.bottom - h;
        else if (align & flightdraw::ALIGN_VCENTER)
            r.top += (r.bottom - r.top - h) / 2;
        flags |= DT_WORDBREAK;
    } else {
        flags |= DT_SINGLELINE;
        flags |= (align & flightdraw::ALIGN_BOTTOM) ? DT_BOTTOM : (align & flightdraw::ALIGN_VCENTER) ? DT_VCENTER : DT_TOP;
    }
    SetTextColor(dc_, ref(c));
    DrawTextW(dc_, w.c_str(), static_cast<int>(w.size()), &r, flags);
}

void GdiPainter::clip(const flightdraw::RectF& r) {
    const RECT box = rect(r);
    HRGN region = CreateRectRgn(box.left, box.top, box.right, box.bottom);
    // SelectClipRgn works with a copy, so the region can be deleted at once. It replaces an
    // earlier clip instead of intersecting with it.
    SelectClipRgn(dc_, region);
    DeleteObject(region);
}

void GdiPainter::unclip() { SelectClipRgn(dc_, nullptr); }

BackBuffer::~BackBuffer() {
    if (dc_) {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
}

HDC BackBuffer::begin(HDC screen, int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!dc_) {
        dc_ = CreateCompatibleDC(screen);
        // The context's initial bitmap is kept so that the destructor can select it again and free
        // bitmap_.
        old_ = GetCurrentObject(dc_, OBJ_BITMAP);
    }
    // The bitmap only grows, each side on its own: 800 x 600 followed by 600 x 900 gives 800 x
    // 900. A new bitmap does not take over the old picture, so the caller must draw everything
    // again. It is made compatible with screen because a fresh memory context is monochrome.
    if (w > w_ || h > h_ || !bitmap_) {
        HBITMAP made = CreateCompatibleBitmap(screen, std::max(w, w_), std::max(h, h_));
        SelectObject(dc_, made);
        if (bitmap_) DeleteObject(bitmap_);
        bitmap_ = made;
        w_ = std::max(w, w_);
        h_ = std::max(h, h_);
    }
    return dc_;
}

void BackBuffer::copyTo(HDC dest, int x, int y, int w, int h) const {
    if (dc_) BitBlt(dest, x, y, w, h, dc_, 0, 0, SRCCOPY);
}

// Colours are read at the time of the call, so a later change of system colours needs another
// call.
flightdraw::Theme systemTheme() {
    auto c = [](int index) {
        const COLORREF v = GetSysColor(index);
        return flightdraw::Colour{GetRValue(v), GetGValue(v), GetBValue(v), 255};
    };
    flightdraw::Theme t;
    t.base = c(COLOR_WINDOW);
    t.text = c(COLOR_WINDOWTEXT);
    t.mid = c(COLOR_BTNSHADOW);
    t.midlight = c(COLOR_3DLIGHT);
    t.placeholder = c(COLOR_GRAYTEXT);
    t.tipBase = c(COLOR_INFOBK);
    t.tipText = c(COLOR_INFOTEXT);
    return t;
}

}  // namespace zor::win32ui
