// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/flight_view_entry.h"

#include "frontends/qt/flight_view.h"
#include "frontends/qt/dialog_parts.h"
#include "frontends/qt/line_list_box.h"
#include "ui/main_dialog.h"
#include "jobs/app_context.h"
#include "store/card_store.h"

#include <QComboBox>
#include <QMenu>
#include <QTimer>


namespace zor::flightview {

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
    jobs_ = std::make_unique<FlightViewJobs>(*ctx.jobs, *ctx.store, *view_, [this] {
        view_->show();
        view_->raise();
        view_->activateWindow();
    });
    connect(view_.get(), &FlightView::retryRequested, this, [this] { jobs_->retry(); });
    connect(view_.get(), &FlightView::cancelRequested, this, [this] { jobs_->cancel(); });
}

FlightViewEntry::~FlightViewEntry() = default;

std::shared_ptr<zor::TelemetrySink> FlightViewEntry::feed() const { return view_->feed(); }

FlightView& FlightViewEntry::showView() {
    jobs_->showView();
    return *view_;
}

void FlightViewEntry::fillRecordMenu(QMenu& menu) {
    const bool telemetry = dlg_->categoryBox()->currentIndex() == CAT_TELEMETRY;
    viewAction_->setEnabled(telemetry && dlg_->recordList()->selectedRow() >= 0 && !ctx_.jobs->running());
    menu.setToolTipsVisible(true);
    menu.addAction(viewAction_);
}

void FlightViewEntry::showRecordMenu(const QPoint& at) {
    QMenu menu;
    fillRecordMenu(menu);
    menu.exec(dlg_->recordList()->mapToGlobal(at));
}

}  // namespace zor::flightview
