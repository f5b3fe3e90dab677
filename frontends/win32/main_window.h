// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on Windows: the main dialog's template shown as a native
// modal dialog, with the same rules as the Qt window (ui/main_dialog.h,
// ui/list_views.h), the 100 ms timer that closes finished jobs, and the
// window side of the status channel: calls from any thread are queued and
// run on the window thread in the order they were made
// (platform/window_call_queue.h, woken by a posted message).
#pragma once
#include "ui/flight_export.h"
#include "ui/flight_view_jobs.h"
#include "jobs/job_result.h"
#include "jobs/job_runner.h"
#include "ui/main_dialog.h"
#include "ui/window_services.h"
#include "platform/status_window.h"
#include "platform/window_call_queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zor {
struct AppContext;
}

namespace zor::win32ui {

class FlightWindow;

class MainWindow : public platform::StatusWindow {
public:
    MainWindow(AppContext& ctx, const WindowServices& services);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window until it is closed (Exit, Escape, Enter outside the
    // record list, the close box).
    void run();
    // The window while it is open (the owner of boxes and file dialogs), else nullptr.
    void* handle() const { return hwnd_; }

    // platform::StatusWindow
    bool post(std::function<void()> fn) override;
    bool send(std::function<void()> fn) override;
    bool onWindowThread() const override;
    int debugCount() override;
    int debugSelection() override;
    void debugAppend(const std::string& line) override;
    void debugSelect(int index) override;
    void setStatusField(const std::string& text) override;
    void setProgressField(const std::string& text) override;

    // The dialog procedure's work (public for the procedure, a free function).
    intptr_t handleMessage(unsigned msg, uintptr_t wParam, intptr_t lParam);
    void attach(void* hwnd);

private:
    void detach();

    void onInitDialog();
    void onCommand(int id, int code);
    void onTimer();
    void onContextMenu(void* window, int x, int y);
    void showBackgroundMenu(int x, int y);
    void showRecordMenu(int x, int y, bool fromKeyboard);
    void showAbout();
    void showCategory();
    void sizeWindow(WindowLayout layout);
    void applyOuterSize(bool centre);
    void limitFocusToVisibleArea();
    void onEnter();

    void onReadSdCard();
    void onDownload();
    void onReadFromFile();
    void exportRecording(int row, flightexport::ExportKind kind);
    // Every job the window starts goes through here: 0 started, 1 not
    // (a job runs already; the runner told the user).
    int32_t startJob(zor::JobRequest request);
    // The timer's step for a finished job.
    void closeFinishedJob();


    void* item(int id) const;
    bool checked(int id) const;
    void setChecked(int id, bool on);
    int category() const;
    int selectedRecord() const;
    unsigned dpi() const;
    void makeRecordListFont();

    AppContext& ctx_;
    WindowServices services_;
    void* hwnd_ = nullptr;     // the dialog while it is open
    void* listFont_ = nullptr;  // the record list's font (HFONT)
    WindowSize outer_ = NARROW_WINDOW;
    std::vector<std::pair<int, bool>> tabStops_;  // control id, takes Tab as built

    // A recording exported to a flight file: the files the running download
    // feeds, and where they go; empty while no export runs.
    std::unique_ptr<flight::FlightFiles> exportFiles_;
    std::string exportPath_;

    // The flight view: opened from the background menu, "View" of a
    // recording, real-time mode feeding an open view; the timer's step
    // follows the job that feeds it.
    std::unique_ptr<FlightWindow> flight_;
    flightview::FlightViewJobs flightJobs_;

    platform::WindowCallQueue calls_;  // the status channel's calls
};

}  // namespace zor::win32ui
