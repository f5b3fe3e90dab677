// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view on Windows: a window beside the main one that shows a
// flight from a recording on the card, a .log file or the live stream, as
// the Qt window's flight view does. The flight is the core's FlightModel;
// the plots, the track and the summary are computed by the drawing layer
// (ui/flightdraw/) and drawn through the GDI painter (gdi_painter.h) into a
// back buffer. The window itself holds only controls: the parameter list
// with tick boxes (a device's box ticks all of its parameters; what is
// ticked is remembered per device in the settings, parameter_ticks.h), the buttons,
// the track's colouring, the summary, the loading row.
//
// Sources: a .log file read on a worker (FileLoad), and the jobs that write
// into feed() (a recording read from the card, real-time mode): every
// REFRESH_MS the window takes what the feed holds and redraws only then.
// In live mode the plots follow the last LIVE_WINDOW_MS until the user zooms
// or pans.
//
// Keys of the plots: wheel or + and -: zoom; drag or arrows: pan;
// Shift+arrows: the cursor; Home: the whole flight; Ctrl+wheel: a strip's
// values (double click: back); Page Up/Down and Shift+wheel: scroll the
// strips. A strip's heading dragged onto another strip draws its parameter
// there, dragged off the strips gives it its own strip again; a parameter of
// the list dragged onto a strip is ticked and drawn there; a strip's menu
// (right click) gives each parameter drawn in it its own strip again.
// Of the whole window: Ctrl+O open, Ctrl+E CSV, Ctrl+W close, F11 full
// screen. The time axis counts from the start, or shows the GPS clock's
// time of day in UTC or in this computer's time zone.
//
// What the window shows can be read from outside (its tests): the
// parameter list's lines carry their tick state as item data (0 unticked,
// 1 ticked, 2 some of a device's), the summary's lines are its columns
// separated by tabs, the plots' text is the cursor's time and values, one
// per line (a parameter drawn in another's strip with "+ " before it), and
// the map's text is its scale bar's length.
#pragma once
#include "ui/flight_export.h"
#include "ui/flight_view_feed.h"
#include "ui/flight_view_jobs.h"
#include "ui/parameter_ticks.h"
#include "ui/shown_flight.h"
#include "ui/flightdraw/plot_scene.h"
#include "ui/flightdraw/track_scene.h"
#include "frontends/win32/gdi_painter.h"
#include "flight/flight_model.h"
#include "platform/time_zone.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zor::win32ui {

using flightexport::ExportKind;

// The child windows' ids.
enum FlightViewId : int {
    IDC_FV_OPEN = 2001,
    IDC_FV_WHOLE = 2002,
    IDC_FV_FOLLOW = 2003,
    IDC_FV_GPS_CLOCK = 2004,
    IDC_FV_SOURCE = 2005,
    IDC_FV_EXPORT_FIRST = 2006,  // + ExportKind
    IDC_FV_PARAMETERS = 2010,
    IDC_FV_UNTICK_ALL = 2011,
    IDC_FV_PLOT = 2012,
    IDC_FV_TRACK_COLOUR = 2013,
    IDC_FV_MAP = 2014,
    IDC_FV_SUMMARY_LINE = 2015,
    IDC_FV_SUMMARY = 2016,
    IDC_FV_LOAD_TEXT = 2017,
    IDC_FV_PROGRESS = 2018,
    IDC_FV_CANCEL = 2019,
    IDC_FV_RETRY = 2020,
    IDC_FV_LOCAL_TIME = 2021,
};

class FlightWindow : public flightview::FedView {
public:
    static constexpr UINT REFRESH_MS = 100;
    static constexpr int64_t LIVE_WINDOW_MS = 60000;
    static constexpr size_t DEFAULT_CHECKED = flightview::ParameterTicks::DEFAULT_TICKED;
    static constexpr const char* CAPTION = "Flight view";

    // settings: where the view remembers the folders of its file dialogs and
    // the ticked parameters (null: nowhere); it must outlive the window.
    explicit FlightWindow(const Settings* settings = nullptr);
    ~FlightWindow() override;
    FlightWindow(const FlightWindow&) = delete;
    FlightWindow& operator=(const FlightWindow&) = delete;

    // Opens (made on first use, owned by owner) or raises the window.
    void show(HWND owner);
    bool visible() const;
    bool shown() const override { return visible(); }
    HWND handle() const { return hwnd_; }

    bool openLogFile(const std::string& path);
    bool loadingFile() const { return flight_.loading(); }
    void chooseLogFile();

    const std::shared_ptr<flightview::FlightFeed>& feed() const override { return flight_.feed(); }
    void expectFeed(const std::string& name, bool live) override;
    void feedEnded() override;
    bool feeding() const override { return flight_.feeding(); }
    bool live() const { return flight_.live(); }
    void refresh();

    void showLoadFailure(const std::string& text);
    void showLoadProgress(uint64_t done, uint64_t total) override;
    void showLoadStopped(const std::string& text = {});
    void showLoadNotice(const std::string& text);
    void clearLoadState() override;
    void loadStopped() override { showLoadStopped(); }
    void loadFailed(const std::string& text) override { showLoadFailure(text); }

    // The zone "Local time" shows the GPS clock in (kept by the caller;
    // nullptr: none, and the box stays off).
    void setTimeZone(const platform::TimeZone* zone);

    void exportFlight(ExportKind kind);
    void setParameterChecked(size_t p, bool checked);
    void untickAll();
    std::vector<size_t> checkedParameters() const;
    const flight::FlightModel& model() const { return flight_.model(); }

    // Retry after a failed read of a recording, Cancel while it is read
    // (the entry that started the job answers them).
    std::function<void()> onRetry, onCancel;

    // The window procedures' work (public for the procedures).
    LRESULT frameMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT plotMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT mapMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT listMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Keys of the whole window, wherever the focus is in it; true when taken.
    bool windowKey(const MSG& msg);
    bool filtering = false;  // the message filter is at work (it is asked again from inside)

private:
    using Source = flightview::ShownFlight::Source;
    struct ListRow {
        bool device = false;
        size_t index = 0;  // the device's index in the model, or the parameter's
    };

    void create(HWND owner);
    void makeFonts();
    void layout();
    HWND item(int id) const;
    double scale() const { return dpi_ / 96.0; }
    int px(int layoutPixels) const { return MulDiv(layoutPixels, static_cast<int>(dpi_), 96); }

    void newFlight(Source source, const std::string& name, bool live);
    void modelChanged();
    void syncParameterList();
    void fillParameterList();
    int tickState(const ListRow& row) const;
    void toggleRow(int index);
    void ticksChanged();
    void parametersChanged();
    void dropParameter(size_t p, POINT inPlot);
    void updateSummary();
    void updateTitle();
    void updateTimeAxis();
    void followLive();
    void pollFileLoad();
    void takeFileLoad(const flightview::FileLoad& load);
    void onCommand(int id, int code);
    void onHide();
    void box(const std::string& text, bool error);

    // The plots.
    flightdraw::PlotScene& sizedScene();
    void plotChanged(bool byUser);
    void cursorMoved();
    void updatePlotScroll();
    void paintPlot(HWND hwnd);
    void plotKey(UINT key);
    bool plotButton(UINT msg, double x, double y);
    void stripMenu(HWND hwnd, LPARAM screenPoint);
    // The map.
    void paintMap(HWND hwnd);
    void drawSummaryItem(const DRAWITEMSTRUCT& d);
    void drawParameterItem(const DRAWITEMSTRUCT& d);

    HWND hwnd_ = nullptr;
    HWND plot_ = nullptr, map_ = nullptr, list_ = nullptr, summary_ = nullptr;
    unsigned dpi_ = 96;
    HFONT font_ = nullptr;  // the controls' and the pictures' font, at the window's dpi
    BackBuffer plotBuffer_, mapBuffer_, mapPicture_;
    bool mapPictureValid_ = false;
    std::vector<int> summaryColumns_;  // the summary's column widths (device pixels)

    const Settings* settings_ = nullptr;
    flightview::ShownFlight flight_;
    flightview::ParameterTicks ticks_;
    bool follow_ = false;
    uint32_t loadStartTick_ = 0;

    std::string listSignature_;
    std::vector<ListRow> rows_;

    flightdraw::PlotScene scene_;
    const platform::TimeZone* zone_ = nullptr;
    flightdraw::TrackScene track_;
    std::optional<int> dragX_;
    std::optional<size_t> headingPressed_;  // a strip's heading under the pressed button: its parameter
    POINT pressedAt_{0, 0};
    bool draggingHeading_ = false;
    std::optional<size_t> listPressed_;  // a parameter's line of the list under the pressed button
    POINT listPressedAt_{0, 0};
    bool draggingParameter_ = false;
    bool loadRowShown_ = false;
    HHOOK hook_ = nullptr;           // the message filter that brings the window's keys
    WINDOWPLACEMENT placement_{};  // before full screen
    SIZE mapSize_{0, 0};             // the size the map's picture was drawn for
};

}  // namespace zor::win32ui
