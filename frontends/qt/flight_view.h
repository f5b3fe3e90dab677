// SPDX-License-Identifier: GPL-3.0-or-later
// The flight view: a second window beside the main one that shows a flight
// from a recording on the card, a .log file or the live stream. The flight
// itself is the core's FlightModel (flight/flight_model.h); this window only
// draws it: the parameter list with check boxes, the plots of the checked
// parameters (flight_view_plot.h), the GPS track (flight_view_track.h), a
// summary, and the CSV/GPX/KML exports of flight/flight_files.h.
//
// Sources:
//   - a .log file ("Open .log…"), read on the window thread;
//   - a job on a worker (a recording read from the card, real-time mode)
//     writing into feed(): the window takes what the feed holds every
//     REFRESH_MS and redraws only then, so a source never waits for drawing
//     and the window redraws at most ten times a second.
// In live mode the plots follow the last LIVE_WINDOW_MS until the user zooms
// or pans; "Whole flight" shows everything, "Follow" follows again.
//
// Given the settings, the view remembers in the settings file: the folder of
// each of its file dialogs, its place on the screen, the parameters ticked
// per device (by the device's name and the parameter's label) and the .log
// files opened last. It writes them when they change or when it closes,
// never while a flight is drawn.
#pragma once
#include "ui/flight_export.h"
#include "ui/flight_view_feed.h"
#include "ui/flight_view_jobs.h"
#include "ui/parameter_ticks.h"
#include "ui/shown_flight.h"
#include "flight/flight_model.h"
#include "platform/time_zone.h"

#include <QWidget>

#include <memory>
#include <set>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zor {
class Settings;
}

namespace zor::flightview {

class FlightPlot;
class TrackMap;

using ExportKind = flightexport::ExportKind;

class FlightView : public QWidget, public FedView {
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 100;
    static constexpr int64_t LIVE_WINDOW_MS = 60000;
    static constexpr size_t DEFAULT_CHECKED = ParameterTicks::DEFAULT_TICKED;  // numbers ticked when a source starts
    static constexpr size_t FILE_RECENT_SAMPLES = ShownFlight::FILE_RECENT_SAMPLES;
    static constexpr int RECENT_FILES = 8;  // .log files listed in the Open menu

    // settings: where the view remembers what it remembers (null: nothing is
    // remembered); it must outlive the view.
    explicit FlightView(QWidget* parent = nullptr, const zor::Settings* settings = nullptr);
    ~FlightView() override;

    // Starts reading a .log file on a worker (the loading row shows how far,
    // with Cancel); refresh() takes the flight when it is read. A file that
    // cannot be read is told in the view and in a box. False when no worker
    // could be started.
    bool openLogFile(const std::string& path);
    bool loadingFile() const { return flight_.loading(); }
    // "Open .log…": the open dialog, then openLogFile.
    void chooseLogFile();

    // The sink jobs write to. It takes data only after expectFeed().
    const std::shared_ptr<FlightFeed>& feed() const override { return flight_.feed(); }
    // A job is about to write into the feed: the view starts a new flight
    // (name shown until the source names itself) and takes what comes.
    void expectFeed(const std::string& name, bool live) override;
    // The job has ended (the feed keeps what arrived until the next step).
    void feedEnded() override;
    bool live() const { return flight_.live(); }
    // A job's feed is being shown (from expectFeed until feedEnded or another source).
    bool feeding() const override { return flight_.feeding(); }
    bool shown() const override { return isVisible(); }
    // One redraw step: takes what the feed holds into the model and, when
    // something came, updates list, plots, track and summary.
    void refresh();

    // The loading row above the plots: what is being read and how far, with
    // Cancel; or why it could not be read, with Retry.
    void showLoadFailure(const QString& text);
    // Reading: bytes arrived of total (the time left is reckoned from the
    // moment the source was expected), with Cancel.
    void showLoadProgress(uint64_t done, uint64_t total) override;
    // Cancelled: the row says so (what was read stays), with Retry.
    void showLoadStopped(const QString& text = {});
    // A remark on what was read (no buttons), e.g. lines that could not be read.
    void showLoadNotice(const QString& text);
    void clearLoadState() override;
    // A recording's read, stopped or failed (told by the entry).
    void loadStopped() override { showLoadStopped(); }
    void loadFailed(const std::string& text) override { showLoadFailure(QString::fromStdString(text)); }
    QWidget* loadRow() const { return loadRow_; }
    QLabel* loadText() const { return loadText_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progressBar() const { return progress_; }

    // The zone "Local time" shows the GPS clock in (kept by the caller;
    // nullptr: none, and the box stays off).
    void setTimeZone(const platform::TimeZone* zone);

    // Asks for a file name and writes the flight in that form.
    void exportFlight(ExportKind kind);

    // Parts, for the tests.
    const flight::FlightModel& model() const { return flight_.model(); }
    QTreeWidget* parameterList() const { return list_; }
    FlightPlot* plot() const { return plot_; }
    TrackMap* trackMap() const { return map_; }
    QTreeWidget* summaryTable() const { return summary_; }
    QLabel* summaryLine() const { return summaryLine_; }
    QPushButton* button(ExportKind kind) const;
    QPushButton* wholeFlightButton() const { return whole_; }
    QCheckBox* followBox() const { return follow_; }
    QCheckBox* gpsClockBox() const { return gpsClock_; }
    QCheckBox* localTimeBox() const { return localTime_; }
    QPushButton* untickAllButton() const { return untickAll_; }
    QComboBox* trackColourBox() const { return trackColour_; }
    QTimer* refreshTimer() const { return timer_; }
    size_t historyBytes() const { return flight_.historyBytes(); }
    // Ticks or unticks parameter p of the model (as a click on its box does).
    void setParameterChecked(size_t p, bool checked);
    // Unticks every parameter (the plots show none).
    void untickAll();
    std::vector<size_t> checkedParameters() const;

    // The Open button's menu: "Open .log…" and the recent files, rebuilt
    // each time it is shown.
    QMenu* openMenu() const { return openMenu_; }
    // The recent .log files, newest first, without those no longer there
    // (which are dropped from the settings as well).
    std::vector<std::string> recentFiles();

signals:
    // Retry after a failed read; Cancel while reading.
    void retryRequested();
    void cancelRequested();

protected:
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    using Source = ShownFlight::Source;
    void newFlight(Source source, const std::string& name, bool live);
    void modelChanged();
    void syncParameterList();
    void updateSummary();
    void updateTitle();
    void updateTimeAxis();
    void onItemChanged(QTreeWidgetItem* item);
    void followLive();
    void pollFileLoad();
    void takeFileLoad(const FileLoad& load);
    // What the view remembers in the settings.
    void restoreGeometry();
    void saveGeometry();
    void addRecentFile(const std::string& path);
    void fillOpenMenu();
    void ticksChanged();

    ShownFlight flight_;
    uint32_t loadStartTick_ = 0;

    const zor::Settings* settings_ = nullptr;
    ParameterTicks ticks_;
    bool saveQueued_ = false;  // the ticks are written once the step's changes are done
    std::string listSignature_;

    QTimer* timer_ = nullptr;
    QTreeWidget* list_ = nullptr;
    FlightPlot* plot_ = nullptr;
    TrackMap* map_ = nullptr;
    QTreeWidget* summary_ = nullptr;
    QLabel* summaryLine_ = nullptr;
    QLabel* sourceLine_ = nullptr;
    QToolButton* open_ = nullptr;
    QMenu* openMenu_ = nullptr;
    QPushButton* whole_ = nullptr;
    QCheckBox* follow_ = nullptr;
    QCheckBox* gpsClock_ = nullptr;
    QCheckBox* localTime_ = nullptr;
    QPushButton* untickAll_ = nullptr;
    QComboBox* trackColour_ = nullptr;
    QPushButton* exports_[3] = {};
    QWidget* loadRow_ = nullptr;
    QLabel* loadText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* retry_ = nullptr;
};

}  // namespace zor::flightview
