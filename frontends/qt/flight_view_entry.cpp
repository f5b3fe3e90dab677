// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/flight_view_entry.h"

#include "frontends/qt/flight_view.h"
#include "frontends/qt/dialog_parts.h"
#include "frontends/qt/line_list_box.h"
#include "ui/main_dialog.h"
#include "jobs/app_context.h"
#include "ui/flight_view_text.h"
#include "store/card_store.h"

#include <QComboBox>
#include <QMenu>
#include <QTimer>


namespace zor::flightview {
namespace {

// The catalogue name of a Telemetry entry ("" when there is none).
std::string recordingName(const zor::CardStore& store, int row) {
    auto card = store.view();
    const FatArea& area = card->fatArea[CAT_TELEMETRY];
    if (row < 0 || static_cast<uint32_t>(row) >= getCntFAT(area)) return {};
    return getNameFAT(area, static_cast<uint32_t>(row));
}

// The catalogue length of a Telemetry entry (0 when there is none).
uint32_t recordingLength(const zor::CardStore& store, int row) {
    auto card = store.view();
    const FatArea& area = card->fatArea[CAT_TELEMETRY];
    if (row < 0 || static_cast<uint32_t>(row) >= getCntFAT(area)) return 0;
    return getLenFAT(area, static_cast<uint32_t>(row));
}

}  // namespace

FlightViewEntry::FlightViewEntry(DialogParts& dlg, zor::AppContext& ctx)
    : QObject(dlg.dialogWidget()), dlg_(&dlg), ctx_(ctx) {
    viewAction_ = new QAction(tr("View"), this);
    viewAction_->setToolTip(tr("Reads the selected telemetry recording from the card and shows it in the flight view"));
    viewAction_->setStatusTip(viewAction_->toolTip());
    openAction_ = new QAction(tr("Flight view"), this);
    connect(viewAction_, &QAction::triggered, this, [this] { viewRecording(dlg_->recordList()->selectedRow()); });
    connect(openAction_, &QAction::triggered, this, [this] { showView(); });

    LineListBox* list = dlg.recordList();
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &FlightViewEntry::showRecordMenu);
    if (QMenu* menu = dlg.systemMenu()) menu->addAction(openAction_);
    connect(dlg.statusTimer(), &QTimer::timeout, this, &FlightViewEntry::onTimer);

    // The view's feed is there from the start, so that real-time mode feeds
    // it whenever the view is open; it takes nothing while the view is closed.
    // The view is a window of the main dialog's own: the dialog runs modally,
    // and only its own windows take input beside it.
    view_ = std::make_unique<FlightView>(dlg.dialogWidget(), &ctx.settings);
    view_->setTimeZone(ctx.timeZone.get());
    connect(view_.get(), &FlightView::retryRequested, this, [this] {
        if (viewedRow_ >= 0 && !jobs().running()) viewRecording(viewedRow_);
    });
    connect(view_.get(), &FlightView::cancelRequested, this, [this] {
        if (fedBy_ == zor::JobId::ViewRecording && jobs().running()) jobs().breakCommand();
    });
}

FlightViewEntry::~FlightViewEntry() = default;

JobRunner& FlightViewEntry::jobs() const { return *ctx_.jobs; }

std::shared_ptr<zor::TelemetrySink> FlightViewEntry::feed() const { return view_->feed(); }

FlightView& FlightViewEntry::showView() {
    view_->show();
    view_->raise();
    view_->activateWindow();
    onTimer();
    // Real-time mode already running with the view's feed: follow it now.
    if (!fedBy_ && liveHandedOver_ && jobs().running()) {
        view_->expectFeed("Real-time", true);
        fedBy_ = zor::JobId::RealTime;
    }
    return *view_;
}

std::shared_ptr<zor::TelemetrySink> FlightViewEntry::liveFeed() {
    liveHandedOver_ = true;
    // An open view takes the stream from its first message on (while another
    // job runs, the start is refused and the view keeps what it shows).
    if (view_->isVisible() && !jobs().running()) {
        view_->expectFeed("Real-time", true);
        fedBy_ = zor::JobId::RealTime;
    }
    return view_->feed();
}

void FlightViewEntry::liveNotStarted() {
    liveHandedOver_ = false;
    if (fedBy_ == zor::JobId::RealTime) {
        view_->feedEnded();
        fedBy_.reset();
    }
}

void FlightViewEntry::fillRecordMenu(QMenu& menu) {
    const bool telemetry = dlg_->categoryBox()->currentIndex() == CAT_TELEMETRY;
    viewAction_->setEnabled(telemetry && dlg_->recordList()->selectedRow() >= 0 && !jobs().running());
    menu.setToolTipsVisible(true);
    menu.addAction(viewAction_);
}

void FlightViewEntry::showRecordMenu(const QPoint& at) {
    QMenu menu;
    fillRecordMenu(menu);
    menu.exec(dlg_->recordList()->mapToGlobal(at));
}

void FlightViewEntry::viewRecording(int row) {
    const std::string name = recordingName(*ctx_.store, row);
    if (name.empty() && row < 0) return;
    viewedRow_ = row;
    FlightView& v = showView();
    v.expectFeed(name, false);
    zor::JobRequest request(zor::JobId::ViewRecording, CAT_TELEMETRY, row);
    request.view = view_->feed();
    if (jobs().start(std::move(request)) == 0) {
        fedBy_ = zor::JobId::ViewRecording;
        v.showLoadProgress(0, recordingLength(*ctx_.store, row));
    } else {
        v.feedEnded();
    }
}

// The recording's job has ended: a failure is told in the view itself (the
// main window's status field lies behind it), with Retry.
void FlightViewEntry::recordingEnded(zor::JobResult result) {
    if (result == zor::JobResult::Done) {
        view_->clearLoadState();
        return;
    }
    if (result == zor::JobResult::Stopped) {
        view_->showLoadStopped();
        return;
    }
    view_->showLoadFailure(QString::fromStdString(flighttext::recordingFailure(result)));
}

void FlightViewEntry::onTimer() {
    const bool running = jobs().running();
    const zor::JobId jobId = jobs().request().id;
    if (liveHandedOver_ && (!running || jobId != zor::JobId::RealTime)) liveHandedOver_ = false;
    if (!view_->isVisible()) {
        fedBy_.reset();
        return;
    }
    if (fedBy_ && (!running || jobId != *fedBy_)) {
        const zor::JobId endedJob = *fedBy_;
        const bool stillShown = view_->feeding();  // not replaced by a .log file meanwhile
        view_->feedEnded();
        fedBy_.reset();
        if (stillShown && endedJob == zor::JobId::ViewRecording && !running && jobId == zor::JobId::ViewRecording)
            recordingEnded(jobs().result());
    }
    if (fedBy_ == zor::JobId::ViewRecording && view_->feeding())
        view_->showLoadProgress(jobs().job().bytesDone.load(), jobs().job().bytesTotal.load());
}

}  // namespace zor::flightview
