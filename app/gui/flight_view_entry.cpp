// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/flight_view_entry.h"

#include "app/gui/flight_view.h"
#include "app/gui/zor_read_dlg.h"
#include "app/app_context.h"
#include "store/card_store.h"

#include <QComboBox>
#include <QMenu>
#include <QTimer>


namespace zor::flightview {
namespace {

// The runner of the context the program installed.
JobRunner& jobs() { return *zor::appContext().jobs; }

// The catalogue name of a Telemetry entry ("" when there is none).
std::string recordingName(int row) {
    auto card = zor::appContext().store->view();
    const sFatArea& area = card->fatArea[CAT_TELEMETRY];
    if (row < 0 || static_cast<uint32_t>(row) >= getCntFAT(area)) return {};
    return getNameFAT(area, static_cast<uint32_t>(row));
}

}  // namespace

FlightViewEntry::FlightViewEntry(CZOR_ReadDlg* dlg) : QObject(dlg), dlg_(dlg) {
    viewAction_ = new QAction(tr("View"), this);
    openAction_ = new QAction(tr("Flight view"), this);
    connect(viewAction_, &QAction::triggered, this, [this] { viewRecording(dlg_->recordList()->selectedRow()); });
    connect(openAction_, &QAction::triggered, this, [this] { showView(); });

    LineListBox* list = dlg->recordList();
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &FlightViewEntry::showRecordMenu);
    if (QMenu* menu = dlg->systemMenu()) menu->addAction(openAction_);
    connect(dlg->statusTimer(), &QTimer::timeout, this, &FlightViewEntry::onTimer);

    // The view's feed is there from the start, so that real-time mode feeds
    // it whenever the view is open; it takes nothing while the view is closed.
    // The view is a window of the main dialog's own: the dialog runs modally,
    // and only its own windows take input beside it.
    view_ = std::make_unique<FlightView>(dlg);
    if (!jobs().running()) jobs().job().viewSink = view_->feed();
}

FlightViewEntry::~FlightViewEntry() {
    if (!jobs().running() && jobs().job().viewSink == view_->feed()) jobs().job().viewSink.reset();
}

FlightView& FlightViewEntry::showView() {
    view_->show();
    view_->raise();
    view_->activateWindow();
    onTimer();  // real-time mode already running: follow it now
    return *view_;
}

void FlightViewEntry::showRecordMenu(const QPoint& at) {
    const bool telemetry = dlg_->categoryBox()->currentIndex() == CAT_TELEMETRY;
    viewAction_->setEnabled(telemetry && dlg_->recordList()->selectedRow() >= 0 &&
                            !jobs().running());
    QMenu menu;
    menu.addAction(viewAction_);
    menu.addAction(openAction_);
    menu.exec(dlg_->recordList()->mapToGlobal(at));
}

void FlightViewEntry::viewRecording(int row) {
    const std::string name = recordingName(row);
    if (name.empty() && row < 0) return;
    FlightView& v = showView();
    v.expectFeed(name, false);
    if (jobs().start(JOB_VIEW_RECORDING, CAT_TELEMETRY, row) == 0)
        fedBy_ = JOB_VIEW_RECORDING;
    else
        v.feedEnded();
}

void FlightViewEntry::onTimer() {
    if (!view_->isVisible()) {
        fedBy_ = 0;
        return;
    }
    const bool running = jobs().running();
    const int32_t jobId = jobs().job().jobId;
    if (fedBy_ != 0 && (!running || jobId != fedBy_)) {
        view_->feedEnded();
        fedBy_ = 0;
    }
    if (fedBy_ == 0 && running && jobId == JOB_REAL_TIME) {
        view_->expectFeed("Real-time", true);
        fedBy_ = JOB_REAL_TIME;
    }
}

}  // namespace zor::flightview
