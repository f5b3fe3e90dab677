// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/flight_view_plot.h"

#include "frontends/qt/qt_painter.h"
#include "ui/flight_view_text.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zor::flightview {
namespace {

// Turns Qt events into calls on a scene object that holds the strips, time window and cursor, and
// then asks Qt for a repaint. Geometry questions go through sized(), which first gives the scene
// the widget's size less a showing scroll bar. Changes that can alter which strips exist also pass
// through layoutScrollBar(). windowChangedByUser comes only from the key, wheel and mouse
// handlers, so a listener can tell a user's zoom or pan from a call to setWindow() or pan().
constexpr double VALUE_WHEEL_STEP = 0.8;  // Ctrl+wheel, one notch in: a strip's values to 80 %

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

std::vector<double> niceTicks(double lo, double hi, int count) { return plotgeo::niceTicks(lo, hi, count); }

FlightPlot::FlightPlot(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt reports moves only while a button is held, and the cursor could not
    // follow a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(300, 160);
    // Qt no longer clears the background before paintEvent(), so whatever the scene does not paint
    // keeps its old pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    scroll_->hide();
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) {
        scene_.setScroll(v);
        update();
    });
}

// Const, on a mutable scene, so that the const getters can bring the size up to date before they
// ask. With a 16 pixel bar showing, a widget 800 wide gives the scene 784. isHidden() tells the
// bar's own state even while the widget itself is not on screen yet.
flightdraw::PlotScene& FlightPlot::sized() const {
    const int bar = scroll_->isHidden() ? 0 : scroll_->sizeHint().width();
    if (scene_.width() != width() - bar || scene_.height() != height()) scene_.setSize(width() - bar, height());
    return scene_;
}

const flightdraw::PlotScene& FlightPlot::scene() const { return sized(); }

// The scroll bar shows while the strips do not fit; the strips' height does
// not depend on the width, so the bar never changes whether it is needed.
void FlightPlot::layoutScrollBar() {
    // Measured at full width first; the closing sized() takes the bar's width off again once it is
    // decided whether the bar shows.
    scene_.setSize(width(), height());
    const int most = scene_.maxScroll();
    // setRange() can clamp the bar's old value. Unblocked, that would reach the scene through
    // valueChanged and overwrite the scroll position that setValue() reads from it below.
    const QSignalBlocker block(scroll_);
    if (most > 0) {
        const int bar = scroll_->sizeHint().width();
        const flightdraw::Rect area = scene_.plotArea();
        scroll_->setGeometry(width() - bar, area.y, bar, area.h);
        scroll_->setRange(0, most);
        scroll_->setPageStep(area.h);
        scroll_->setSingleStep(flightdraw::PlotScene::MIN_STRIP_HEIGHT / 2);
        scroll_->setValue(scene_.scroll());
        scroll_->show();
    } else {
        scroll_->hide();
    }
    sized();
}

void FlightPlot::resizeEvent(QResizeEvent*) { layoutScrollBar(); }

void FlightPlot::setModel(const flight::FlightModel* model) {
    scene_.setModel(model);
    layoutScrollBar();
    update();
}

// Does not lay out the scroll bar itself; paintEvent() does that before it draws.
void FlightPlot::modelChanged() {
    scene_.modelChanged();
    update();
}

void FlightPlot::setParameters(std::vector<size_t> parameters) {
    scene_.setParameters(std::move(parameters));
    layoutScrollBar();
    update();
}

void FlightPlot::presetRanges(const std::vector<flight::AxisRange>& ranges) { scene_.presetRanges(ranges); }

void FlightPlot::presetOverview(size_t p, std::vector<flight::Column> columns, int64_t span) {
    scene_.presetOverview(p, std::move(columns), span);
}

void FlightPlot::setEmptyText(const QString& text) {
    scene_.setEmptyText(text.toStdString());
    update();
}

QString FlightPlot::emptyText() const { return fromUtf8(scene_.emptyText()); }

void FlightPlot::setWindow(int64_t t0, int64_t t1) {
    scene_.setWindow(t0, t1);
    update();
}

void FlightPlot::showWholeFlight() {
    scene_.showWholeFlight();
    update();
}

void FlightPlot::zoom(double factor, int64_t aroundMs) {
    sized().zoom(factor, aroundMs);
    update();
}

void FlightPlot::pan(int64_t deltaMs) {
    scene_.pan(deltaMs);
    update();
}

// A guest moving into a host's strip can change how many strips there are, so the bar is laid out
// again. The result is the scene's own answer.
bool FlightPlot::overlay(size_t guest, size_t host) {
    const bool done = scene_.overlay(guest, host);
    layoutScrollBar();
    update();
    return done;
}

void FlightPlot::separate(size_t p) {
    scene_.separate(p);
    layoutScrollBar();
    update();
}

// Null when the height is on no strip. Otherwise the menu has one entry for each guest curve
// there, which gives that curve its own strip again; without guests it holds a disabled hint, so
// it is never empty. The entries capture the parameter by value because they run after the loop
// has ended.
std::unique_ptr<QMenu> FlightPlot::stripMenu(const QPoint& at) {
    if (!sized().stripAt(at.y())) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    const auto& params = scene_.model()->parameters();
    for (const size_t p : scene_.guestsAt(at.y()))
        menu->addAction(fromUtf8(flighttext::ownStripEntry(params[p].title)), this, [this, p] { separate(p); });
    if (menu->isEmpty()) menu->addAction(fromUtf8(flighttext::OVERLAY_HINT))->setEnabled(false);
    return menu;
}

void FlightPlot::contextMenuEvent(QContextMenuEvent* e) {
    if (auto menu = stripMenu(e->pos())) menu->exec(e->globalPos());
}

namespace {
// The payload is the parameter's index as decimal text: "12" gives 12, while "12a" or an empty
// text fails the conversion and counts as no parameter.
std::optional<size_t> droppedParameter(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(FlightPlot::PARAMETER_MIME)) return std::nullopt;
    bool ok = false;
    const qulonglong p = QString::fromLatin1(mime->data(FlightPlot::PARAMETER_MIME)).toULongLong(&ok);
    if (!ok) return std::nullopt;
    return static_cast<size_t>(p);
}
}  // namespace

void FlightPlot::dragEnterEvent(QDragEnterEvent* e) {
    // The position is not looked at yet: a drag may enter beside the strips and reach one later,
    // which dragMoveEvent() checks on each move.
    if (droppedParameter(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();  // a .log file: the view takes it
}

void FlightPlot::dragMoveEvent(QDragMoveEvent* e) {
    if (droppedParameter(e->mimeData()) && sized().stripAt(e->position().y()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void FlightPlot::dropEvent(QDropEvent* e) {
    const std::optional<size_t> p = droppedParameter(e->mimeData());
    const auto strip = sized().stripAt(e->position().y());
    if (!p || !strip) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // Only reports the drop, dragged parameter first, then the strip's. Nothing in the scene
    // changes here; that is up to whoever receives the signal.
    emit parameterDropped(*p, strip->parameter);
}

void FlightPlot::setTimeZone(const platform::TimeZone* zone) {
    scene_.setTimeZone(zone);
    update();
}

void FlightPlot::setTimeAxis(flightdraw::TimeAxis axis) {
    scene_.setTimeAxis(axis);
    update();
}

void FlightPlot::setCursorTime(std::optional<int64_t> t) {
    // When the scene reports no change there is neither a repaint nor a signal, so listeners hear
    // only of real moves.
    if (!scene_.setCursorTime(t)) return;
    update();
    emit cursorMoved();
}

QStringList FlightPlot::cursorTexts() const {
    QStringList out;
    for (const std::string& s : scene_.cursorTexts()) out << fromUtf8(s);
    return out;
}

QString FlightPlot::cursorTimeText() const { return fromUtf8(sized().cursorTimeText()); }

QString FlightPlot::headerText(size_t p, int width) const {
    // Measured with the widget's current font, since what fits into the width depends on it.
    return fromUtf8(scene_.headerText(p, width, QtTextMetrics(fontMetrics())));
}

std::vector<QLineF> FlightPlot::curveLines(size_t p, const QRect& curve) const {
    std::vector<QLineF> out;
    for (const flightdraw::LineF& l : sized().curveLines(p, {curve.x(), curve.y(), curve.width(), curve.height()}))
        out.emplace_back(l.a.x, l.a.y, l.b.x, l.b.y);
    return out;
}

QRect FlightPlot::plotArea() const {
    const flightdraw::Rect a = sized().plotArea();
    return QRect(a.x, a.y, a.w, a.h);
}

int64_t FlightPlot::timeAtX(double x) const { return sized().timeAtX(x); }

double FlightPlot::xAtTime(int64_t t) const { return sized().xAtTime(t); }

QRectF FlightPlot::timeLabelRect(double x, const QString& text) const {
    const flightdraw::RectF r = sized().timeLabelRect(x, text.toStdString(), QtTextMetrics(fontMetrics()));
    return QRectF(r.x, r.y, r.w, r.h);
}

void FlightPlot::paintEvent(QPaintEvent*) {
    // Done on each paint because calls such as modelChanged() leave the layout alone. It also
    // leaves the scene at its final size, so draw() can use scene_ directly.
    layoutScrollBar();
    QPainter g(this);
    QtPainter painter(g);
    scene_.draw(painter, themeOf(palette()));
}

// Keys (the plots take the focus when clicked): + and - zoom around the
// cursor (or the middle), the arrows pan by a tenth of the window, with
// Shift they move the cursor by a pixel, Home shows the whole flight (and
// undoes the strips' value zoom), Page Up/Down scroll the strips.
void FlightPlot::keyPressEvent(QKeyEvent* e) {
    flightdraw::PlotScene& s = sized();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift and the equals key, so the bare key zooms in as well.
    case Qt::Key_Equal: s.zoomStep(true); break;
    case Qt::Key_Minus: s.zoomStep(false); break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int sign = e->key() == Qt::Key_Left ? -1 : 1;
        if (shift) {
            // This path does not go through setCursorTime(), so it compares the times itself and
            // stays silent when the step moved nothing. It returns early because the time window
            // is unchanged and windowChangedByUser would be wrong.
            const auto before = s.cursorTime();
            s.cursorStep(sign);
            if (s.cursorTime() != before) emit cursorMoved();
            update();
            e->accept();
            return;
        }
        s.panStep(sign);
        break;
    }
    case Qt::Key_Home:
        s.showWholeFlight();
        s.resetValueZooms();
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Goes through the bar, whose valueChanged handler scrolls the scene and repaints. The
        // time window stays, so this returns before the signal below.
        scroll_->setValue(scroll_->value() + (e->key() == Qt::Key_PageUp ? -1 : 1) * scroll_->pageStep());
        e->accept();
        return;
    default: QWidget::keyPressEvent(e); return;
    }
    update();
    emit windowChangedByUser();
    e->accept();
}

void FlightPlot::wheelEvent(QWheelEvent* e) {
    const QPoint delta = e->angleDelta();
    // Qt counts 120 for one wheel notch: 240 gives 2, -120 gives -1, and 60 gives 0, which does
    // nothing. The horizontal part is used when there is no vertical one, as some platforms turn a
    // wheel with a modifier key sideways.
    const int notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120;
    if (notches == 0) return;
    flightdraw::PlotScene& s = sized();
    e->accept();
    if (e->modifiers() & Qt::ShiftModifier) {
        // Turning the wheel away from the user is positive and must lead up the strips, towards
        // smaller values, hence the minus.
        scroll_->setValue(scroll_->value() - notches * scroll_->singleStep());
        return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
        if (const auto strip = s.stripAt(e->position().y())) {
            // Two notches in leave 0.8 * 0.8 = 64 % of the value range, one notch out gives 1 /
            // 0.8 = 125 %. The time window is not touched, so windowChangedByUser is not sent.
            s.zoomValues(strip->parameter, std::pow(VALUE_WHEEL_STEP, notches), e->position().y());
            update();
        }
        // Also returns off the strips, so that Ctrl+wheel never falls through to the time zoom.
        return;
    }
    s.wheelZoom(notches, e->position().x());
    update();
    emit windowChangedByUser();
}

void FlightPlot::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // On a strip's heading: the start of a drag of its parameter, not a pan.
        headingPressed_ = sized().headingAt(e->position().x(), e->position().y());
        pressedAt_ = e->position().toPoint();
        if (headingPressed_) return;
        dragX_ = static_cast<int>(e->position().x());
    }
    // Reached by each press except a left one on a heading, so a right click moves the cursor too.
    setCursorTime(timeAtX(e->position().x()));
}

void FlightPlot::mouseDoubleClickEvent(QMouseEvent* e) {
    if (const auto strip = sized().stripAt(e->position().y())) {
        scene_.resetValueZoom(strip->parameter);
        update();
    }
    // Qt sends a double click in place of the second press; passing it on lets a pan or a heading
    // drag start from that press as well.
    mousePressEvent(e);
}

void FlightPlot::mouseMoveEvent(QMouseEvent* e) {
    const int x = static_cast<int>(e->position().x());
    if (headingPressed_ && (e->buttons() & Qt::LeftButton)) {
        // Until the pointer has gone the platform's drag distance this is still a click. Either
        // way the return below keeps the cursor and the time window still while a heading is held.
        if (!draggingHeading_ && (e->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
            draggingHeading_ = true;
            setCursor(Qt::ClosedHandCursor);
        }
        return;
    }
    if (dragX_ && (e->buttons() & Qt::LeftButton)) {
        // Old position minus new: at 100 ms per pixel, a drag 10 pixels to the right gives -1000
        // ms, so the window goes back in time and the curves follow the pointer.
        const int64_t delta = timeAtX(*dragX_) - timeAtX(x);
        // Each move is measured from the previous one, because pan() shifts what timeAtX()
        // returns; measuring from the first press would count earlier moves again.
        dragX_ = x;
        if (delta != 0) {
            pan(delta);
            emit windowChangedByUser();
        }
        return;
    }
    // Outside the plot area the cursor keeps its last time.
    if (plotArea().contains(e->position().toPoint())) setCursorTime(timeAtX(x));
}

// A heading dropped on another strip draws its parameter there; off the
// strips, the parameter gets its own strip again.
void FlightPlot::mouseReleaseEvent(QMouseEvent* e) {
    dragX_.reset();
    // The press state is cleared before any return, so nothing of it is left for the next press.
    const std::optional<size_t> p = std::exchange(headingPressed_, std::nullopt);
    // A heading that was pressed but not dragged far enough ends here and changes nothing.
    if (!std::exchange(draggingHeading_, false) || !p) return;
    unsetCursor();
    if (!sized().dropHeading(*p, e->position().y())) return;
    layoutScrollBar();
    update();
}

}  // namespace zor::flightview
