// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's map: the GPS track in metres east and north of its
// origin, at one scale on both axes, with the start and the end marked, the
// point at the plot cursor marked, and a scale bar. No map tiles.
#pragma once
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
    // The smallest extent shown (metres), so that a track standing still is
    // not blown up to fill the map.
    static constexpr double MIN_EXTENT_M = 50;

    explicit TrackMap(QWidget* parent = nullptr);

    void setModel(const flight::FlightModel* model);
    // The track grew or changed: its extent is measured again.
    void modelChanged();
    void setCursorTime(std::optional<int64_t> t);

    // The extent of the track in metres (east as x, north as y; empty
    // without a track).
    QRectF extent() const { return extent_; }
    // Where a point in metres lands on the widget.
    QPointF toScreen(double east, double north) const;
    // Metres per pixel, the same on both axes.
    double metresPerPixel() const;
    // The scale bar's length in metres.
    double scaleBarMetres() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF drawArea() const;
    // The track, its start and end and the scale bar; drawn again only when
    // the track or the size changed (a cursor move only draws its mark).
    void paintTrack(QPainter& g) const;

    QImage picture_;
    const flight::FlightModel* model_ = nullptr;
    QRectF extent_;
    std::optional<int64_t> cursor_;
};

}  // namespace zor::flightview
