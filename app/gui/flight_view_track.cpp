// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/flight_view_track.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zor::flightview {
namespace {

constexpr int MARGIN = 14;
constexpr int MARK_RADIUS = 5;

QString metresText(double m) {
    return m >= 1000 ? QStringLiteral("%1 km").arg(m / 1000) : QStringLiteral("%1 m").arg(m);
}

}  // namespace

TrackMap::TrackMap(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The map does not own the model, so the model must outlive its use here. Null is allowed and
// shows the text for a missing track.
void TrackMap::setModel(const flight::FlightModel* model) {
    model_ = model;
    cursor_.reset();
    modelChanged();
}

void TrackMap::modelChanged() {
    extent_ = QRectF();
    if (model_ && !model_->track().empty()) {
        // Starts from the first point rather than from zero, so that a track far from its origin
        // does not get an extent stretched to include it.
        double e0 = model_->track().front().east, e1 = e0, n0 = model_->track().front().north, n1 = n0;
        for (const flight::EnPoint& q : model_->track()) {
            e0 = std::min(e0, q.east), e1 = std::max(e1, q.east);
            n0 = std::min(n0, q.north), n1 = std::max(n1, q.north);
        }
        // The rectangle's top is the smallest north, upside down compared with the screen;
        // toScreen turns it round.
        extent_ = QRectF(QPointF(e0, n0), QPointF(e1, n1));
    }
    // A null picture makes the next paint draw the track again, even at an unchanged size.
    picture_ = QImage();
    update();
}

void TrackMap::setCursorTime(std::optional<int64_t> t) {
    cursor_ = t;
    update();
}

// The extra 18 pixels at the bottom keep the track clear of the scale bar and its label.
QRectF TrackMap::drawArea() const { return QRectF(rect()).adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN - 18); }

double TrackMap::metresPerPixel() const {
    const QRectF a = drawArea();
    const double w = std::max(extent_.width(), MIN_EXTENT_M), h = std::max(extent_.height(), MIN_EXTENT_M);
    // The axis that needs more metres per pixel decides, so the whole track fits: 1000 by 300 m in
    // 500 by 400 pixels gives 2 and 0.75, hence 2. The minimum extent keeps the result above zero
    // for a single point.
    return std::max(w / std::max(1.0, a.width()), h / std::max(1.0, a.height()));
}

QPointF TrackMap::toScreen(double east, double north) const {
    const QRectF a = drawArea();
    const double mpp = metresPerPixel();
    const QPointF c = extent_.center();
    // The middle of the extent lands in the middle of the draw area. North is subtracted because
    // screen y grows downwards.
    return {a.center().x() + (east - c.x()) / mpp, a.center().y() - (north - c.y()) / mpp};
}

double TrackMap::scaleBarMetres() const {
    // About a quarter of the map's width, rounded down to 1, 2 or 5 times a power of ten.
    const double want = metresPerPixel() * drawArea().width() / 4;
    // For a wanted 340 m the power of ten is 100; 200 still fits and 500 does not, so the bar is
    // 200 m. The logarithm needs a positive length, which the minimum widget size and minimum
    // extent provide.
    const double mag = std::pow(10.0, std::floor(std::log10(want)));
    double best = mag;
    for (double m : {2.0, 5.0})
        if (m * mag <= want) best = m * mag;
    return best;
}

void TrackMap::paintEvent(QPaintEvent*) {
    QPainter g(this);
    if (!model_ || model_->track().empty()) {
        g.fillRect(rect(), palette().base());
        g.setPen(palette().color(QPalette::PlaceholderText));
        g.drawText(rect(), Qt::AlignCenter, tr("No GPS positions."));
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // The picture is kept in device pixels, so moving the window to a screen with another scale
    // also draws it again.
    if (picture_.isNull() || picture_.size() != size() * dpr) {
        picture_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter starts, so that paintTrack can work in the widget's own
        // coordinates.
        picture_.setDevicePixelRatio(dpr);
        QPainter p(&picture_);
        paintTrack(p);
    }
    g.drawImage(0, 0, picture_);
    if (cursor_) {
        // The model may have no position for the cursor's time; then no mark is drawn.
        if (const auto q = model_->trackPointAt(*cursor_)) {
            g.setRenderHint(QPainter::Antialiasing, true);
            g.setPen(QPen(Qt::black, 1));
            g.setBrush(QColor(0xff, 0xd7, 0x00));
            g.drawEllipse(toScreen(q->east, q->north), MARK_RADIUS, MARK_RADIUS);
        }
    }
}

void TrackMap::paintTrack(QPainter& g) const {
    g.fillRect(rect(), palette().base());
    g.setRenderHint(QPainter::Antialiasing, true);

    // The path, one polyline per segment; points that land on the pixel of
    // the point before are left out, so tens of thousands cost little.
    std::vector<QPointF> line;
    auto flush = [&] {
        if (line.size() > 1) g.drawPolyline(line.data(), static_cast<int>(line.size()));
        line.clear();
    };
    g.setPen(QPen(QColor(0x1f, 0x77, 0xb4), 1.5));
    uint32_t segment = model_->track().front().segment;
    for (const flight::EnPoint& q : model_->track()) {
        // The old line is drawn before the new segment's first point is added, so nothing joins
        // the two.
        if (q.segment != segment) flush(), segment = q.segment;
        const QPointF s = toScreen(q.east, q.north);
        // The comparison is with the last point kept, not the last one read, so a slow drift still
        // adds a point once it reaches a full pixel.
        if (line.empty() || std::fabs(s.x() - line.back().x()) >= 1 || std::fabs(s.y() - line.back().y()) >= 1)
            line.push_back(s);
    }
    flush();

    auto mark = [&](const std::optional<flight::EnPoint>& q, const QColor& colour, bool square) {
        if (!q) return;
        const QPointF s = toScreen(q->east, q->north);
        g.setPen(QPen(Qt::black, 1));
        g.setBrush(colour);
        const QRectF box(s.x() - MARK_RADIUS, s.y() - MARK_RADIUS, 2 * MARK_RADIUS, 2 * MARK_RADIUS);
        square ? g.drawRect(box) : g.drawEllipse(box);
    };
    mark(model_->trackStart(), QColor(0x2c, 0xa0, 0x2c), false);
    // Drawn after the start, so the end's square lies on top where a flight ends where it began.
    mark(model_->trackEnd(), QColor(0xd6, 0x27, 0x28), true);

    // Scale bar, bottom left.
    const double metres = scaleBarMetres();
    // Uses the same scale as toScreen, so the bar can be held against the track directly.
    const double px = metres / metresPerPixel();
    const QPointF a(MARGIN, height() - MARGIN), b(MARGIN + px, height() - MARGIN);
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(QPen(palette().color(QPalette::Text), 2));
    g.drawLine(a, b);
    g.drawLine(a, a - QPointF(0, 5));
    g.drawLine(b, b - QPointF(0, 5));
    g.drawText(QPointF(b.x() + 6, b.y()), metresText(metres));
}

}  // namespace zor::flightview
