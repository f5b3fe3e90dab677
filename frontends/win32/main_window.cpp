// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/win32/main_window.h"

#include "jobs/app_context.h"
#include "ui/job_dialogs.h"
#include "jobs/job_runner.h"
#include "jobs/job_result.h"
#include "ui/list_views.h"
#include "platform/status_channel.h"
#include "frontends/win32/about_box.h"
#include "frontends/win32/dialog_template.h"
#include "platform/prompts.h"
#include "platform/win32/wide_text.h"
#include "resources/resource.h"
#include "resources/strings.h"
#include "store/card_store.h"
#include "store/sdc_fat.h"

#include <windows.h>

// After the window ids of resource.h, which name some as windows.h does.
#include "frontends/win32/flight_window.h"
#include "frontends/win32/window_dpi.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

using platform::win32::narrow;
using platform::win32::widen;

namespace zor::win32ui {

namespace {

constexpr UINT WM_RUN_QUEUED = WM_APP + 2;        // a call of the status channel waits
constexpr UINT WM_AFTER_DPI_CHANGE = WM_APP + 3;  // the system has scaled the dialog
constexpr UINT_PTR STATUS_TIMER_ID = 1;
constexpr int LIST_HORIZONTAL_EXTENT = 10000;
constexpr int RECORD_FONT_POINTS = 10;

// The entries of the window's menus.
constexpr UINT MENU_FLAG_FIRST = 0x100;  // + index into FLAG_BOXES
constexpr UINT MENU_ABOUT = 0x110;
constexpr UINT MENU_FLIGHT_VIEW = 0x111;
constexpr UINT MENU_VIEW = 0x120;
constexpr UINT MENU_EXPORT_FIRST = 0x121;  // + ExportKind

// The four flag check boxes, in the order of the background menu.
constexpr int FLAG_BOXES[] = {IDC_UDP_ENABLE, IDC_SAVE_DEBUG, IDC_SAVE_UDP, IDC_OLD_PARAMETERS};

HWND hwndOf(void* h) { return static_cast<HWND>(h); }

// The dialog procedure: the window object rides in the dialog's user data.
INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        reinterpret_cast<MainWindow*>(lParam)->attach(hwnd);
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    return static_cast<INT_PTR>(self->handleMessage(msg, wParam, lParam));
}

// A list box as the record list the list views fill.
class ListBoxLines : public RecordList {
public:
    explicit ListBoxLines(HWND list) : list_(list) {}
    void clear() override { SendMessageW(list_, LB_RESETCONTENT, 0, 0); }
    void append(const std::string& line) override {
        SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(line).c_str()));
    }

private:
    HWND list_;
};

}  // namespace

MainWindow::MainWindow(AppContext& ctx, const WindowServices& services)
    : ctx_(ctx), services_(services), flight_(std::make_unique<FlightWindow>(&ctx.settings)),
      flightJobs_(*ctx.jobs, *ctx.store, *flight_, [this] { flight_->show(hwndOf(hwnd_)); }) {
    flight_->setTimeZone(ctx.timeZone.get());
    flight_->onRetry = [this] { flightJobs_.retry(); };
    flight_->onCancel = [this] { flightJobs_.cancel(); };
}

MainWindow::~MainWindow() {
    if (listFont_) DeleteObject(static_cast<HFONT>(listFont_));
}

void MainWindow::run() {
    const DialogResource* res = findDialog(IDD_ZOR_READ_DIALOG);
    const std::vector<uint32_t> tmpl = buildDialogTemplate(*res);
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), nullptr,
                            dialogProc, reinterpret_cast<LPARAM>(this));
}

void MainWindow::attach(void* hwnd) {
    hwnd_ = hwnd;
    // One wake-up per call; when the system's queue is full, the timer runs what waits.
    calls_.open([hwnd] { PostMessageW(hwndOf(hwnd), WM_RUN_QUEUED, 0, 0); });
    platform::setStatusWindow(this);
}

void MainWindow::detach() {
    if (platform::statusWindow() == this) platform::setStatusWindow(nullptr);
    calls_.close();
    hwnd_ = nullptr;
}

// ---- the status channel's side of the window ----

bool MainWindow::post(std::function<void()> fn) { return calls_.post(std::move(fn)); }
bool MainWindow::send(std::function<void()> fn) { return calls_.send(std::move(fn)); }
bool MainWindow::onWindowThread() const { return calls_.onWindowThread(); }

int MainWindow::debugCount() {
    return hwnd_ ? static_cast<int>(SendMessageW(hwndOf(item(IDC_DEBUG_LIST)), LB_GETCOUNT, 0, 0)) : 0;
}

int MainWindow::debugSelection() {
    if (!hwnd_) return -1;
    const LRESULT r = SendMessageW(hwndOf(item(IDC_DEBUG_LIST)), LB_GETCURSEL, 0, 0);
    return r == LB_ERR ? -1 : static_cast<int>(r);
}

void MainWindow::debugAppend(const std::string& line) {
    if (hwnd_) SendMessageW(hwndOf(item(IDC_DEBUG_LIST)), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(line).c_str()));
}

void MainWindow::debugSelect(int index) {
    if (hwnd_) SendMessageW(hwndOf(item(IDC_DEBUG_LIST)), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void MainWindow::setStatusField(const std::string& text) {
    if (hwnd_) SetDlgItemTextW(hwndOf(hwnd_), IDC_STATUS, widen(text).c_str());
}

void MainWindow::setProgressField(const std::string& text) {
    if (hwnd_) SetDlgItemTextW(hwndOf(hwnd_), IDC_PROGRESS, widen(text).c_str());
}

// ---- the controls ----

void* MainWindow::item(int id) const { return GetDlgItem(hwndOf(hwnd_), id); }
bool MainWindow::checked(int id) const { return IsDlgButtonChecked(hwndOf(hwnd_), id) == BST_CHECKED; }
void MainWindow::setChecked(int id, bool on) { CheckDlgButton(hwndOf(hwnd_), id, on ? BST_CHECKED : BST_UNCHECKED); }

int MainWindow::category() const {
    const LRESULT r = SendMessageW(hwndOf(item(IDC_CATEGORY)), CB_GETCURSEL, 0, 0);
    return r == CB_ERR ? -1 : static_cast<int>(r);
}

int MainWindow::selectedRecord() const {
    const LRESULT r = SendMessageW(hwndOf(item(IDC_RECORD_LIST)), LB_GETCURSEL, 0, 0);
    return r == LB_ERR ? -1 : static_cast<int>(r);
}

unsigned MainWindow::dpi() const { return windowDpi(hwndOf(hwnd_)); }

void MainWindow::makeRecordListFont() {
    // A fixed-pitch font at 10 points for the window's dots per inch, so the
    // record list's columns stand under each other.
    HFONT font = CreateFontW(-MulDiv(RECORD_FONT_POINTS, static_cast<int>(dpi()), 72), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                             FIXED_PITCH | FF_MODERN, L"Courier New");
    SendMessageW(hwndOf(item(IDC_RECORD_LIST)), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (listFont_) DeleteObject(static_cast<HFONT>(listFont_));
    listFont_ = font;
}

// ---- the messages ----

intptr_t MainWindow::handleMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    HWND hwnd = hwndOf(hwnd_);
    switch (msg) {
    case WM_INITDIALOG:
        onInitDialog();
        return FALSE;  // the focus is set
    case WM_RUN_QUEUED: calls_.runOne(); return TRUE;
    case WM_TIMER:
        if (wParam == STATUS_TIMER_ID) onTimer();
        return TRUE;
    case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_CONTEXTMENU:
        onContextMenu(reinterpret_cast<void*>(wParam), static_cast<short>(LOWORD(lParam)),
                      static_cast<short>(HIWORD(lParam)));
        return TRUE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
            showAbout();
            return TRUE;
        }
        return FALSE;
    case WM_HELP:  // F1
        showAbout();
        return TRUE;
    case WM_DPICHANGED:
        // The dialog manager scales the template's controls and font itself
        // (and may give every control the dialog's font again); once it has,
        // the record list's own font and the outer size follow.
        PostMessageW(hwnd, WM_AFTER_DPI_CHANGE, 0, 0);
        return FALSE;
    case WM_AFTER_DPI_CHANGE:
        makeRecordListFont();
        applyOuterSize(false);
        return TRUE;
    case WM_DESTROY:
        KillTimer(hwnd, STATUS_TIMER_ID);
        ctx_.jobs->setShowTelemetryHook(nullptr);
        detach();
        return FALSE;
    }
    return FALSE;
}

void MainWindow::onInitDialog() {
    HWND hwnd = hwndOf(hwnd_);
    const DialogResource* res = findDialog(IDD_ZOR_READ_DIALOG);
    for (int i = 0; i < res->controlCount; ++i)
        if (res->controls[i].id > 0) tabStops_.emplace_back(res->controls[i].id, isTabStop(res->controls[i]));

    ctx_.jobs->setShowTelemetryHook([this] {
        SendMessageW(hwndOf(item(IDC_CATEGORY)), CB_SETCURSEL, CAT_TELEMETRY, 0);
        showCategory();
    });

    // "About" in the system menu, as the key F1 and the background menu have it.
    if (const char* about = loadResourceString(IDS_ABOUTBOX); *about)
        if (HMENU sys = GetSystemMenu(hwnd, FALSE)) {
            AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(sys, MF_STRING, IDM_ABOUTBOX, widen(about).c_str());
        }

    HINSTANCE inst = GetModuleHandleW(nullptr);
    const int small = GetSystemMetrics(SM_CXSMICON), large = GetSystemMetrics(SM_CXICON);
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(LoadImageW(inst, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, small, small, 0)));
    SendMessageW(hwnd, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadImageW(inst, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, large, large, 0)));

    makeRecordListFont();
    SendMessageW(hwndOf(item(IDC_RECORD_LIST)), LB_SETHORIZONTALEXTENT, LIST_HORIZONTAL_EXTENT, 0);
    SendMessageW(hwndOf(item(IDC_DEBUG_LIST)), LB_SETHORIZONTALEXTENT, LIST_HORIZONTAL_EXTENT, 0);

    ShowWindow(hwndOf(item(IDC_DOWNLOAD)), SW_HIDE);
    SetDlgItemTextW(hwnd, IDC_SCNT, L"10");
    EnableWindow(hwndOf(item(IDC_DELETE)), FALSE);
    EnableWindow(hwndOf(item(IDC_ADD)), FALSE);

    ctx_.flags.setLogFolder(ctx_.settings.dataFolder());
    services_.openViewerLink();  // the window opens whatever it returns
    postDebugLineF("MyPort UDP=%u", static_cast<unsigned>(services_.viewerLocalPort()));
    SetTimer(hwnd, STATUS_TIMER_ID, STATUS_TIMER_PERIOD_MS, nullptr);

    HWND combo = hwndOf(item(IDC_CATEGORY));
    for (const char* name : CATEGORY_NAMES) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(name).c_str()));
    SendMessageW(combo, CB_SETCURSEL, CAT_TELEMETRY, 0);
    showCategory();

    setChecked(IDC_UDP_ENABLE, true);
    setChecked(IDC_DEBUG_WINDOW, false);
    outer_ = windowSizeFor(WindowLayout::Narrow, false);
    applyOuterSize(true);
    ShowWindow(hwndOf(item(IDC_DEBUG_WINDOW)), SW_HIDE);
    // The first control that takes Tab has the focus.
    SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetNextDlgTabItem(hwnd, nullptr, FALSE)), TRUE);
}

void MainWindow::onCommand(int id, int code) {
    switch (id) {
    case IDOK: onEnter(); return;
    case IDCANCEL: EndDialog(hwndOf(hwnd_), IDCANCEL); return;
    case IDC_READ_SD: onReadSdCard(); return;
    case IDC_DOWNLOAD: onDownload(); return;
    case IDC_TEST_OV:
    case IDC_START_ORVANE: services_.launchViewer(); return;
    case IDC_SAVE_SOUND:
    case IDC_ADD: services_.saveSoundFile(); return;
    case IDC_TEST2: startJob(zor::JobRequest(zor::JobId::TestFile)); return;
    case IDC_REALTIME: {
        // The flight view's feed rides in the request; an open view follows
        // the stream from its first message.
        zor::JobRequest request(zor::JobId::RealTime);
        request.view = flightJobs_.liveFeed();
        if (startJob(std::move(request)) == 0)
            sizeWindow(WindowLayout::Narrow);
        else
            flightJobs_.liveNotStarted();
        return;
    }
    case IDC_BREAK: ctx_.jobs->breakCommand(); return;
    case IDC_READ_FILE: onReadFromFile(); return;
    case IDC_RECORD_LIST:
        if (code == LBN_SELCHANGE && selectionEnablesDownload(category()))
            EnableWindow(hwndOf(item(IDC_DOWNLOAD)), TRUE);
        return;
    case IDC_CATEGORY:
        if (code == CBN_SELCHANGE) showCategory();
        return;
    }
    // "Delete" and "Debug window" do nothing when clicked; the timer reads
    // the four flag check boxes.
}

void MainWindow::onEnter() {
    // Enter on a record line does what the line's button does ("Save to
    // file" or "Download to OV"); the list never closes the window. A
    // focused button takes Enter itself (the dialog manager sends its
    // command); elsewhere Enter runs the default button's command, "OK",
    // which closes the window.
    if (GetFocus() == hwndOf(item(IDC_RECORD_LIST))) {
        HWND download = hwndOf(item(IDC_DOWNLOAD));
        if (selectedRecord() >= 0 && IsWindowVisible(download) && IsWindowEnabled(download)) onDownload();
        return;
    }
    EndDialog(hwndOf(hwnd_), IDOK);
}

void MainWindow::onTimer() {
    calls_.runAll();  // calls whose wake-up found the system's queue full
    services_.pollViewer();
    RuntimeFlags& flags = ctx_.flags;
    flags.udpEnabled.store(checked(IDC_UDP_ENABLE) ? 1 : 0);
    flags.saveDebugFile.store(checked(IDC_SAVE_DEBUG) ? 1 : 0);
    flags.saveUdpFile.store(checked(IDC_SAVE_UDP) ? 1 : 0);
    flags.oldParameters.store(checked(IDC_OLD_PARAMETERS) ? 1 : 0);
    if (ctx_.jobs->state() == JOB_FINISHED) closeFinishedJob();
    flightJobs_.step();
    EnableWindow(hwndOf(item(IDC_TEST_OV)), !ctx_.jobs->running());
}

void MainWindow::closeFinishedJob() {
    const zor::JobRequest job = ctx_.jobs->request();
    const JobResult result = ctx_.jobs->result();
    // An export's files: the job is done with them once it is closed.
    std::unique_ptr<flight::FlightFiles> files = std::move(exportFiles_);
    const std::string exportPath = std::move(exportPath_);
    exportPath_.clear();
    ctx_.jobs->finishJob();
    // After finishJob's "Idle", through the same channel, so that it stays
    // until the next job reports.
    const FinishedJobReport report = finishedJobReport(job, result);
    if (!report.statusText.empty()) postStatusText(report.statusText.c_str());
    if (report.errorBox) platform::errorBox(report.statusText);
    if (files && result == JobResult::Done) {
        const flightexport::ExportOutcome out = flightexport::outcomeOf(files->finish(), exportPath);
        if (out.error)
            platform::errorBox(out.text);
        else
            platform::prompter().messageBox(out.text, "ZOR_Read", platform::Icon::Information, platform::Buttons::Ok);
    }
}

// ---- the window's size and the keyboard ----

void MainWindow::showCategory() {
    const int cat = category();
    HWND download = hwndOf(item(IDC_DOWNLOAD));
    const DownloadView view = downloadViewFor(cat);
    if (view.shown) {
        SetWindowTextW(download, widen(view.caption).c_str());
        EnableWindow(download, FALSE);
        ShowWindow(download, SW_SHOW);
    } else {
        ShowWindow(download, SW_HIDE);
    }
    EnableWindow(hwndOf(item(IDC_DELETE)), FALSE);
    EnableWindow(hwndOf(item(IDC_ADD)), FALSE);
    ListBoxLines lines(hwndOf(item(IDC_RECORD_LIST)));
    showCategoryView(lines, *ctx_.store, cat);
}

void MainWindow::sizeWindow(WindowLayout layout) {
    outer_ = windowSizeFor(layout, checked(IDC_DEBUG_WINDOW));
    applyOuterSize(false);
}

void MainWindow::applyOuterSize(bool centre) {
    // The sizes are outer sizes at 96 dots per inch; the window is scaled
    // with its screen.
    HWND hwnd = hwndOf(hwnd_);
    const int d = static_cast<int>(dpi());
    const int w = MulDiv(outer_.width, d, 96), h = MulDiv(outer_.height, d, 96);
    RECT r;
    GetWindowRect(hwnd, &r);
    int x = r.left, y = r.top;
    if (centre) {
        // At start the window stands in the middle of its screen's work area.
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
        x = (mi.rcWork.left + mi.rcWork.right - w) / 2;
        y = (mi.rcWork.top + mi.rcWork.bottom - h) / 2;
    }
    SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    limitFocusToVisibleArea();
}

void MainWindow::limitFocusToVisibleArea() {
    // A control outside the window's visible area takes no focus (Tab would
    // otherwise reach, and Space change, what nobody sees); it takes Tab
    // again when a larger layout shows it.
    HWND hwnd = hwndOf(hwnd_);
    RECT client;
    GetClientRect(hwnd, &client);
    bool focusLost = false;
    for (const auto& [id, tabStop] : tabStops_) {
        HWND c = GetDlgItem(hwnd, id);
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        const bool inView = r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                            r.bottom <= client.bottom;
        LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
        style = (tabStop && inView) ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        SetWindowLongPtrW(c, GWL_STYLE, style);
        HWND focus = GetFocus();
        if (!inView && focus && (focus == c || IsChild(c, focus))) focusLost = true;
    }
    if (focusLost) SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetNextDlgTabItem(hwnd, nullptr, FALSE)), TRUE);
}

// ---- the menus ----

void MainWindow::onContextMenu(void* window, int x, int y) {
    const bool keyboard = x == -1 && y == -1;
    if (keyboard) {
        RECT r;
        GetWindowRect(hwndOf(window), &r);
        x = r.left + 8;
        y = r.top + 8;
    }
    if (window == item(IDC_RECORD_LIST)) {
        showRecordMenu(x, y, keyboard);
        return;
    }
    // The window's own area, its texts and frames: the background menu.
    HWND w = hwndOf(window);
    wchar_t cls[16] = L"";
    GetClassNameW(w, cls, 16);
    const LONG_PTR type = GetWindowLongPtrW(w, GWL_STYLE) & BS_TYPEMASK;
    if (w == hwndOf(hwnd_) || lstrcmpiW(cls, L"Static") == 0 ||
        (lstrcmpiW(cls, L"Button") == 0 && type == BS_GROUPBOX))
        showBackgroundMenu(x, y);
}

void MainWindow::showBackgroundMenu(int x, int y) {
    // The four flags as checkable entries, where they can be changed also
    // while the layout hides their boxes; the check box stays the flag's one
    // place.
    HMENU menu = CreatePopupMenu();
    for (size_t i = 0; i < std::size(FLAG_BOXES); ++i) {
        wchar_t text[64] = L"";
        GetDlgItemTextW(hwndOf(hwnd_), FLAG_BOXES[i], text, 64);
        AppendMenuW(menu, MF_STRING | (checked(FLAG_BOXES[i]) ? MF_CHECKED : 0), MENU_FLAG_FIRST + i, text);
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, MENU_FLIGHT_VIEW, L"Flight view");
    if (const char* about = loadResourceString(IDS_ABOUTBOX); *about) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, MENU_ABOUT, widen(about).c_str());
    }
    const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, hwndOf(hwnd_), nullptr);
    DestroyMenu(menu);
    if (chosen >= MENU_FLAG_FIRST && chosen < MENU_FLAG_FIRST + std::size(FLAG_BOXES)) {
        const int id = FLAG_BOXES[chosen - MENU_FLAG_FIRST];
        setChecked(id, !checked(id));
    } else if (chosen == MENU_ABOUT) {
        showAbout();
    } else if (chosen == MENU_FLIGHT_VIEW) {
        flightJobs_.showView();
    }
}

void MainWindow::showRecordMenu(int x, int y, bool fromKeyboard) {
    HWND list = hwndOf(item(IDC_RECORD_LIST));
    if (!fromKeyboard) {
        // The line under the pointer becomes the selected one.
        POINT p{x, y};
        ScreenToClient(list, &p);
        const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
        if (HIWORD(hit) != 0) return;  // below the last line
        if (LOWORD(hit) != selectedRecord()) {
            SendMessageW(list, LB_SETCURSEL, LOWORD(hit), 0);
            onCommand(IDC_RECORD_LIST, LBN_SELCHANGE);
        }
    }
    const int row = selectedRecord();
    if (category() != CAT_TELEMETRY || row < 0) return;
    {
        auto card = ctx_.store->view();
        if (static_cast<uint32_t>(row) >= getCntFAT(card->fatArea[CAT_TELEMETRY])) return;
    }
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | (ctx_.jobs->running() ? MF_GRAYED : 0), MENU_VIEW, L"View");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (int k = 0; k < flightexport::EXPORT_KIND_COUNT; ++k)
        AppendMenuW(menu, MF_STRING, MENU_EXPORT_FIRST + k,
                    widen(flightexport::exportForm(static_cast<flightexport::ExportKind>(k)).entry).c_str());
    const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, hwndOf(hwnd_), nullptr);
    DestroyMenu(menu);
    if (chosen == MENU_VIEW) flightJobs_.viewRecording(row);
    if (chosen >= MENU_EXPORT_FIRST && chosen < MENU_EXPORT_FIRST + flightexport::EXPORT_KIND_COUNT)
        exportRecording(row, static_cast<flightexport::ExportKind>(chosen - MENU_EXPORT_FIRST));
}

void MainWindow::showAbout() { showAboutBox(ctx_, hwnd_); }

// ---- the jobs ----

int32_t MainWindow::startJob(zor::JobRequest request) { return ctx_.jobs->start(std::move(request)); }

void MainWindow::onReadSdCard() {
    ctx_.jobs->askBreakRealTime();
    if (startJob(zor::JobRequest(zor::JobId::Update)) == 0) sizeWindow(WindowLayout::List);
}

void MainWindow::onDownload() {
    const int32_t cat = category();
    const int32_t entry = selectedRecord();
    // The file is asked for before the job starts; while a job runs, the
    // runner says so instead.
    const std::string path = ctx_.jobs->running() ? std::string() : askDownloadPath(ctx_.settings, *ctx_.store, cat, entry);
    startJob(zor::JobRequest(zor::JobId::Download, cat, entry, path));
}

void MainWindow::onReadFromFile() {
    ctx_.jobs->askBreakRealTime();
    const std::string path = ctx_.jobs->running() ? std::string() : askReplayPath(ctx_.settings);
    if (startJob(zor::JobRequest(zor::JobId::Replay, 0, 0, path)) == 0) sizeWindow(WindowLayout::Narrow);
}

void MainWindow::exportRecording(int row, flightexport::ExportKind kind) {
    // The recording is read from the card into the flight file only (the
    // viewer is not fed), as zor-read-cli export N --csv FILE does.
    if (ctx_.jobs->running()) {
        startJob(zor::JobRequest(zor::JobId::Download, CAT_TELEMETRY, row));  // the runner says that a job runs
        return;
    }
    std::string name;
    {
        auto card = ctx_.store->view();
        name = getNameFAT(card->fatArea[CAT_TELEMETRY], static_cast<uint32_t>(row));
    }
    const std::string path = flightexport::askExportPath(kind, name, &ctx_.settings);
    if (path.empty()) return;
    auto files = std::make_unique<flight::FlightFiles>(flightexport::requestFor(kind, path));
    if (!files->open()) {
        platform::errorBox(flightexport::outcomeOf(files->report(), path).text);
        return;
    }
    zor::JobRequest request(zor::JobId::Download, CAT_TELEMETRY, row);
    request.flightFiles = files.get();
    request.toViewer = false;
    if (startJob(std::move(request)) != 0) return;
    exportFiles_ = std::move(files);
    exportPath_ = path;
}

}  // namespace zor::win32ui
