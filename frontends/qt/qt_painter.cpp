// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/qt_painter.h"

#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <vector>

namespace zor::flightview {
namespace {

// The view need not end in a zero byte, so its length goes along; it counts bytes, not characters.
QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QRectF toQ(const flightdraw::RectF& r) { return QRectF(r.x, r.y, r.w, r.h); }
QPointF toQ(const flightdraw::PointF& p) { return QPointF(p.x, p.y); }

}  // namespace

QColor toQColor(flightdraw::Colour c) { return QColor(c.r, c.g, c.b, c.a); }

double QtTextMetrics::textWidth(std::string_view utf8) const { return fm_.horizontalAdvance(fromUtf8(utf8)); }

// The metrics take the font and device that g has at this moment, so the font has to be set on g
// before this object is built; a later change would leave textWidth measuring with the old one.
QtPainter::QtPainter(QPainter& g) : g_(g), metrics_(QFontMetrics(g.font(), g.device())) {}

// Sets the pen, brush and antialiasing together, so a shape does not inherit them from the one
// drawn before. The hint stays on the painter afterwards, and fillRect and text draw with whatever
// was left.
void QtPainter::use(const flightdraw::Pen& pen) {
    QPen q(toQColor(pen.colour), pen.width, pen.style == flightdraw::LineStyle::Dash ? Qt::DashLine : Qt::SolidLine);
    g_.setPen(q);
    g_.setBrush(Qt::NoBrush);
    g_.setRenderHint(QPainter::Antialiasing, pen.smooth);
}

void QtPainter::lines(const flightdraw::LineF* lines, size_t n, const flightdraw::Pen& pen) {
    use(pen);
    std::vector<QLineF> q;
    q.reserve(n);
    for (size_t i = 0; i < n; ++i) q.emplace_back(toQ(lines[i].a), toQ(lines[i].b));
    g_.drawLines(q.data(), static_cast<int>(q.size()));
}

void QtPainter::polyline(const flightdraw::PointF* points, size_t n, const flightdraw::Pen& pen) {
    use(pen);
    std::vector<QPointF> q;
    q.reserve(n);
    for (size_t i = 0; i < n; ++i) q.push_back(toQ(points[i]));
    // The line stays open: the last point is not joined to the first.
    g_.drawPolyline(q.data(), static_cast<int>(q.size()));
}

void QtPainter::rectOutline(const flightdraw::RectF& r, const flightdraw::Pen& pen) {
    use(pen);
    // Only the border appears, because use() has cleared the brush.
    g_.drawRect(toQ(r));
}

void QtPainter::fillRect(const flightdraw::RectF& r, flightdraw::Colour c) { g_.fillRect(toQ(r), toQColor(c)); }

void QtPainter::ellipse(const flightdraw::RectF& r, const flightdraw::Pen& outline, flightdraw::Colour fill) {
    use(outline);
    // Has to follow use(), which would otherwise clear the fill again.
    g_.setBrush(toQColor(fill));
    g_.drawEllipse(toQ(r));
    g_.setBrush(Qt::NoBrush);
}

void QtPainter::text(const flightdraw::RectF& box, unsigned align, std::string_view utf8, flightdraw::Colour c) {
    // Each bit is translated on its own, so ALIGN_RIGHT with ALIGN_VCENTER becomes Qt::AlignRight
    // | Qt::AlignVCenter. With no bits set, Qt places the text at the top left.
    int flags = 0;
    if (align & flightdraw::ALIGN_LEFT) flags |= Qt::AlignLeft;
    if (align & flightdraw::ALIGN_RIGHT) flags |= Qt::AlignRight;
    if (align & flightdraw::ALIGN_HCENTER) flags |= Qt::AlignHCenter;
    if (align & flightdraw::ALIGN_TOP) flags |= Qt::AlignTop;
    if (align & flightdraw::ALIGN_BOTTOM) flags |= Qt::AlignBottom;
    if (align & flightdraw::ALIGN_VCENTER) flags |= Qt::AlignVCenter;
    if (align & flightdraw::TEXT_WRAP) flags |= Qt::TextWordWrap;
    g_.setPen(toQColor(c));
    g_.drawText(toQ(box), flags, fromUtf8(utf8));
}

// Replaces the clip in force instead of intersecting with it, so clips do not nest and one
// unclip() ends them.
void QtPainter::clip(const flightdraw::RectF& r) { g_.setClipRect(toQ(r)); }

void QtPainter::unclip() { g_.setClipping(false); }

// Colours come from the palette's current colour group.
flightdraw::Theme themeOf(const QPalette& p) {
    auto c = [](const QColor& q) {
        return flightdraw::Colour{static_cast<uint8_t>(q.red()), static_cast<uint8_t>(q.green()),
                                  static_cast<uint8_t>(q.blue()), static_cast<uint8_t>(q.alpha())};
    };
    flightdraw::Theme t;
    t.base = c(p.color(QPalette::Base));
    t.text = c(p.color(QPalette::Text));
    t.mid = c(p.color(QPalette::Mid));
    t.midlight = c(p.color(QPalette::Midlight));
    t.placeholder = c(p.color(QPalette::PlaceholderText));
    t.tipBase = c(p.color(QPalette::ToolTipBase));
    t.tipText = c(p.color(QPalette::ToolTipText));
    return t;
}

}  // namespace zor::flightview
