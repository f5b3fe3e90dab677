// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view's plots as a Qt widget: one strip per checked parameter,
// stacked over one shared time axis. What is shown and drawn is computed by
// flightdraw::PlotScene (ui/flightdraw/plot_scene.h), which paints through a
// QPainter here; this widget passes it its size, the mouse and the keys.
// The wheel zooms the time axis around the pointer, a drag pans it, the
// pointer sets the cursor, whose values the strip headers show; Ctrl+wheel
// zooms a strip's values and a double click on it undoes that. Strips that
// do not fit scroll (the scroll bar, Shift+wheel, Page Up/Down).
#pragma once
#include "ui/flightdraw/plot_scene.h"
#include "ui/plot_geometry.h"
#include "flight/flight_model.h"

#include <QLineF>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QScrollBar;

namespace zor::flightview {

class FlightPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int64_t MIN_SPAN_MS = flightdraw::PlotScene::MIN_SPAN_MS;
    // A window coarser than this many columns over the whole flight is drawn
    // from one overview of that many columns per parameter, made once per
    // data change, so zooming out costs the same however long the flight.
    static constexpr int OVERVIEW_COLUMNS = plotgeo::OVERVIEW_COLUMNS;
    static constexpr int64_t MIN_FLIGHT_MS = flightdraw::PlotScene::MIN_FLIGHT_MS;

    explicit FlightPlot(QWidget* parent = nullptr);

    void setModel(const flight::FlightModel* model);
    // The model's data changed: value axes are measured again, and a window
    // that showed the whole flight grows with it.
    void modelChanged();
    void setParameters(std::vector<size_t> parameters);
    // Value ranges measured elsewhere (a worker), by parameter index, so the
    // first picture need not measure them; kept until the data change.
    void presetRanges(const std::vector<flight::AxisRange>& ranges);
    // And a parameter's overview (plotgeo::overview with that span).
    void presetOverview(size_t p, std::vector<flight::Column> columns, int64_t span);
    // What the plots say while there is no curve to draw ("" for the usual
    // "No data." / "Tick a parameter to plot it.").
    void setEmptyText(const QString& text);
    QString emptyText() const;
    const std::vector<size_t>& parameters() const { return scene_.parameters(); }

    // The time window [t0, t1) in flight milliseconds, kept inside the flight.
    void setWindow(int64_t t0, int64_t t1);
    // The whole flight, also as it grows, until the window is set otherwise.
    void showWholeFlight();
    // factor < 1 zooms in; the time at aroundMs stays where it is on screen.
    void zoom(double factor, int64_t aroundMs);
    void pan(int64_t deltaMs);
    int64_t windowStart() const { return scene_.windowStart(); }
    int64_t windowEnd() const { return scene_.windowEnd(); }

    // From the flight's start, or on the GPS clock where the flight has it.
    void setTimeAxis(flightdraw::TimeAxis axis);

    void setCursorTime(std::optional<int64_t> t);
    std::optional<int64_t> cursorTime() const { return scene_.cursorTime(); }
    // Per checked parameter: "<device> <title>: <value as decoded>" at the
    // cursor (no value: "–").
    QStringList cursorTexts() const;
    // The cursor's time as the axis shows it ("1:05.3"; "" without a cursor).
    QString cursorTimeText() const;
    // A strip's heading as drawn in width pixels.
    QString headerText(size_t p, int width) const;

    // The lines that draw parameter p's curve in rect curve (what a strip paints).
    std::vector<QLineF> curveLines(size_t p, const QRect& curve) const;

    // Where things are on screen (the strips' common horizontal extent).
    QRect plotArea() const;
    int64_t timeAtX(double x) const;
    // Where a time label under x goes: centred, but never cut by the edges.
    QRectF timeLabelRect(double x, const QString& text) const;
    double xAtTime(int64_t t) const;

    // The scene that computes the picture (sized to the widget).
    const flightdraw::PlotScene& scene() const;
    QScrollBar* scrollBar() const { return scroll_; }

signals:
    void cursorMoved();
    // Zoomed or panned by the user (the live view stops following then).
    void windowChangedByUser();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    // Sizes the scene to the widget (less the scroll bar when the strips scroll).
    flightdraw::PlotScene& sized() const;
    void layoutScrollBar();

    mutable flightdraw::PlotScene scene_;
    QScrollBar* scroll_ = nullptr;
    std::optional<int> dragX_;
};

// Tick positions for an axis from lo to hi with about `count` ticks: steps of
// 1, 2 or 5 times a power of ten.
std::vector<double> niceTicks(double lo, double hi, int count);

}  // namespace zor::flightview
