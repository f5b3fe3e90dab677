// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's painter interface (ui/flightdraw/painter.h) on QPainter,
// the width of texts from a widget's font, and the theme from its palette.
#pragma once
#include "ui/flightdraw/painter.h"

#include <QFontMetrics>
#include <QPalette>

class QPainter;
class QWidget;

namespace zor::flightview {

class QtTextMetrics : public flightdraw::TextMetrics {
public:
    explicit QtTextMetrics(const QFontMetrics& fm) : fm_(fm) {}
    double textWidth(std::string_view utf8) const override;
    double lineHeight() const override { return fm_.height(); }

private:
    QFontMetrics fm_;
};

class QtPainter : public flightdraw::Painter {
public:
    // Draws with g in the font g has (the widget's).
    explicit QtPainter(QPainter& g);
    double textWidth(std::string_view utf8) const override { return metrics_.textWidth(utf8); }
    double lineHeight() const override { return metrics_.lineHeight(); }
    void lines(const flightdraw::LineF* lines, size_t n, const flightdraw::Pen& pen) override;
    void polyline(const flightdraw::PointF* points, size_t n, const flightdraw::Pen& pen) override;
    void rectOutline(const flightdraw::RectF& r, const flightdraw::Pen& pen) override;
    void fillRect(const flightdraw::RectF& r, flightdraw::Colour c) override;
    void ellipse(const flightdraw::RectF& r, const flightdraw::Pen& outline, flightdraw::Colour fill) override;
    void text(const flightdraw::RectF& box, unsigned align, std::string_view utf8, flightdraw::Colour c) override;
    void clip(const flightdraw::RectF& r) override;
    void unclip() override;

private:
    void use(const flightdraw::Pen& pen);
    QPainter& g_;
    QtTextMetrics metrics_;
};

flightdraw::Theme themeOf(const QPalette& palette);
QColor toQColor(flightdraw::Colour c);

}  // namespace zor::flightview
