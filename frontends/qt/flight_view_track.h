// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's map as a Qt widget: flightdraw::TrackScene
// (ui/flightdraw/track_scene.h) computes and paints it through a QPainter;
// this widget keeps the picture of the track between cursor moves and turns
// a click near the track into a cursor time.
#pragma once
#include "ui/flightdraw/track_scene.h"
#include "flight/flight_model.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace zor::flightview {

class TrackMap : public QWidget {
    Q_OBJECT
public:
    static constexpr double MIN_EXTENT_M = flightdraw::TrackScene::MIN_EXTENT_M;

    explicit TrackMap(QWidget* parent = nullptr);

    void setModel(const flight::FlightModel* model);
    // The track grew or changed: its extent is measured again.
    void modelChanged();
    void setCursorTime(std::optional<int64_t> t);
    // Plain, or coloured by the points' altitude.
    void setColouring(flightdraw::TrackColouring c);

    // The extent of the track in metres (east as x, north as y; empty
    // without a track).
    QRectF extent() const;
    // Where a point in metres lands on the widget.
    QPointF toScreen(double east, double north) const;
    // Metres per pixel, the same on both axes.
    double metresPerPixel() const;
    // The scale bar's length in metres.
    double scaleBarMetres() const;
    const flightdraw::TrackScene& scene() const;

signals:
    // A click near the track: the time of its nearest point.
    void pointPicked(int64_t timeMs);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    const flightdraw::TrackScene& sized() const;

    QImage picture_;
    mutable flightdraw::TrackScene scene_;
    std::optional<int64_t> cursor_;
};

}  // namespace zor::flightview
