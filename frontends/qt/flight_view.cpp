// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/flight_view.h"

#include "frontends/qt/flight_view_plot.h"
#include "frontends/qt/flight_view_track.h"
#include "ui/flightdraw/summary_rows.h"
#include "flight/flight_files.h"
#include "flight/log_parser.h"
#include "jobs/settings.h"
#include "ui/flight_view_text.h"
#include "ui/job_dialogs.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QToolButton>
#include <QShortcut>
#include <QUrl>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zor::flightview {
namespace {

constexpr int PARAMETER_ROLE = Qt::UserRole;  // the model's parameter index of a list line
const char* const CAPTION = "Flight view";

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The parameter list: a parameter's line dragged onto a strip of the plots
// carries its index (FlightPlot::PARAMETER_MIME).
class ParameterList : public QTreeWidget {
protected:
    QStringList mimeTypes() const override { return {FlightPlot::PARAMETER_MIME}; }
    // Device lines have no index under PARAMETER_ROLE and are passed over; the first parameter
    // line found is the one carried. With none, the null result means no drag starts. The caller
    // owns the returned object.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        for (const QTreeWidgetItem* item : items) {
            const QVariant p = item->data(0, PARAMETER_ROLE);
            if (!p.isValid()) continue;
            auto* mime = new QMimeData;
            mime->setData(FlightPlot::PARAMETER_MIME, QByteArray::number(p.toULongLong()));
            return mime;
        }
        return nullptr;
    }
};

// Only the error icon changes the title; other messages carry the view's caption.
void box(const std::string& text, platform::Icon icon) {
    platform::prompter().messageBox(text, icon == platform::Icon::Error ? "Error" : CAPTION, icon,
                                    platform::Buttons::Ok);
}

// Where the view keeps what it remembers in the settings file.
const char* const PLACE_SECTION = "FlightView";    // Left, Top, Width, Height, Maximized
const char* const RECENT_SECTION = "RecentFiles";  // File1 (newest) .. File8
constexpr int WHOLE_VALUE = 1 << 20;

// Counts from 0 in the code and from 1 in the file: index 0 is "File1".
std::string recentKey(int i) { return "File" + std::to_string(i + 1); }

}  // namespace

// Builds the widgets, connects them and only then calls newFlight, which already works on the
// list, the plots, the map, the clock boxes and the loading row. Widgets created without a parent
// get one when a layout or the splitter takes them in.
FlightView::FlightView(QWidget* parent, const zor::Settings* settings)
    : QWidget(parent, Qt::Window), settings_(settings), ticks_(flight_, settings) {
    setWindowTitle(CAPTION);
    resize(1100, 700);

    // Open: a click opens the dialog, the arrow the recent files.
    open_ = new QToolButton;
    open_->setText(tr("Open .log…"));
    open_->setPopupMode(QToolButton::MenuButtonPopup);
    openMenu_ = new QMenu(open_);
    openMenu_->setToolTipsVisible(true);
    open_->setMenu(openMenu_);
    connect(openMenu_, &QMenu::aboutToShow, this, &FlightView::fillOpenMenu);
    whole_ = new QPushButton(tr("Whole flight"));
    follow_ = new QCheckBox(tr("Follow"));
    // Only a live feed can be followed, so expectFeed enables the box and feedEnded disables it
    // again.
    follow_->setEnabled(false);
    sourceLine_ = new QLabel;
    auto* bar = new QHBoxLayout;
    bar->addWidget(open_);
    bar->addWidget(whole_);
    bar->addWidget(follow_);
    gpsClock_ = new QCheckBox(tr("GPS time (UTC)"));
    gpsClock_->setToolTip(tr("The time axis in the GPS clock's time of day (UTC) instead of from the start"));
    gpsClock_->setEnabled(false);
    bar->addWidget(gpsClock_);
    localTime_ = new QCheckBox(tr("Local time"));
    localTime_->setToolTip(tr("The GPS clock's time of day in this computer's time zone (with its daylight saving time)"));
    localTime_->setEnabled(false);
    bar->addWidget(localTime_);
    bar->addWidget(sourceLine_, 1);
    // The loop index serves as the ExportKind and as the place in exports_, and button() relies on
    // the same match. The lambda takes k by value, since the loop variable is gone when a button
    // is clicked.
    for (int k = 0; k < flightexport::EXPORT_KIND_COUNT; ++k) {
        exports_[k] = new QPushButton(tr(flightexport::exportForm(static_cast<ExportKind>(k)).entry));
        bar->addWidget(exports_[k]);
        connect(exports_[k], &QPushButton::clicked, this, [this, k] { exportFlight(static_cast<ExportKind>(k)); });
    }

    list_ = new ParameterList;
    list_->setHeaderLabel(tr("Parameters"));
    list_->setDragEnabled(true);
    list_->setDragDropMode(QAbstractItemView::DragOnly);
    list_->setMinimumWidth(200);
    plot_ = new FlightPlot;
    map_ = new TrackMap;
    summaryLine_ = new QLabel;
    summary_ = new QTreeWidget;
    summary_->setRootIsDecorated(false);
    summary_->setHeaderLabels({tr("Device"), tr("Parameter"), tr("Min"), tr("Max"), tr("Last")});
    // The device and the figures take the width they need, the parameter the
    // rest (cut at its end when the panel is narrow), so "Last" never slides
    // out of view and every row says whose value it is.
    summary_->setTextElideMode(Qt::ElideRight);
    summary_->header()->setStretchLastSection(false);
    summary_->header()->setMinimumSectionSize(24);
    // The call without a column covers all columns, so the exception for the parameter column has
    // to come after it. Both need the columns that setHeaderLabels made.
    summary_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    summary_->header()->setSectionResizeMode(1, QHeaderView::Stretch);

    trackColour_ = new QComboBox;
    trackColour_->addItems({tr("Track: one colour"), tr("Track: coloured by altitude"), tr("Track: coloured by speed")});
    trackColour_->setToolTip(tr("Colour the track by the altitude or the speed of its points (blue low, red high)"));
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(trackColour_);
    rightLayout->addWidget(map_, 3);
    rightLayout->addWidget(summaryLine_);
    rightLayout->addWidget(summary_, 2);

    untickAll_ = new QPushButton(tr("Untick all"));
    untickAll_->setToolTip(tr("Untick every parameter (a device's box ticks or unticks all of its parameters)"));
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(list_, 1);
    leftLayout->addWidget(untickAll_);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(plot_);
    split->addWidget(right);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 2);
    split->setSizes({200, 470, 430});

    // The loading row: hidden while there is nothing to say.
    loadRow_ = new QWidget;
    loadText_ = new QLabel;
    loadText_->setWordWrap(true);
    progress_ = new QProgressBar;
    // The bar counts in thousandths, the scale showLoadProgress computes its value on; change the
    // two together.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    cancel_ = new QPushButton(tr("Cancel"));
    retry_ = new QPushButton(tr("Retry"));
    auto* rowLayout = new QHBoxLayout(loadRow_);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(loadText_, 1);
    rowLayout->addWidget(progress_, 1);
    rowLayout->addWidget(cancel_);
    rowLayout->addWidget(retry_);
    loadRow_->hide();
    connect(cancel_, &QPushButton::clicked, this, &FlightView::cancelRequested);
    // The old message goes first. A log file is simply opened again from its path, while any other
    // source lies with the owner of the view, who is asked by signal.
    connect(retry_, &QPushButton::clicked, this, [this] {
        clearLoadState();
        if (flight_.source() == Source::LogFile)
            openLogFile(flight_.logPath());
        else
            emit retryRequested();
    });
    // The second slot on Cancel. Qt runs slots in the order they were connected, so
    // cancelRequested has gone out before the view's own load is told to stop.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        flight_.stopLoad();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(loadRow_);
    layout->addWidget(split, 1);

    // Keys of the whole window (the plots have their own: + - arrows Home).
    auto key = [this](const QKeySequence& k, auto fn) {
        // A QShortcut works in its whole window by default, whichever child has the focus. With
        // the view as parent and as context, the shortcut and its connection end with it.
        auto* s = new QShortcut(k, this);
        connect(s, &QShortcut::activated, this, fn);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { chooseLogFile(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { exportFlight(ExportKind::Csv); });
    // The exclusive-or flips just the full-screen bit, so a window that was maximized before is
    // maximized again afterwards.
    key(QKeySequence(Qt::Key_F11), [this] { setWindowState(windowState() ^ Qt::WindowFullScreen); });
    open_->setToolTip(tr("Open a .log file (Ctrl+O), or one opened recently (the arrow); "
                         "a .log file dropped on the window opens too"));
    whole_->setToolTip(tr("Show the whole flight (Home)"));
    // Relies on ExportKind::Csv being kind 0, the one Ctrl+E writes; reordering the kinds would
    // put this tip on another button.
    exports_[0]->setToolTip(tr("Write the flight as a CSV file (Ctrl+E)"));
    plot_->setToolTip(tr("Wheel or + and -: zoom; drag or arrows: pan; Shift+arrows: move the cursor; "
                         "Home: the whole flight; F11: full screen; Ctrl+W: close; drag a strip's heading or a "
                         "parameter of the list onto a strip to draw it there (off the strips: back to its own)"));
    setAcceptDrops(true);

    // The timer drives refresh, which is how finished loads and fed data reach the view. It runs
    // only while the window is shown: showEvent starts it and hideEvent stops it.
    timer_ = new QTimer(this);
    timer_->setInterval(REFRESH_MS);
    connect(timer_, &QTimer::timeout, this, &FlightView::refresh);
    connect(open_, &QToolButton::clicked, this, &FlightView::chooseLogFile);
    // Follow is switched off first; left on, the next live data would pull the window back to the
    // end of the flight.
    connect(whole_, &QPushButton::clicked, this, [this] {
        follow_->setChecked(false);
        plot_->showWholeFlight();
    });
    // Ticking the box jumps to the end at once instead of waiting for the next data; unticking
    // leaves the window where it is.
    connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) followLive();
    });
    // This also fires when code changes an item. setParameterChecked makes use of that, while
    // syncParameterList and untickAll block the list's signals.
    connect(list_, &QTreeWidget::itemChanged, this, &FlightView::onItemChanged);
    connect(plot_, &FlightPlot::cursorMoved, this, [this] { map_->setCursorTime(plot_->cursorTime()); });
    connect(untickAll_, &QPushButton::clicked, this, &FlightView::untickAll);
    connect(gpsClock_, &QCheckBox::toggled, this, &FlightView::updateTimeAxis);
    connect(localTime_, &QCheckBox::toggled, this, &FlightView::updateTimeAxis);
    // The numbers follow the order of addItems above; index 0, or -1 for no choice, gives the
    // plain track.
    connect(trackColour_, &QComboBox::currentIndexChanged, this, [this](int i) {
        map_->setColouring(i == 1   ? flightdraw::TrackColouring::Altitude
                           : i == 2 ? flightdraw::TrackColouring::Speed
                                    : flightdraw::TrackColouring::Plain);
    });
    // The plot's cursor leads: the map follows its cursorMoved signal, and a point picked on the
    // map sets the plot's cursor, not one of the map's own.
    connect(map_, &TrackMap::pointPicked, this, [this](int64_t t) { plot_->setCursorTime(t); });
    connect(plot_, &FlightPlot::windowChangedByUser, this, [this] { follow_->setChecked(false); });
    // A parameter dragged from the list onto a strip: ticked, and drawn in that strip.
    connect(plot_, &FlightPlot::parameterDropped, this, [this](size_t p, size_t host) {
        // The tick comes first because it runs onItemChanged, which gives the plot its new set of
        // parameters; the dropped one is then among them when overlay places it in the host strip.
        setParameterChecked(p, true);
        plot_->overlay(p, host);
    });

    // An empty flight puts all parts into their starting state the same way a later change of
    // flight does.
    newFlight(Source::None, {}, false);
    fillOpenMenu();
    restoreGeometry();
}

// A save queued by ticksChanged is dropped when the view goes away, so changes still unsaved are
// written here.
FlightView::~FlightView() {
    if (ticks_.unsaved()) ticks_.save();
}

// The zone decides whether the local time box can be used, so the axis is worked out again.
void FlightView::setTimeZone(const platform::TimeZone* zone) {
    plot_->setTimeZone(zone);
    updateTimeAxis();
}

// The GPS clock when its box is ticked (and the flight has it), in local time
// when that box is ticked too.
void FlightView::updateTimeAxis() {
    // A box keeps its tick while it is disabled, so both are asked. A flight without a GPS clock
    // falls back to flight time, and the user's choice takes effect again with the next flight
    // that has one.
    const bool gps = gpsClock_->isEnabled() && gpsClock_->isChecked();
    // Set before the next line reads it. With both boxes ticked but no time zone, the local box is
    // disabled here and the axis shows GPS time.
    localTime_->setEnabled(gps && plot_->scene().timeZone());
    const bool local = localTime_->isEnabled() && localTime_->isChecked();
    plot_->setTimeAxis(local ? flightdraw::TimeAxis::LocalClock
                       : gps ? flightdraw::TimeAxis::GpsClock
                             : flightdraw::TimeAxis::Flight);
}

QPushButton* FlightView::button(ExportKind kind) const { return exports_[static_cast<int>(kind)]; }

// The common start of each new source. It replaces the flight's data, points the plots and the map
// at the model, removes old messages and redraws through modelChanged. The callers then start the
// reading or set up following.
void FlightView::newFlight(Source source, const std::string& name, bool live) {
    ticks_.begin();
    // Asked before the flight is started anew below: a load that is being replaced leaves its busy
    // cursor on the plots.
    if (flight_.loading()) plot_->unsetCursor();
    if (source == Source::Fed)
        flight_.expectFeed(name, live);
    else
        flight_.begin(source, name, live);
    // Forgetting the signature makes syncParameterList build the list anew even when the next
    // flight has the same devices and parameters as the last.
    listSignature_.clear();
    list_->clear();
    plot_->setModel(&flight_.model());
    map_->setModel(&flight_.model());
    clearLoadState();
    modelChanged();
}

// True only says that reading has begun. The result is picked up later by pollFileLoad on the
// timer, and errors in the file are reported from there. False means that the load could not
// start; the user has then been told and offered Retry.
bool FlightView::openLogFile(const std::string& path) {
    // Must come before newFlight: it takes in the last data of a running feed and switches
    // following off while that flight is still the current one.
    feedEnded();
    newFlight(Source::LogFile, path, false);
    if (!flight_.startLoad(DEFAULT_CHECKED)) {
        showLoadFailure(tr("Unable to read file %1").arg(fromUtf8(path)));
        return false;
    }
    // The start time has to be set before showLoadProgress, which works out the elapsed time from
    // it.
    loadStartTick_ = platform::clock().tickMs();
    plot_->setCursor(Qt::BusyCursor);
    showLoadProgress(0, 0);
    if (isVisible()) timer_->start();
    return true;
}

// Called on each refresh; does nothing unless a file is being read. Until the worker is done it
// only passes on the byte counts, with a negative total taken as 0, for which the bar stays empty.
void FlightView::pollFileLoad() {
    if (!flight_.loading()) return;
    // The local shared pointer keeps the load alive throughout takeFileLoad, which still reads its
    // ranges, overviews and path.
    if (const std::shared_ptr<FileLoad> load = flight_.finishedLoad())
        takeFileLoad(*load);
    else
        showLoadProgress(flight_.load()->bytesRead.load(),
                         static_cast<uint64_t>(std::max<int64_t>(0, flight_.load()->bytesTotal.load())));
}

// The worker has read the file: its model is the flight's now, and the view
// says what could not be read.
void FlightView::takeFileLoad(const FileLoad& load) {
    plot_->unsetCursor();
    plot_->setModel(&flight_.model());
    map_->setModel(&flight_.model());
    listSignature_.clear();
    modelChanged();
    // The load brings ranges and overviews with it. They are handed over after modelChanged, when
    // the plot has the new model and its parameters, and before the whole flight is shown.
    plot_->presetRanges(load.ranges);
    for (const FileLoad::Overview& o : load.overviews) plot_->presetOverview(o.parameter, o.columns, o.span);
    plot_->showWholeFlight();
    const LoadReport report = reportOf(load, flight_.model());
    // Leaves before addRecentFile, so a file that failed to load is not put among the recent ones;
    // a stopped load is.
    if (report.failed) {
        showLoadFailure(fromUtf8(report.text));
        return;
    }
    if (report.noTelemetry) plot_->setEmptyText(tr(flighttext::NO_TELEMETRY));
    addRecentFile(load.path);
    // No text means nothing to report. A stopped load keeps the Retry button, any other notice
    // stands without buttons.
    if (report.text.empty())
        clearLoadState();
    else if (report.stopped)
        showLoadStopped(fromUtf8(report.text));
    else
        showLoadNotice(fromUtf8(report.text));
}

void FlightView::chooseLogFile() {
    // An empty path means no file was chosen, and the present flight stays as it is.
    const std::string path = askFlightLogPath(settings_);
    if (!path.empty()) openLogFile(path);
}

// Prepares the view for data from its owner instead of a file; refresh then takes in what has
// arrived.
void FlightView::expectFeed(const std::string& name, bool live) {
    newFlight(Source::Fed, name, live);
    loadStartTick_ = platform::clock().tickMs();
    follow_->setEnabled(live);
    // Turning the box on runs followLive through its toggled signal; a feed that is not live
    // leaves it off.
    follow_->setChecked(live);
    if (isVisible()) timer_->start();
}

void FlightView::refresh() {
    pollFileLoad();
    // take() tells whether fed data came in since the last tick; without any, nothing is redrawn.
    if (flight_.take()) modelChanged();
}

void FlightView::feedEnded() {
    // Makes the call harmless when no feed is running, so openLogFile can make it without asking.
    if (!flight_.feeding()) return;
    refresh();  // what arrived before the end
    flight_.endFeed();
    follow_->setChecked(false);
    follow_->setEnabled(false);
    updateTitle();
}

void FlightView::untickAll() {
    ticks_.untickAll();
    // Otherwise each box would run onItemChanged and hand the plot a new set of parameters, once
    // per line. With the signals blocked, the plot is emptied and the save queued once, below.
    const QSignalBlocker block(list_);
    for (int d = 0; d < list_->topLevelItemCount(); ++d) {
        QTreeWidgetItem* dev = list_->topLevelItem(d);
        for (int i = 0; i < dev->childCount(); ++i) dev->child(i)->setCheckState(0, Qt::Unchecked);
    }
    list_->viewport()->update();
    plot_->setParameters({});
    ticksChanged();
}

// Brings each part in line with the model, in a fixed order: the GPS box is enabled before
// updateTimeAxis reads it, and the list is synced before the plot redraws, so that the plot
// already has its parameters. Following comes after the plot knows the new data.
void FlightView::modelChanged() {
    gpsClock_->setEnabled(plot_->scene().hasGpsClock());
    updateTimeAxis();
    syncParameterList();
    plot_->modelChanged();
    map_->modelChanged();
    if (flight_.live() && follow_->isChecked()) followLive();
    updateSummary();
    updateTitle();
}

// Shows the last LIVE_WINDOW_MS of the flight. While the flight is shorter than that, the start
// passed on is negative and the width asked for stays the same.
void FlightView::followLive() {
    const int64_t end = flight_.model().endMs();
    plot_->setWindow(end - LIVE_WINDOW_MS, end);
}

void FlightView::updateTitle() {
    const QString text = fromUtf8(flight_.title());
    sourceLine_->setText(text);
    setWindowTitle(text.isEmpty() ? QString(CAPTION) : QStringLiteral("%1 – %2").arg(CAPTION, text));
}

// Rebuilds the list when a device or a parameter appeared or was renamed,
// keeping what was ticked. New numbers are ticked until DEFAULT_CHECKED are.
void FlightView::syncParameterList() {
    const auto& params = flight_.model().parameters();
    std::string signature = flight_.listSignature();
    // This runs with each batch of live data. As long as the devices and parameters are the same
    // the list is left alone, which keeps its scroll position and any device the user has folded.
    if (signature == listSignature_) return;
    listSignature_ = signature;
    // Has to precede the loop, which asks ticked() for each parameter.
    ticks_.arrange();
    // Setting the boxes below would otherwise reach onItemChanged as if the user had ticked them,
    // with the list only half built.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const flight::ModelDevice& d : flight_.model().devices()) {
        // Both numbers are padded with zeros to five digits: 57 is shown as 00057.
        auto* dev = new QTreeWidgetItem(list_, {QStringLiteral("%1 (%2:%3)")
                                                    .arg(fromUtf8(d.name))
                                                    .arg(d.id1, 5, 10, QLatin1Char('0'))
                                                    .arg(d.id2, 5, 10, QLatin1Char('0'))});
        // Its box ticks or unticks all of its parameters, and shows whether some are.
        dev->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        for (size_t p : d.parameters) {
            auto* item = new QTreeWidgetItem(dev, {fromUtf8(params[p].title)});
            // The index into the model's parameters. Device lines carry none, and that is how
            // mimeData and onItemChanged tell the two apart.
            item->setData(0, PARAMETER_ROLE, static_cast<qulonglong>(p));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            item->setCheckState(0, ticks_.ticked(p) ? Qt::Checked : Qt::Unchecked);
        }
    }
    list_->expandAll();
    // With the signals blocked no box has told the plot anything, so it gets the whole set once
    // here.
    plot_->setParameters(checkedParameters());
}

void FlightView::onItemChanged(QTreeWidgetItem* item) {
    const QVariant v = item->data(0, PARAMETER_ROLE);
    // A device's line has no index of its own. Ticking its box changes the boxes of its
    // parameters, and each of those comes through here by itself.
    if (!v.isValid()) return;
    ticks_.set(v.toULongLong(), item->checkState(0) == Qt::Checked);
    plot_->setParameters(checkedParameters());
    ticksChanged();
}

// Works through the list's own box, so that onItemChanged does the rest: the tick, the plot and
// the save. A box already in the wanted state sends no signal, and an index not in the list does
// nothing.
void FlightView::setParameterChecked(size_t p, bool checked) {
    for (int d = 0; d < list_->topLevelItemCount(); ++d) {
        QTreeWidgetItem* dev = list_->topLevelItem(d);
        for (int i = 0; i < dev->childCount(); ++i)
            if (dev->child(i)->data(0, PARAMETER_ROLE).toULongLong() == p)
                dev->child(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

// In list order: by device, then by parameter index.
std::vector<size_t> FlightView::checkedParameters() const { return ticks_.inListOrder(); }

void FlightView::updateSummary() {
    const flight::Summary s = flight_.model().summary();
    summaryLine_->setText(fromUtf8(flightdraw::summaryLine(s)));
    const std::vector<flightdraw::SummaryRow> rows = flightdraw::summaryRows(flight_.model(), s);
    // Holds back painting until all cells are written.
    summary_->setUpdatesEnabled(false);
    int row = 0;
    for (const flightdraw::SummaryRow& r : rows) {
        QTreeWidgetItem* item = row < summary_->topLevelItemCount() ? summary_->topLevelItem(row)
                                                                     : new QTreeWidgetItem(summary_);
        ++row;
        item->setText(0, fromUtf8(r.device));
        item->setText(1, fromUtf8(r.name));
        // The whole name where the columns cut it.
        const QString name = fromUtf8(r.device) + QLatin1Char(' ') + fromUtf8(r.name);
        item->setToolTip(0, name);
        item->setToolTip(1, name);
        item->setText(2, fromUtf8(r.min));
        item->setText(3, fromUtf8(r.max));
        item->setText(4, fromUtf8(r.last));
    }
    while (summary_->topLevelItemCount() > row) delete summary_->takeTopLevelItem(row);
    summary_->setUpdatesEnabled(true);
}

void FlightView::showLoadFailure(const QString& text) {
    loadText_->setText(text);
    progress_->hide();
    cancel_->hide();
    retry_->show();
    loadRow_->show();
    plot_->setEmptyText(text);
    // Comes last because the box may wait for the user; the row with Retry and the plot's text are
    // set by then.
    box(text.toStdString(), platform::Icon::Error);
}

void FlightView::showLoadProgress(uint64_t done, uint64_t total) {
    // Unsigned subtraction stays right when a 32-bit tick count wraps: from 4,294,967,000 to 200
    // gives 496 ms.
    const uint32_t elapsed = platform::clock().tickMs() - loadStartTick_;
    loadText_->setText(tr("Reading %1: %2")
                           .arg(fromUtf8(flight_.sourceName()),
                                fromUtf8(flighttext::loadProgress(done, total, elapsed))));
    // Multiplying before dividing keeps the fraction: 300 of 1200 bytes gives 250 of 1000. min
    // holds the bar at its end if more was read than announced, and an unknown total leaves it at
    // 0.
    progress_->setValue(total > 0 ? static_cast<int>(std::min(done, total) * 1000 / total) : 0);
    progress_->show();
    cancel_->show();
    retry_->hide();
    loadRow_->show();
}

void FlightView::showLoadStopped(const QString& text) {
    // Without a text of its own, a stopped load is described by the general one for a cancelled
    // read.
    loadText_->setText(text.isEmpty() ? tr(flighttext::READ_CANCELLED) : text);
    progress_->hide();
    cancel_->hide();
    retry_->show();
    loadRow_->show();
}

void FlightView::showLoadNotice(const QString& text) {
    loadText_->setText(text);
    progress_->hide();
    cancel_->hide();
    retry_->hide();
    loadRow_->show();
}

void FlightView::clearLoadState() {
    loadRow_->hide();
    loadText_->clear();
    // showLoadFailure writes its message into the empty plot as well, so hiding the row alone
    // would leave it standing there.
    plot_->setEmptyText({});
}

void FlightView::exportFlight(ExportKind kind) {
    const flightexport::ExportOutcome out = flightexport::exportViewedFlight(kind, flight_.viewed(settings_));
    // An empty text means that there is nothing to tell, and no box opens.
    if (!out.text.empty()) box(out.text, out.error ? platform::Icon::Error : platform::Icon::Information);
}

namespace {
// The .log file a drag carries (the first of its local files), "" for none.
QString droppedLogFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return {};
    const QUrl url = mime->urls().front();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    // Case does not matter, so FLIGHT.LOG is taken too; any other ending gives "" and the drag is
    // refused.
    return path.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive) ? path : QString();
}
}  // namespace

void FlightView::dragEnterEvent(QDragEnterEvent* e) {
    // Without this acceptance Qt does not deliver the drop, so other files are turned away while
    // still being dragged.
    if (!droppedLogFile(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void FlightView::dropEvent(QDropEvent* e) {
    const QString path = droppedLogFile(e->mimeData());
    if (path.isEmpty()) return;
    e->acceptProposedAction();
    // toStdString gives UTF-8, the encoding fromUtf8 expects when the path is shown again.
    openLogFile(path.toStdString());
}

void FlightView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A load or feed may have been set up while the window was hidden, when the timer is not
    // started; its results are picked up from now on.
    timer_->start();
}

// Closing the window hides it, so this is where the place and the ticks are saved and running work
// is ended.
void FlightView::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    timer_->stop();
    saveGeometry();
    if (ticks_.unsaved()) ticks_.save();
    if (flight_.loading()) {
        // The timer is already stopped, so no refresh would take the finished load; the busy
        // cursor and the loading row are therefore reset here.
        flight_.cancelLoad();
        plot_->unsetCursor();
        clearLoadState();
    }
    flight_.endFeed();
}

// What the view remembers.

// The place saved when the view closed, on a screen that still shows its
// middle; else its size (as far as it fits) in the middle of the main screen.
void FlightView::restoreGeometry() {
    if (!settings_) return;
    const std::string text = settings_->readText();
    const QRect saved(profileIntFromText(text, PLACE_SECTION, "Left", 0), profileIntFromText(text, PLACE_SECTION, "Top", 0),
                      profileIntFromText(text, PLACE_SECTION, "Width", 0),
                      profileIntFromText(text, PLACE_SECTION, "Height", 0));
    // Missing entries read as 0, so on the first run the size set by the constructor stays.
    if (saved.width() <= 0 || saved.height() <= 0) return;
    QScreen* on = nullptr;
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().contains(saved.center())) on = s;
    QScreen* screen = on ? on : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // A saved 2560 x 1400 window on a screen with 1920 x 1040 free becomes 1920 x 1040.
    const QSize size = saved.size().boundedTo(room.size());
    if (on) {
        setGeometry(QRect(saved.topLeft(), size));
    } else {
        QRect r(QPoint(0, 0), size);
        r.moveCenter(room.center());
        setGeometry(r);
    }
    // Set after the geometry, so that leaving the maximized state returns to the saved place.
    if (profileIntFromText(text, PLACE_SECTION, "Maximized", 0) != 0) setWindowState(windowState() | Qt::WindowMaximized);
}

void FlightView::saveGeometry() {
    if (!settings_) return;
    const bool maximized = isMaximized();
    // A maximized or full-screen window saves the place it would return to, not the size of the
    // screen. Of the two states only maximized is remembered.
    const QRect g = maximized || isFullScreen() ? normalGeometry() : geometry();
    if (!g.isValid()) return;
    settings_->write({{PLACE_SECTION, "Left", std::to_string(g.x())},
                      {PLACE_SECTION, "Top", std::to_string(g.y())},
                      {PLACE_SECTION, "Width", std::to_string(g.width())},
                      {PLACE_SECTION, "Height", std::to_string(g.height())},
                      {PLACE_SECTION, "Maximized", maximized ? "1" : "0"}});
}

// Reads the list newest first and leaves out files that no longer exist. Without settings the list
// is empty.
std::vector<std::string> FlightView::recentFiles() {
    std::vector<std::string> kept;
    if (!settings_) return kept;
    const std::string text = settings_->readText();
    bool dropped = false;
    for (int i = 0; i < RECENT_FILES; ++i) {
        const std::string path = profileStringFromText(text, RECENT_SECTION, recentKey(i).c_str(), "", WHOLE_VALUE);
        if (path.empty()) continue;
        if (platform::files().exists(path))
            kept.push_back(path);
        else
            dropped = true;
    }
    // Written back only when something was left out. All keys are rewritten so the rest move up:
    // with File2 gone, File3 becomes File2 and the freed key at the end is emptied.
    if (dropped) {
        std::vector<ProfileEntry> entries;
        for (int i = 0; i < RECENT_FILES; ++i)
            entries.push_back({RECENT_SECTION, recentKey(i), i < static_cast<int>(kept.size()) ? kept[i] : std::string()});
        settings_->write(entries);
    }
    return kept;
}

void FlightView::addRecentFile(const std::string& path) {
    if (!settings_ || path.empty()) return;
    const std::string text = settings_->readText();
    std::vector<std::string> list{path};
    for (int i = 0; i < RECENT_FILES; ++i) {
        const std::string p = profileStringFromText(text, RECENT_SECTION, recentKey(i).c_str(), "", WHOLE_VALUE);
        // The path is already first in the list, so its older entry is skipped: b, a, c becomes a,
        // b, c when a is opened. The oldest entry falls off once RECENT_FILES are held.
        if (!p.empty() && p != path && static_cast<int>(list.size()) < RECENT_FILES) list.push_back(p);
    }
    std::vector<ProfileEntry> entries;
    for (int i = 0; i < RECENT_FILES; ++i)
        entries.push_back({RECENT_SECTION, recentKey(i), i < static_cast<int>(list.size()) ? list[i] : std::string()});
    settings_->write(entries);
    fillOpenMenu();
}

// Rebuilt each time the menu is about to open, so files deleted in the meantime disappear from it.
void FlightView::fillOpenMenu() {
    openMenu_->clear();
    // The part after the tab is only shown in the menu's shortcut column; the key itself belongs
    // to the window's QShortcut.
    QAction* open = openMenu_->addAction(tr("Open .log…") + QStringLiteral("\tCtrl+O"));
    connect(open, &QAction::triggered, this, &FlightView::chooseLogFile);
    openMenu_->addSeparator();
    const std::vector<std::string> recent = recentFiles();
    if (recent.empty()) openMenu_->addAction(tr("No recent files"))->setEnabled(false);
    for (size_t i = 0; i < recent.size(); ++i) {
        const QString path = fromUtf8(recent[i]);
        // Cutting off the folder may leave a separator in front of the name, such as "/b.log",
        // which the loop below removes.
        const std::string name = recent[i].substr(folderOfPath(recent[i]).size());
        QString shown = fromUtf8(name);
        while (shown.startsWith(QLatin1Char('/')) || shown.startsWith(QLatin1Char('\\'))) shown.remove(0, 1);
        QAction* a = openMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        a->setToolTip(path);
        a->setData(path);
        // The lambda needs its own copy: the list read above is gone by the time the entry is
        // chosen.
        const std::string file = recent[i];
        connect(a, &QAction::triggered, this, [this, file] { openLogFile(file); });
    }
}

// A tick changed: written once the changes of this step are done (a
// device's box changes all of its parameters at once).
void FlightView::ticksChanged() {
    // The flag lets one step queue a single save: a device box that changes ten parameters comes
    // through here ten times and the file is written once.
    if (!ticks_.unsaved() || saveQueued_) return;
    saveQueued_ = true;
    // A zero delay runs once control is back in the event loop, after the changes of this step.
    QTimer::singleShot(0, this, [this] {
        saveQueued_ = false;
        // Asked again because hideEvent may have saved the ticks since the call was queued.
        if (ticks_.unsaved()) ticks_.save();
    });
}

}  // namespace zor::flightview
