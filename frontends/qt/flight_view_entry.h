// SPDX-License-Identifier: GPL-3.0-or-later
// The way from the main window to the flight view, kept apart from the main
// dialog so that the dialog itself only creates it:
//   - the record list's context menu: "View" (the selected telemetry
//     recording, read from the card into the flight view);
//   - "Flight view" in the window's background menu.
// It owns the flight view window and hands its feed to the jobs that report
// into it (the recording it asks for, real-time mode started by the window),
// and on the main window's timer tells the view when that job has ended.
#pragma once
#include "jobs/job_runner.h"
#include "ui/flight_view_jobs.h"

#include <QObject>

#include <memory>

class DialogParts;
class QAction;
class QMenu;
namespace zor {
struct AppContext;
}

namespace zor::flightview {

class FlightView;

class FlightViewEntry : public QObject {
    Q_OBJECT
public:
    // ctx: the context whose jobs feed the view and whose store lists the recordings.
    FlightViewEntry(DialogParts& dlg, zor::AppContext& ctx);
    ~FlightViewEntry() override;

    // Opens (or raises) the flight view.
    FlightView& showView();
    FlightView* view() const { return view_.get(); }
    // The view's feed, for a job that reports into the view.
    std::shared_ptr<zor::TelemetrySink> feed() const;
    // Real-time mode is about to start (ui/flight_view_jobs.h).
    std::shared_ptr<zor::TelemetrySink> liveFeed() { return jobs_->liveFeed(); }
    void liveNotStarted() { jobs_->liveNotStarted(); }
    // "View": reads entry `row` of the Telemetry catalogue into the view.
    void viewRecording(int row) { jobs_->viewRecording(row); }
    // The main window's timer step: follows the job that feeds the view.
    void onTimer() { jobs_->step(); }

    QAction* viewAction() const { return viewAction_; }
    // The record list's context menu: one entry, "View".
    void fillRecordMenu(QMenu& menu);

private:
    void showRecordMenu(const QPoint& at);

    DialogParts* dlg_;
    zor::AppContext& ctx_;
    std::unique_ptr<FlightView> view_;
    std::unique_ptr<FlightViewJobs> jobs_;  // which job feeds the view
    QAction* viewAction_ = nullptr;
    QAction* openAction_ = nullptr;
};

}  // namespace zor::flightview
