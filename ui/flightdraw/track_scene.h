// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's map without a window system: the GPS track in metres
// east and north of its origin, at one scale on both axes, the start and the
// end marked, the point at the plot cursor marked, a scale bar, a north
// arrow and a legend. No map tiles. The track's line can be coloured by the
// altitude or the speed of its points (blue low, red high).
#pragma once
#include "ui/flightdraw/painter.h"
#include "flight/flight_model.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zor::flightdraw {

enum class TrackColouring { Plain, Altitude, Speed };

class TrackScene {
public:
    // The smallest extent shown (metres), so that a track standing still is
    // not blown up to fill the map.
    static constexpr double MIN_EXTENT_M = 50;
    static constexpr int MARGIN = 14;
    static constexpr int MARK_RADIUS = 5;
    // A click further than this from every point of the track picks none.
    static constexpr double PICK_PIXELS = 12;

    // The track's extent in metres (east x0..x1, north y0..y1).
    struct Extent {
        bool empty = true;
        double east0 = 0, north0 = 0, east1 = 0, north1 = 0;
    };

    void setModel(const flight::FlightModel* model);
    // The track grew or changed: its extent is measured again.
    void modelChanged();
    void setSize(int width, int height);
    void setColouring(TrackColouring c) { colouring_ = c; }
    TrackColouring colouring() const { return colouring_; }

    const Extent& extent() const { return extent_; }
    // Where a point in metres lands, in pixels.
    PointF toScreen(double east, double north) const;
    double metresPerPixel() const;
    // The scale bar's length in metres: about a quarter of the map's width,
    // rounded down to 1, 2 or 5 times a power of ten.
    double scaleBarMetres() const;
    // The time of the track point nearest to pixel q (none within PICK_PIXELS).
    std::optional<int64_t> timeNear(PointF q) const;
    // The colour of a point of the given altitude within the track's altitudes.
    Colour altitudeColour(double ele) const;
    // The colour of a point of the given speed (m/s) within the track's speeds.
    Colour speedColour(double speed) const;

    // The track, its marks, the scale bar, north arrow and legend (the
    // part that changes only with the track or the size).
    void drawTrack(Painter& g, const Theme& theme) const;
    // The cursor's mark (drawn over the picture of drawTrack).
    void drawCursor(Painter& g, int64_t t) const;
    // Said when there is no track.
    static constexpr const char* NO_TRACK = "No GPS positions.";

private:
    RectF drawArea() const;

    const flight::FlightModel* model_ = nullptr;
    Extent extent_;
    bool haveEle_ = false, haveSpeed_ = false;
    double ele0_ = 0, ele1_ = 0, speed0_ = 0, speed1_ = 0;
    int width_ = 200, height_ = 200;
    TrackColouring colouring_ = TrackColouring::Plain;
};

// "500 m", "2 km", "1.5 km".
std::string metresText(double m);

}  // namespace zor::flightdraw
