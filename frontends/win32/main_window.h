// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on Windows: the main dialog's template shown as a native
// modal dialog, with the same rules as the Qt window (ui/main_dialog.h,
// ui/list_views.h), the 100 ms timer that closes finished jobs, and the
// window side of the status channel: calls from any thread are queued and
// run on the window thread in the order they were made.
#pragma once
#include "ui/flight_export.h"
#include "ui/main_dialog.h"
#include "ui/window_services.h"
#include "platform/status_window.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zor {
struct AppContext;
}

namespace zor::win32ui {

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
    void runQueued();  // window thread: the oldest queued call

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

    // The status channel's queue.
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool open_ = false;  // guarded by mu_: calls are taken
    unsigned long windowThread_ = 0;
    uint64_t generation_ = 0;  // grows at each detach, so that waiting senders see it
};

}  // namespace zor::win32ui
