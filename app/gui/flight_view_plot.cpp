// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/flight_view_plot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zor::flightview {
namespace {

constexpr int LEFT_MARGIN = 70;   // value labels
constexpr int RIGHT_MARGIN = 10;
constexpr int TOP_MARGIN = 4;
constexpr int AXIS_HEIGHT = 22;   // time labels under the strips
constexpr int STRIP_GAP = 6;
constexpr int HEADER_HEIGHT = 16; // the strip's title and cursor value
constexpr double WHEEL_STEP = 0.8;  // one notch in: the window shrinks to 80 %

const QColor CURVE_COLOURS[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                QColor(0x94, 0x67, 0xbd), QColor(0xff, 0x7f, 0x0e), QColor(0x8c, 0x56, 0x4b),
                                QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The y of value v in rect r for an axis over range (clamped just outside r).
double valueY(const flight::AxisRange& range, const QRect& r, double v) {
    const double y = r.bottom() - 1 - (v - range.min) / (range.max - range.min) * (r.height() - 2);
    return std::clamp(y, static_cast<double>(r.top()) - 2, static_cast<double>(r.bottom()) + 2);
}

QString axisNumber(double v, double step) {
    int decimals = step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step))));
    return QString::number(v, 'f', decimals);
}

}  // namespace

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
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9 && ticks.size() < 100; t += step)
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
    return ticks;
}

FlightPlot::FlightPlot(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setMinimumSize(300, 160);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FlightPlot::setModel(const flight::FlightModel* model) {
    model_ = model;
    params_.clear();
    cursor_.reset();
    modelChanged();
    showWholeFlight();
}

void FlightPlot::modelChanged() {
    cache_.assign(model_ ? model_->parameters().size() : 0, Cache{});
    if (wholeFlight_) showWholeFlight();
    update();
}

void FlightPlot::setParameters(std::vector<size_t> parameters) {
    params_ = std::move(parameters);
    const size_t known = model_ ? model_->parameters().size() : 0;
    params_.erase(std::remove_if(params_.begin(), params_.end(), [known](size_t p) { return p >= known; }), params_.end());
    update();
}

int64_t FlightPlot::flightEnd() const { return std::max<int64_t>(model_ ? model_->endMs() : 0, MIN_FLIGHT_MS); }

void FlightPlot::setWindow(int64_t t0, int64_t t1) {
    const int64_t end = flightEnd();
    const int64_t span = std::clamp<int64_t>(t1 - t0, MIN_SPAN_MS, end);
    t0_ = std::clamp<int64_t>(t0, 0, end - span);
    t1_ = t0_ + span;
    wholeFlight_ = false;
    update();
}

void FlightPlot::showWholeFlight() {
    setWindow(0, flightEnd());
    wholeFlight_ = true;
}

void FlightPlot::zoom(double factor, int64_t aroundMs) {
    const double f = std::clamp(factor, 0.01, 100.0);
    const double a = static_cast<double>(aroundMs);
    setWindow(static_cast<int64_t>(std::llround(a - (a - static_cast<double>(t0_)) * f)),
              static_cast<int64_t>(std::llround(a + (static_cast<double>(t1_) - a) * f)));
}

void FlightPlot::pan(int64_t deltaMs) { setWindow(t0_ + deltaMs, t1_ + deltaMs); }

void FlightPlot::setCursorTime(std::optional<int64_t> t) {
    if (t == cursor_) return;
    cursor_ = t;
    update();
    emit cursorMoved();
}

QRect FlightPlot::plotArea() const {
    return QRect(LEFT_MARGIN, TOP_MARGIN, std::max(1, width() - LEFT_MARGIN - RIGHT_MARGIN),
                 std::max(1, height() - TOP_MARGIN - AXIS_HEIGHT));
}

int64_t FlightPlot::timeAtX(double x) const {
    const QRect a = plotArea();
    const double f = (x - a.left()) / a.width();
    return t0_ + static_cast<int64_t>(std::llround(f * static_cast<double>(t1_ - t0_)));
}

double FlightPlot::xAtTime(int64_t t) const {
    const QRect a = plotArea();
    return a.left() + static_cast<double>(t - t0_) * a.width() / static_cast<double>(t1_ - t0_);
}

FlightPlot::Cache& FlightPlot::cacheOf(size_t p) const {
    if (p >= cache_.size()) cache_.resize(p + 1);
    return cache_[p];
}

const flight::AxisRange& FlightPlot::rangeOf(size_t p) const {
    Cache& c = cacheOf(p);
    if (!c.range) c.range = model_->axisRange(p);
    return *c.range;
}

const std::vector<flight::Column>& FlightPlot::columnsOf(size_t p, int width) const {
    Cache& c = cacheOf(p);
    if (c.t0 == t0_ && c.t1 == t1_ && c.columns.size() == static_cast<size_t>(width)) return c.columns;
    c.t0 = t0_, c.t1 = t1_;
    const int64_t end = model_->endMs() + 1;
    const int64_t span = std::max<int64_t>(1, (end + OVERVIEW_COLUMNS - 1) / OVERVIEW_COLUMNS);
    // A pixel of at least four overview columns: taken from the overview
    // (each overview column goes whole to the pixel it starts in).
    if (static_cast<double>(t1_ - t0_) / width < 4.0 * static_cast<double>(span)) {
        c.columns = model_->decimate(p, t0_, t1_, width);
        return c.columns;
    }
    if (c.overviewSpan != span) {
        const int n = static_cast<int>((end + span - 1) / span);
        c.overview = model_->decimate(p, 0, n * span, n);
        c.overviewSpan = span;
    }
    c.columns.assign(static_cast<size_t>(width), flight::Column{});
    const double perPixel = static_cast<double>(t1_ - t0_) / width;
    const size_t first = static_cast<size_t>(std::max<int64_t>(0, t0_ / span));
    for (size_t k = first; k < c.overview.size() && static_cast<int64_t>(k) * span < t1_; ++k) {
        const flight::Column& o = c.overview[k];
        const int64_t start = static_cast<int64_t>(k) * span;
        if (start < t0_) continue;
        flight::Column& col = c.columns[std::min<size_t>(width - 1, static_cast<size_t>((start - t0_) / perPixel))];
        col.breakBefore |= o.breakBefore;
        if (o.count == 0) continue;
        if (col.count == 0) col.min = o.min, col.max = o.max;
        col.min = std::min(col.min, o.min);
        col.max = std::max(col.max, o.max);
        col.last = o.last;
        col.count += o.count;
    }
    return c.columns;
}

QString FlightPlot::headerOf(size_t p) const {
    const flight::ModelParameter& mp = model_->parameters()[p];
    return fromUtf8(model_->devices()[mp.device].name) + QLatin1Char(' ') + fromUtf8(mp.title);
}

QStringList FlightPlot::cursorTexts() const {
    QStringList out;
    if (!model_) return out;
    for (size_t p : params_) out << cursorText(p);
    return out;
}

QString FlightPlot::cursorText(size_t p) const {
    std::optional<flight::CursorValue> v;
    if (cursor_) v = model_->valueAt(p, *cursor_);
    return headerOf(p) + QStringLiteral(": ") + (v ? fromUtf8(v->text) : QStringLiteral("–"));
}

void FlightPlot::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), palette().base());
    const QRect area = plotArea();
    if (!model_ || params_.empty()) {
        g.setPen(palette().color(QPalette::PlaceholderText));
        g.drawText(area, Qt::AlignCenter,
                   model_ && model_->endMs() > 0 ? tr("Tick a parameter to plot it.") : tr("No data."));
        return;
    }
    const int n = static_cast<int>(params_.size());
    const int stripHeight = std::max(1, (area.height() - (n - 1) * STRIP_GAP) / n);
    for (int i = 0; i < n; ++i) {
        QRect r(area.left(), area.top() + i * (stripHeight + STRIP_GAP), area.width(), stripHeight);
        paintStrip(g, r, params_[static_cast<size_t>(i)], CURVE_COLOURS[i % std::size(CURVE_COLOURS)]);
    }
    paintTimeAxis(g, area);
    if (cursor_ && *cursor_ >= t0_ && *cursor_ < t1_) {
        g.setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DashLine));
        const double x = xAtTime(*cursor_);
        g.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
}

void FlightPlot::paintStrip(QPainter& g, const QRect& r, size_t p, const QColor& colour) const {
    const QRect curve = r.adjusted(0, HEADER_HEIGHT, 0, 0);
    g.setPen(palette().color(QPalette::Mid));
    g.drawRect(curve.adjusted(0, 0, -1, -1));

    // Header: device, label and unit, and the value at the cursor as decoded.
    const QString header = cursor_ ? cursorText(p) : headerOf(p);
    g.setPen(colour.darker(130));
    g.drawText(QRect(r.left() + 2, r.top(), r.width() - 4, HEADER_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter, header);

    const flight::AxisRange& range = rangeOf(p);
    if (!range.valid || curve.height() < 4) return;

    // Value axis: a few labelled lines, the unit under the top label.
    const std::vector<double> ticks = niceTicks(range.min, range.max, std::max(1, curve.height() / 30));
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : (range.max - range.min);
    for (double t : ticks) {
        const double y = valueY(range, curve, t);
        g.setPen(palette().color(QPalette::Midlight));
        g.drawLine(QPointF(curve.left() + 1, y), QPointF(curve.right() - 1, y));
        g.setPen(palette().color(QPalette::Text));
        g.drawText(QRectF(0, y - 8, LEFT_MARGIN - 4, 16), Qt::AlignRight | Qt::AlignVCenter, axisNumber(t, step));
    }
    const std::string& unit = model_->parameters()[p].unit;
    if (!unit.empty()) {
        g.setPen(palette().color(QPalette::PlaceholderText));
        g.drawText(QRect(0, curve.top(), LEFT_MARGIN - 4, 14), Qt::AlignRight | Qt::AlignTop, fromUtf8(unit));
    }

    const std::vector<QLineF> lines = curveLines(p, curve);
    g.save();
    g.setClipRect(curve.adjusted(1, 1, -1, -1));
    g.setPen(QPen(colour, 1.2));
    g.drawLines(lines.data(), static_cast<int>(lines.size()));
    g.restore();
}

// Per pixel column a line from its lowest to its highest value, joined to
// the column before unless a segment starts between them. Values beyond the
// axis (outliers) are drawn at its edge.
std::vector<QLineF> FlightPlot::curveLines(size_t p, const QRect& curve) const {
    std::vector<QLineF> lines;
    if (!model_ || p >= model_->parameters().size() || curve.width() < 1) return lines;
    const flight::AxisRange& range = rangeOf(p);
    if (!range.valid) return lines;
    const std::vector<flight::Column>& cols = columnsOf(p, curve.width());
    lines.reserve(cols.size() * 2);
    std::optional<QPointF> prev;
    for (size_t c = 0; c < cols.size(); ++c) {
        const flight::Column& col = cols[c];
        if (col.breakBefore) prev.reset();
        if (col.count == 0 || !std::isfinite(col.min) || !std::isfinite(col.max)) continue;
        const double x = curve.left() + static_cast<double>(c) + 0.5;
        const double yMin = valueY(range, curve, col.min), yMax = valueY(range, curve, col.max);
        if (prev) lines.emplace_back(*prev, QPointF(x, std::clamp(prev->y(), yMax, yMin)));
        lines.emplace_back(QPointF(x, yMin), QPointF(x, yMax));
        prev = QPointF(x, std::isfinite(col.last) ? valueY(range, curve, col.last) : yMax);
    }
    return lines;
}

void FlightPlot::paintTimeAxis(QPainter& g, const QRect& area) const {
    const double s0 = static_cast<double>(t0_) / 1000, s1 = static_cast<double>(t1_) / 1000;
    const std::vector<double> ticks = niceTicks(s0, s1, std::max(2, area.width() / 90));
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    for (double s : ticks) {
        const double x = xAtTime(static_cast<int64_t>(std::llround(s * 1000)));
        g.setPen(palette().color(QPalette::Midlight));
        g.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        g.setPen(palette().color(QPalette::Text));
        g.drawText(QRectF(x - 40, area.bottom() + 3, 80, AXIS_HEIGHT - 4), Qt::AlignHCenter | Qt::AlignTop,
                   axisNumber(s, step) + QStringLiteral(" s"));
    }
}

void FlightPlot::wheelEvent(QWheelEvent* e) {
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0) return;
    zoom(std::pow(WHEEL_STEP, notches), timeAtX(e->position().x()));
    emit windowChangedByUser();
    e->accept();
}

void FlightPlot::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) dragX_ = static_cast<int>(e->position().x());
    setCursorTime(timeAtX(e->position().x()));
}

void FlightPlot::mouseMoveEvent(QMouseEvent* e) {
    const int x = static_cast<int>(e->position().x());
    if (dragX_ && (e->buttons() & Qt::LeftButton)) {
        const int64_t delta = timeAtX(*dragX_) - timeAtX(x);
        dragX_ = x;
        if (delta != 0) {
            pan(delta);
            emit windowChangedByUser();
        }
        return;
    }
    if (plotArea().contains(e->position().toPoint())) setCursorTime(timeAtX(x));
}

void FlightPlot::mouseReleaseEvent(QMouseEvent*) { dragX_.reset(); }

}  // namespace zor::flightview
