// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/flight_view_track.h"

#include "frontends/qt/qt_painter.h"

#include <QMouseEvent>
#include <QPainter>

namespace zor::flightview {

// Shows a flight's track and reports a left click near it as a time. The drawn track is kept as an
// image: setModel(), modelChanged() and setColouring() throw it away, while setCursorTime() leaves
// it, so a moving cursor costs one image copy and one mark. paintEvent() makes the image again
// when it is null or no longer fits the widget.
TrackMap::TrackMap(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(tr("Click the track to put the plots' cursor there"));
}

const flightdraw::TrackScene& TrackMap::sized() const {
    scene_.setSize(width(), height());
    return scene_;
}

const flightdraw::TrackScene& TrackMap::scene() const { return sized(); }

void TrackMap::setModel(const flight::FlightModel* model) {
    scene_.setModel(model);
    // The old time belonged to the previous model's flight.
    cursor_.reset();
    picture_ = QImage();
    update();
}

void TrackMap::modelChanged() {
    scene_.modelChanged();
    picture_ = QImage();
    update();
}

void TrackMap::setCursorTime(std::optional<int64_t> t) {
    cursor_ = t;
    update();
}

void TrackMap::setColouring(flightdraw::TrackColouring c) {
    scene_.setColouring(c);
    picture_ = QImage();
    update();
}

QRectF TrackMap::extent() const {
    const flightdraw::TrackScene::Extent& e = scene_.extent();
    if (e.empty) return QRectF();
    return QRectF(QPointF(e.east0, e.north0), QPointF(e.east1, e.north1));
}

QPointF TrackMap::toScreen(double east, double north) const {
    const flightdraw::PointF p = sized().toScreen(east, north);
    return {p.x, p.y};
}

double TrackMap::metresPerPixel() const { return sized().metresPerPixel(); }

double TrackMap::scaleBarMetres() const { return sized().scaleBarMetres(); }

void TrackMap::paintEvent(QPaintEvent*) {
    sized();
    QPainter g(this);
    // The track is drawn again only when it or the size changed; a cursor
    // move only draws its mark over the kept picture.
    const qreal dpr = devicePixelRatioF();
    // Compared in device pixels: a 300 x 200 widget at a ratio of 1.5 needs a 450 x 300 image. A
    // move to a screen with another ratio therefore redraws it too.
    if (picture_.isNull() || picture_.size() != size() * dpr) {
        picture_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(dpr);
        QPainter p(&picture_);
        // A painter on an image does not take over the widget's font.
        p.setFont(font());
        QtPainter painter(p);
        scene_.drawTrack(painter, themeOf(palette()));
    }
    g.drawImage(0, 0, picture_);
    if (cursor_) {
        QtPainter painter(g);
        scene_.drawCursor(painter, *cursor_);
    }
}

void TrackMap::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A click too far from the track yields no time and sends nothing.
    if (const auto t = sized().timeNear({e->position().x(), e->position().y()})) emit pointPicked(*t);
}

}  // namespace zor::flightview
