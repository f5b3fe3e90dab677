// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/flight_view_plot.h"

#include "app/flight_view_text.h"
#include "app/plot_geometry.h"

#include <QKeyEvent>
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

// The vertical scale of a curve drawn in rect r (its frame is r's outline).
plotgeo::ValueScale scaleOf(const flight::AxisRange& range, const QRect& r) {
    return plotgeo::valueScale(range.min, range.max, r.top(), r.height());
}

// For example, a step of 0.05 gives -log10 = 1.3, rounded up to 2 decimals, while a step of 20
// gives -1.3, which ends at 0 decimals after the clamp.
QString axisNumber(double v, double step) {
    // Decimals enough to tell the ticks apart (0 to 6); a step of 0 or one
    // that is no number gets 6, never the conversion of an infinity.
    const double wanted = step > 0 && std::isfinite(step) ? std::ceil(-std::log10(step)) : 6.0;
    const int decimals = static_cast<int>(std::clamp(wanted, 0.0, 6.0));
    return QString::number(v, 'f', decimals);
}

}  // namespace

std::vector<double> niceTicks(double lo, double hi, int count) { return plotgeo::niceTicks(lo, hi, count); }

FlightPlot::FlightPlot(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(300, 160);
    // Qt does not clear the background for this widget, so paintEvent must fill the whole
    // rectangle before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The plot keeps the bare pointer and does not own the model, so the model must stay alive until
// another one, or null, is set. The ticked parameters and the cursor belong to the old model and
// go; the cursor goes without a cursorMoved signal.
void FlightPlot::setModel(const flight::FlightModel* model) {
    model_ = model;
    params_.clear();
    cursor_.reset();
    modelChanged();
    showWholeFlight();
}

// Every cached range, overview and column set is thrown away here, so presetRanges and
// presetOverview have to be called after this, not before. A window the user has zoomed or panned
// stays where it is; only the whole-flight view follows the new end.
void FlightPlot::modelChanged() {
    cache_.assign(model_ ? model_->parameters().size() : 0, Cache{});
    if (wholeFlight_) showWholeFlight();
    update();
}

void FlightPlot::setParameters(std::vector<size_t> parameters) {
    params_ = std::move(parameters);
    const size_t known = model_ ? model_->parameters().size() : 0;
    // Indices the model does not have are dropped, because the drawing code uses the rest to index
    // parameters() unchecked. Without a model nothing is known and the list becomes empty, so the
    // model has to be set first.
    params_.erase(std::remove_if(params_.begin(), params_.end(), [known](size_t p) { return p >= known; }), params_.end());
    update();
}

// ranges is indexed by parameter number, not by strip. A range put here spares rangeOf from asking
// the model for it at the first paint.
void FlightPlot::presetRanges(const std::vector<flight::AxisRange>& ranges) {
    for (size_t p = 0; p < ranges.size(); ++p) cacheOf(p).range = ranges[p];
}

// The columns are used only if span equals the overview span columnsOf works out from the flight's
// end; with any other span they are replaced by a new overview.
void FlightPlot::presetOverview(size_t p, std::vector<flight::Column> columns, int64_t span) {
    Cache& c = cacheOf(p);
    c.overview = std::move(columns);
    c.overviewSpan = span;
}

void FlightPlot::setEmptyText(const QString& text) {
    emptyText_ = text;
    update();
}

QString FlightPlot::emptyText() const {
    if (!emptyText_.isEmpty()) return emptyText_;
    return model_ && model_->summary().dataMessages > 0 ? tr("Tick a parameter to plot it.") : tr("No data.");
}

// The lower limit gives an empty or missing model a window of some length, so that the conversions
// between time and pixels never divide by zero.
int64_t FlightPlot::flightEnd() const { return std::max<int64_t>(model_ ? model_->endMs() : 0, MIN_FLIGHT_MS); }

// The length is limited first and the start after it, so a window pushed past an end is moved back
// rather than cut. With a flight of 100000 ms, asking for -5000 to 15000 gives 0 to 20000.
// MIN_SPAN_MS must not exceed MIN_FLIGHT_MS, or the first clamp would have its limits crossed.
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
    // Set after setWindow, which clears the flag on each call.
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
    // The new time is stored before the signal goes out, so a slot that sets the same time again
    // stops here instead of recursing.
    if (t == cursor_) return;
    cursor_ = t;
    update();
    emit cursorMoved();
}

QRect FlightPlot::plotArea() const {
    // Both sides are at least 1 pixel, however small the widget is, since timeAtX divides by the
    // width.
    return QRect(LEFT_MARGIN, TOP_MARGIN, std::max(1, width() - LEFT_MARGIN - RIGHT_MARGIN),
                 std::max(1, height() - TOP_MARGIN - AXIS_HEIGHT));
}

// The inverse of xAtTime, rounded to whole milliseconds. The result is not limited to the window:
// an x left of the plot area gives a time before t0_.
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
    // Growing the vector can move its entries, so a reference from an earlier call may dangle
    // afterwards. Callers may hold one across further calls only for parameters that already have
    // an entry; modelChanged makes one for each parameter of the model.
    if (p >= cache_.size()) cache_.resize(p + 1);
    return cache_[p];
}

const flight::AxisRange& FlightPlot::rangeOf(size_t p) const {
    Cache& c = cacheOf(p);
    // Worked out once and kept until modelChanged. Unless the range was preset, model_ must not be
    // null here.
    if (!c.range) c.range = model_->axisRange(p);
    return *c.range;
}

const std::vector<flight::Column>& FlightPlot::columnsOf(size_t p, int width) const {
    Cache& c = cacheOf(p);
    // The columns fit exactly one window and one width; a repaint that changes neither, such as a
    // cursor move, reuses them.
    if (c.t0 == t0_ && c.t1 == t1_ && c.columns.size() == static_cast<size_t>(width)) return c.columns;
    c.t0 = t0_, c.t1 = t1_;
    const int64_t span = plotgeo::overviewSpan(model_->endMs());
    // A pixel of at least four overview columns: taken from the overview
    // (each overview column goes whole to the pixel it starts in).
    if (static_cast<double>(t1_ - t0_) / width < 4.0 * static_cast<double>(span)) {
        c.columns = model_->decimate(p, t0_, t1_, width);
        return c.columns;
    }
    // The overview does not depend on the window, so zooming and panning reuse it.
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
        // The division above rounds down, so the first column may start before the window: with a
        // span of 100 and t0_ at 250, k = 2 starts at 200. It has no pixel here, and its negative
        // offset must not reach the cast to size_t.
        if (start < t0_) continue;
        // The limit of width - 1 keeps a quotient that rounds up to the full width inside the
        // vector.
        flight::Column& col = c.columns[std::min<size_t>(width - 1, static_cast<size_t>((start - t0_) / perPixel))];
        // Taken over before the test for an empty column, so that a gap marked on a column without
        // values still breaks the curve.
        col.breakBefore |= o.breakBefore;
        if (o.count == 0) continue;
        // The first values replace the defaults of Column, which would otherwise count as data in
        // the min and max below.
        if (col.count == 0) col.min = o.min, col.max = o.max;
        col.min = std::min(col.min, o.min);
        col.max = std::max(col.max, o.max);
        // The overview is walked in time order, so the latest value of the pixel is the one that
        // remains.
        col.last = o.last;
        col.count += o.count;
    }
    return c.columns;
}

// The heading as it fits in width pixels: the device's name gives way first
// (cut in its middle), so the parameter and its value at the cursor stay.
QString FlightPlot::headerText(size_t p, int width) const {
    const flight::ModelParameter& mp = model_->parameters()[p];
    QString rest = fromUtf8(mp.title);
    if (cursor_) {
        std::optional<flight::CursorValue> v = model_->valueAt(p, *cursor_);
        rest += QStringLiteral(": ") + (v ? fromUtf8(v->text) : QStringLiteral("–"));
    }
    const QFontMetrics fm = fontMetrics();
    const QString device = fromUtf8(model_->devices()[mp.device].name);
    const int room = width - fm.horizontalAdvance(QLatin1Char(' ') + rest);
    // With no room for even two wide letters around an ellipsis, the device's name is left out
    // altogether, and the parameter's own text is cut at its end if need be.
    if (room < fm.horizontalAdvance(QStringLiteral("W…W"))) return fm.elidedText(rest, Qt::ElideRight, width);
    return fm.elidedText(device, Qt::ElideMiddle, room) + QLatin1Char(' ') + rest;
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

// Unlike headerText, this is never cut to a width. A dash stands for the value both without a
// cursor and when the model has no value at that time.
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
        g.drawText(area.adjusted(10, 0, -10, 0), Qt::AlignCenter | Qt::TextWordWrap, emptyText());
        return;
    }
    // The time grid goes under the strips' frames and curves, so that no grid
    // line hides a piece of a curve.
    paintTimeAxis(g, area, false);
    const int n = static_cast<int>(params_.size());
    // The gaps come off before the division: an area 400 high with 3 strips gives (400 - 12) / 3 =
    // 129 each, and the pixel left over stays empty at the bottom. The minimum of 1 covers more
    // strips than the height can hold.
    const int stripHeight = std::max(1, (area.height() - (n - 1) * STRIP_GAP) / n);
    for (int i = 0; i < n; ++i) {
        QRect r(area.left(), area.top() + i * (stripHeight + STRIP_GAP), area.width(), stripHeight);
        // The colour goes by the strip's place, not by the parameter, and repeats after the last
        // entry of the table.
        paintStrip(g, r, params_[static_cast<size_t>(i)], CURVE_COLOURS[i % std::size(CURVE_COLOURS)]);
    }
    paintTimeAxis(g, area, true);
    // The window is half-open: a cursor at t1_ is already outside it. A cursor outside is kept but
    // not drawn.
    if (cursor_ && *cursor_ >= t0_ && *cursor_ < t1_) {
        g.setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DashLine));
        const double x = xAtTime(*cursor_);
        g.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
}

void FlightPlot::paintStrip(QPainter& g, const QRect& r, size_t p, const QColor& colour) const {
    const QRect curve = r.adjusted(0, HEADER_HEIGHT, 0, 0);
    g.setPen(palette().color(QPalette::Mid));
    // drawRect with a one-pixel pen covers one pixel more than the given width and height, hence
    // the -1.
    g.drawRect(curve.adjusted(0, 0, -1, -1));

    // Header: device, label and unit, and the value at the cursor as decoded.
    g.setPen(colour.darker(130));
    g.drawText(QRect(r.left() + 2, r.top(), r.width() - 4, HEADER_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter,
               headerText(p, r.width() - 4));

    const flight::AxisRange& range = rangeOf(p);
    // A strip without a valid range, or too low to show a curve, keeps its frame and heading.
    if (!range.valid || curve.height() < 4) return;

    // Value axis: a few labelled lines, the unit under the top label.
    const std::vector<double> ticks = niceTicks(range.min, range.max, std::max(1, curve.height() / 30));
    // The step decides how many decimals the labels get; with a single tick there is no distance
    // to take, so the length of the range stands in.
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : (range.max - range.min);
    const plotgeo::ValueScale scale = scaleOf(range, curve);
    for (double t : ticks) {
        const double y = scale.y(t);
        g.setPen(palette().color(QPalette::Midlight));
        g.drawLine(QPointF(curve.left() + 1, y), QPointF(curve.right() - 1, y));
        g.setPen(palette().color(QPalette::Text));
        g.drawText(QRectF(0, y - 8, LEFT_MARGIN - 4, 16), Qt::AlignRight | Qt::AlignVCenter, axisNumber(t, step));
    }
    const std::string& unit = model_->parameters()[p].unit;
    if (!unit.empty()) {
        // Beside the strip's heading, where no tick label goes.
        g.setPen(palette().color(QPalette::PlaceholderText));
        g.drawText(QRect(0, r.top(), LEFT_MARGIN - 4, HEADER_HEIGHT), Qt::AlignRight | Qt::AlignVCenter,
                   fontMetrics().elidedText(fromUtf8(unit), Qt::ElideRight, LEFT_MARGIN - 4));
    }

    const std::vector<QLineF> lines = curveLines(p, curve);
    g.save();
    // Keeps the curve off the frame, even where values at the axis limits are drawn with the
    // thicker pen.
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
    const plotgeo::ValueScale scale = scaleOf(range, curve);
    lines.reserve(cols.size() * 2);
    std::optional<QPointF> prev;
    for (size_t c = 0; c < cols.size(); ++c) {
        const flight::Column& col = cols[c];
        // Checked before empty columns are skipped, so a break on a column without values still
        // separates its neighbours.
        if (col.breakBefore) prev.reset();
        if (col.count == 0 || !std::isfinite(col.min) || !std::isfinite(col.max)) continue;
        const double x = curve.left() + static_cast<double>(c) + 0.5;
        const double yMin = scale.y(col.min), yMax = scale.y(col.max);
        // The join goes to the nearest point of the new column's line. If that line runs from y 40
        // to 60, a previous y of 50 joins level at 50, and one of 80 joins at 60. Screen y grows
        // downwards, so yMax is the smaller number and has to be the clamp's lower limit.
        if (prev) lines.emplace_back(*prev, QPointF(x, std::clamp(prev->y(), yMax, yMin)));
        lines.emplace_back(QPointF(x, yMin), QPointF(x, yMax));
        // The next join starts from the column's last value, not from the end of its line, so it
        // follows the order in time. A last value that is not finite falls back to the top of the
        // line.
        prev = QPointF(x, std::isfinite(col.last) ? scale.y(col.last) : yMax);
    }
    return lines;
}

void FlightPlot::paintTimeAxis(QPainter& g, const QRect& area, bool labels) const {
    int64_t step = 1000;
    // Asks for about one tick per 90 pixels, so that the labels have room: an area 720 wide asks
    // for 8.
    const std::vector<int64_t> ticks = plotgeo::timeTicks(t0_, t1_, std::max(2, area.width() / 90), step);
    for (int64_t t : ticks) {
        const double x = xAtTime(t);
        if (!labels) {
            g.setPen(palette().color(QPalette::Midlight));
            g.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
            continue;
        }
        g.setPen(palette().color(QPalette::Text));
        g.drawText(timeLabelRect(x, timeLabel(t, step)), Qt::AlignHCenter | Qt::AlignTop, timeLabel(t, step));
    }
    // The cursor's time, over the labels.
    if (labels && cursor_ && *cursor_ >= t0_ && *cursor_ < t1_) {
        const QString text = cursorTimeText();
        const QRectF box = timeLabelRect(xAtTime(*cursor_), text);
        g.fillRect(box, palette().color(QPalette::ToolTipBase));
        g.setPen(palette().color(QPalette::ToolTipText));
        g.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

QString FlightPlot::timeLabel(int64_t t, int64_t stepMs) const {
    return fromUtf8(flighttext::clockTime(t, stepMs));
}

QString FlightPlot::cursorTimeText() const {
    if (!cursor_) return {};
    // As exact as a pixel can tell.
    const double msPerPixel = static_cast<double>(t1_ - t0_) / std::max(1, plotArea().width());
    // For example, 600000 ms across 800 pixels is 750 ms per pixel, so the time is given in steps
    // of 100 ms.
    return fromUtf8(flighttext::clockTime(*cursor_, msPerPixel >= 1000 ? 1000 : msPerPixel >= 100 ? 100 : 10));
}

// A time label centred under x, moved inside the widget where it would be cut.
QRectF FlightPlot::timeLabelRect(double x, const QString& text) const {
    const double w = fontMetrics().horizontalAdvance(text) + 6;
    // The inner max keeps the upper limit from going negative when the text is wider than the
    // widget; such a label starts at 0.
    const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
    return QRectF(left, plotArea().bottom() + 3, w, AXIS_HEIGHT - 4);
}

// Keys (the plots take the focus when clicked): + and - zoom around the
// cursor (or the middle), the arrows pan by a tenth of the window, with
// Shift they move the cursor by a pixel, Home shows the whole flight.
void FlightPlot::keyPressEvent(QKeyEvent* e) {
    const int64_t span = t1_ - t0_;
    // A cursor outside the window is not used as the zoom centre, since zooming around a point out
    // of sight would move the visible curves away.
    const int64_t middle = cursor_ && *cursor_ >= t0_ && *cursor_ < t1_ ? *cursor_ : t0_ + span / 2;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift and the equals key, so the unshifted key zooms in as well.
    case Qt::Key_Equal: zoom(WHEEL_STEP, middle); break;
    case Qt::Key_Minus: zoom(1 / WHEEL_STEP, middle); break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int sign = e->key() == Qt::Key_Left ? -1 : 1;
        if (shift) {
            const int64_t pixel = std::max<int64_t>(1, span / std::max(1, plotArea().width()));
            setCursorTime(std::clamp<int64_t>((cursor_ ? *cursor_ : middle) + sign * pixel, 0, flightEnd()));
            // Moving the cursor leaves the window as it is, so this returns before
            // windowChangedByUser; cursorMoved reports the step instead.
            return;
        }
        // At least 1 ms, as a tenth of a very short window would round down to nothing.
        pan(sign * std::max<int64_t>(1, span / 10));
        break;
    }
    case Qt::Key_Home: showWholeFlight(); break;
    default: QWidget::keyPressEvent(e); return;
    }
    emit windowChangedByUser();
    e->accept();
}

void FlightPlot::wheelEvent(QWheelEvent* e) {
    // Qt reports 120 for one notch of a common wheel.
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0) return;
    // Turning the other way makes notches negative: -1 gives 1 / 0.8 = 1.25, which undoes one
    // notch in, apart from rounding and the flight's limits.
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
        // Both times are read before the pan, against the same window. With 10 ms per pixel, a
        // drag of 30 pixels to the right gives -300 ms: the window goes back in time and the curve
        // follows the pointer.
        const int64_t delta = timeAtX(*dragX_) - timeAtX(x);
        dragX_ = x;
        if (delta != 0) {
            pan(delta);
            emit windowChangedByUser();
        }
        // The cursor stays where the press put it while the plot is dragged.
        return;
    }
    if (plotArea().contains(e->position().toPoint())) setCursorTime(timeAtX(x));
}

void FlightPlot::mouseReleaseEvent(QMouseEvent*) { dragX_.reset(); }

}  // namespace zor::flightview
