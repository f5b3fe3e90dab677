// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/win32/flight_window.h"

#include "ui/flight_view_text.h"
#include "ui/job_dialogs.h"
#include "ui/flightdraw/summary_rows.h"
#include "ui/plot_geometry.h"
#include "frontends/win32/window_dpi.h"
#include "flight/flight_files.h"
#include "flight/log_parser.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/win32/wide_text.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

using platform::win32::narrow;
using platform::win32::widen;

namespace zor::win32ui {
namespace {

// The pointer has moved far enough from where the button went down for a
// drag rather than a click (the system's drag distance).
bool pastDragDistance(POINT from, long x, long y) {
    // Either axis alone is enough. Both points have to be in pixels, because the system metrics
    // are, so plotButton() scales its layout coordinates back before it asks.
    return std::abs(x - from.x) >= GetSystemMetrics(SM_CXDRAG) || std::abs(y - from.y) >= GetSystemMetrics(SM_CYDRAG);
}

// Besides naming the class, this is how messageFilter() recognises the frame among the thread's
// top-level windows.
const wchar_t* const FRAME_CLASS = L"ZorFlightView";
const wchar_t* const PLOT_CLASS = L"ZorFlightPlot";
const wchar_t* const MAP_CLASS = L"ZorTrackMap";
constexpr UINT_PTR REFRESH_TIMER = 1;
constexpr UINT_PTR LIST_SUBCLASS = 1;
constexpr double VALUE_WHEEL_STEP = 0.8;  // Ctrl+wheel, one notch in: a strip's values to 80 %
constexpr int FONT_POINTS = 9;
constexpr int CHECK_BOX = 13;    // the tick box in the parameter list (layout pixels)
constexpr int DEVICE_INDENT = 4, PARAMETER_INDENT = 20;
// The order is fixed: onCommand() reads the combo box's index and takes 1 as altitude, 2 as speed
// and anything else as one colour.
const char* const TRACK_COLOURINGS[] = {"Track: one colour", "Track: coloured by altitude", "Track: coloured by speed"};
// Five names for the five columns that updateSummary() measures; as the first line of the box it
// is cut at the tabs like the rows below it.
const char* const SUMMARY_HEADER = "Device\tParameter\tMin\tMax\tLast";

FlightWindow* selfOf(HWND h) { return reinterpret_cast<FlightWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA)); }

// The FlightWindow arrives as the creation parameter and is kept in the window's user data from
// WM_NCCREATE on. While CreateWindowExW() is running the object does not hold the handle yet, so
// early messages go to the default procedure; the same happens once the destructor has cleared
// hwnd_.
LRESULT CALLBACK frameProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(h, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
    FlightWindow* self = selfOf(h);
    if (!self || self->handle() != h) return DefWindowProcW(h, msg, w, l);
    return self->frameMessage(msg, w, l);
}

// Unlike the frame's, a plot message is passed on as soon as the object is known, even while
// create() is still waiting for the handle. That is why plotMessage() gets the window as an
// argument and checks plot_ in WM_SIZE.
LRESULT CALLBACK plotProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(h, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
    FlightWindow* self = selfOf(h);
    return self ? self->plotMessage(h, msg, w, l) : DefWindowProcW(h, msg, w, l);
}

LRESULT CALLBACK mapProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(h, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
    FlightWindow* self = selfOf(h);
    return self ? self->mapMessage(h, msg, w, l) : DefWindowProcW(h, msg, w, l);
}

// The list box is a system control, so it is subclassed: the object comes as the reference data
// given to SetWindowSubclass(), and listMessage() hands on what it does not use with
// DefSubclassProc().
LRESULT CALLBACK listProc(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR data) {
    return reinterpret_cast<FlightWindow*>(data)->listMessage(h, msg, w, l);
}

// While the main dialog runs its modal loop, the keys of this window and
// Tab between its controls come through the loop's message filter.
LRESULT CALLBACK messageFilter(int code, WPARAM w, LPARAM l) {
    // A negative code has to go straight to the next hook. For the others the top-level window of
    // the message is looked up, so a key pressed in a child of the frame is found too.
    if (code >= 0) {
        MSG* m = reinterpret_cast<MSG*>(l);
        HWND root = m->hwnd ? GetAncestor(m->hwnd, GA_ROOT) : nullptr;
        wchar_t cls[32] = L"";
        if (root) GetClassNameW(root, cls, 32);
        if (root && lstrcmpW(cls, FRAME_CLASS) == 0)
            if (FlightWindow* self = selfOf(root); self && self->handle() == root && !self->filtering) {
                // IsDialogMessageW asks the filter again: that call passes.
                self->filtering = true;
                const bool taken = self->windowKey(*m) || IsDialogMessageW(root, m);
                self->filtering = false;
                // Non-zero tells the modal loop that the message is dealt with, so it is not
                // dispatched a second time.
                if (taken) return 1;
            }
    }
    return CallNextHookEx(nullptr, code, w, l);
}

void registerClasses(HINSTANCE inst) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // One registration serves the process: if the frame's class is found, the plot and map
    // classes, registered together with it, are taken to be there too.
    if (GetClassInfoExW(inst, FRAME_CLASS, &wc)) return;
    wc = {};
    wc.cbSize = sizeof wc;
    wc.hInstance = inst;
    wc.hCursor = static_cast<HCURSOR>(LoadImageW(nullptr, MAKEINTRESOURCEW(32512) /* the arrow */, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    wc.lpfnWndProc = frameProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = FRAME_CLASS;
    RegisterClassExW(&wc);
    wc.hbrBackground = nullptr;  // drawn whole from the back buffer
    // Without this style Windows would send the second press of a double click as a plain
    // WM_LBUTTONDOWN, and the double-click case of plotMessage() would not run. The map class is
    // registered from the same wc and has it too.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = plotProc;
    wc.lpszClassName = PLOT_CLASS;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = mapProc;
    wc.lpszClassName = MAP_CLASS;
    RegisterClassExW(&wc);
}

std::wstring textOf(HWND h) {
    const int n = GetWindowTextLengthW(h);
    // One character more than the text, because GetWindowTextW() writes a terminating zero; the
    // resize afterwards drops it.
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(h, s.data(), n + 1);
    s.resize(static_cast<size_t>(n));
    return s;
}

// Writes only a text that differs. The refresh comes through here again and again with the same
// words, and setting them each time would repaint the control.
void setText(HWND h, const std::string& text) {
    const std::wstring w = widen(text);
    if (textOf(h) != w) SetWindowTextW(h, w.c_str());
}

// Starts with one empty cell, so there is one more cell than there are tabs: a, tab, tab, b gives
// three cells with an empty one in the middle, and an empty string gives one empty cell.
std::vector<std::wstring> splitTabs(const std::wstring& s) {
    std::vector<std::wstring> out(1);
    for (wchar_t c : s) {
        if (c == L'\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// The .log file a drop carries (the first of its files), "" for none.
std::string droppedLogFile(HDROP drop) {
    wchar_t path[MAX_PATH * 4] = L"";
    if (!DragQueryFileW(drop, 0, path, static_cast<UINT>(std::size(path)))) return {};
    const std::wstring p = path;
    // The length is checked first, because the comparison starts four characters before the end.
    // Case is ignored, so FLIGHT.LOG is taken as well.
    if (p.size() < 4 || lstrcmpiW(p.c_str() + p.size() - 4, L".log") != 0) return {};
    return narrow(p);
}

}  // namespace

// ticks_ is constructed from flight_, so flight_ has to be declared before it in the class. Both
// scenes are given the address of the flight's model; newFlight() and takeFileLoad() set it again.
FlightWindow::FlightWindow(const Settings* settings) : settings_(settings), ticks_(flight_, settings) {
    scene_.setModel(&flight_.model());
    track_.setModel(&flight_.model());
}

// hwnd_ is cleared before DestroyWindow(), so frameProc() no longer finds its handle, and the
// frame's last messages, WM_NCDESTROY among them, go to the default procedure instead of an object
// being torn down. The font goes last, when no control uses it any more.
FlightWindow::~FlightWindow() {
    if (hwnd_) {
        HWND h = hwnd_;
        hwnd_ = nullptr;
        DestroyWindow(h);
    }
    if (hook_) UnhookWindowsHookEx(hook_);
    if (font_) DeleteObject(font_);
}

bool FlightWindow::visible() const { return hwnd_ && IsWindowVisible(hwnd_); }

HWND FlightWindow::item(int id) const { return GetDlgItem(hwnd_, id); }

// Creates the window on first use and only shows it again later. The refresh timer is started on
// the change from hidden to visible, as the counterpart of onHide(), which stops it. The focus
// goes to the plots so that plotKey() gets the keys at once.
void FlightWindow::show(HWND owner) {
    if (!hwnd_) create(owner);
    if (!IsWindowVisible(hwnd_)) {
        ShowWindow(hwnd_, SW_SHOW);
        SetTimer(hwnd_, REFRESH_TIMER, REFRESH_MS, nullptr);
    }
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    SetForegroundWindow(hwnd_);
    SetFocus(plot_);
}

void FlightWindow::makeFonts() {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    LOGFONTW lf = ncm.lfMessageFont;
    // A negative height asks for the character height rather than the cell height. Nine points at
    // 96 dpi give 9 * 96 / 72 = 12 pixels, at 144 dpi 18.
    lf.lfHeight = -MulDiv(FONT_POINTS, static_cast<int>(dpi_), 72);
    lf.lfWidth = 0;
    HFONT made = CreateFontIndirectW(&lf);
    // A control keeps the font handle it was given and does not copy the font. So each child gets
    // the new one first, and only then is the old one deleted. In the first call from create()
    // there is no window yet and nothing to hand out.
    if (hwnd_)
        for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(made), FALSE);
    if (font_) DeleteObject(font_);
    font_ = made;
}

// Sizes are worked out from dpi_, so it and the font are settled first, and again if the frame
// turns out to be on a screen with another dpi. The children are made at a token 10 by 10 pixels;
// layout() at the end gives them their places and newFlight() resets their contents. Controls are
// found again later by their ids, through item().
void FlightWindow::create(HWND owner) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    registerClasses(inst);
    dpi_ = windowDpi(owner);
    makeFonts();
    hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, FRAME_CLASS, widen(CAPTION).c_str(),
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, px(1100), px(700),
                            owner, nullptr, inst, this);
    // The main window's icons.
    for (WPARAM kind : {ICON_SMALL, ICON_BIG})
        SendMessageW(hwnd_, WM_SETICON, kind, SendMessageW(owner, WM_GETICON, kind, 0));
    // The window's dpi may differ from the owner's (another screen).
    if (const unsigned d = windowDpi(hwnd_); d != dpi_) {
        dpi_ = d;
        makeFonts();
        SetWindowPos(hwnd_, nullptr, 0, 0, px(1100), px(700), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    auto child = [&](const wchar_t* cls, const std::string& text, DWORD style, int id, DWORD ex = 0,
                     void* param = nullptr) {
        HWND c = CreateWindowExW(ex, cls, widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, param);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return c;
    };
    const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    child(L"Button", "Open .log\u2026", button, IDC_FV_OPEN);
    child(L"Button", "Whole flight", button, IDC_FV_WHOLE);
    // The three boxes start disabled: following needs a live feed (expectFeed()), the GPS clock a
    // flight that has one (modelChanged()), and local time both the GPS clock and a time zone
    // (updateTimeAxis()).
    EnableWindow(child(L"Button", "Follow", WS_TABSTOP | BS_AUTOCHECKBOX, IDC_FV_FOLLOW), FALSE);
    EnableWindow(child(L"Button", "GPS time (UTC)", WS_TABSTOP | BS_AUTOCHECKBOX, IDC_FV_GPS_CLOCK), FALSE);
    EnableWindow(child(L"Button", "Local time", WS_TABSTOP | BS_AUTOCHECKBOX, IDC_FV_LOCAL_TIME), FALSE);
    child(L"Static", "", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX, IDC_FV_SOURCE);
    // The ids run on from IDC_FV_EXPORT_FIRST in the order of ExportKind, so onCommand() gets the
    // kind back by subtracting the first id.
    for (int k = 0; k < flightexport::EXPORT_KIND_COUNT; ++k)
        child(L"Button", flightexport::exportForm(static_cast<ExportKind>(k)).entry, button, IDC_FV_EXPORT_FIRST + k);

    child(L"Static", "", SS_LEFT | SS_NOPREFIX, IDC_FV_LOAD_TEXT);
    HWND progress = child(PROGRESS_CLASSW, "", 0, IDC_FV_PROGRESS);
    // Thousandths, whatever the size of the file: a count of bytes could exceed the 32-bit range
    // of the control, so showLoadProgress() scales it to 0 to 1000.
    SendMessageW(progress, PBM_SETRANGE32, 0, 1000);
    child(L"Button", "Cancel", button, IDC_FV_CANCEL);
    child(L"Button", "Retry", button, IDC_FV_RETRY);
    for (int id : {IDC_FV_LOAD_TEXT, IDC_FV_PROGRESS, IDC_FV_CANCEL, IDC_FV_RETRY}) ShowWindow(item(id), SW_HIDE);

    // LBS_HASSTRINGS makes the owner-drawn box keep its strings, so drawParameterItem() can ask
    // for a line's text by its number. LBS_NOTIFY is what brings LBN_DBLCLK to onCommand().
    list_ = child(L"ListBox", "",
                  WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
                      LBS_NOINTEGRALHEIGHT,
                  IDC_FV_PARAMETERS, WS_EX_CLIENTEDGE);
    SetWindowSubclass(list_, listProc, LIST_SUBCLASS, reinterpret_cast<DWORD_PTR>(this));
    child(L"Button", "Untick all", button, IDC_FV_UNTICK_ALL);
    plot_ = child(PLOT_CLASS, "", WS_TABSTOP, IDC_FV_PLOT, 0, this);
    HWND combo = child(L"ComboBox", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, IDC_FV_TRACK_COLOUR);
    for (const char* c : TRACK_COLOURINGS) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(c).c_str()));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    map_ = child(MAP_CLASS, "", 0, IDC_FV_MAP, WS_EX_CLIENTEDGE, this);
    child(L"Static", "", SS_LEFTNOWORDWRAP | SS_NOPREFIX, IDC_FV_SUMMARY_LINE);
    summary_ = child(L"ListBox", "",
                     WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOSEL | LBS_NOINTEGRALHEIGHT,
                     IDC_FV_SUMMARY, WS_EX_CLIENTEDGE);

    // The hook covers the modal loops of this thread only: dialogs, message boxes and menus. It is
    // set once and stays until the destructor takes it off.
    if (!hook_) hook_ = SetWindowsHookExW(WH_MSGFILTER, messageFilter, nullptr, GetCurrentThreadId());
    layout();
    // Starts the current source over now that the controls exist. A flight begun before that
    // reached only the scenes, because newFlight() leaves the controls alone while hwnd_ is null.
    newFlight(flight_.source(), flight_.sourceName(), flight_.live());
}

// ---- layout ----

void FlightWindow::layout() {
    if (!hwnd_) return;
    RECT rc;
    GetClientRect(hwnd_, &rc);
    const int w = rc.right, h = rc.bottom;
    const int m = px(6), gap = px(6), row = px(26);
    auto place = [&](int id, int x, int y, int cw, int ch) {
        MoveWindow(item(id), x, y, std::max(cw, 0), std::max(ch, 0), TRUE);
    };
    // The bar: the buttons on the left, the exports on the right, the source between.
    int x = m;
    for (auto [id, width] : {std::pair{IDC_FV_OPEN, 90}, {IDC_FV_WHOLE, 90}, {IDC_FV_FOLLOW, 70}, {IDC_FV_GPS_CLOCK, 120},
                              {IDC_FV_LOCAL_TIME, 90}}) {
        place(id, x, m, px(width), row);
        x += px(width) + gap;
    }
    int right = w - m;
    // Filled from the right edge inwards, last export first, so that from left to right they stand
    // in the order of ExportKind. What is left between x and right goes to the source's text.
    for (int k = flightexport::EXPORT_KIND_COUNT - 1; k >= 0; --k) {
        right -= px(95);
        place(IDC_FV_EXPORT_FIRST + k, right, m, px(95), row);
        right -= gap;
    }
    place(IDC_FV_SOURCE, x, m, right - x, row);
    int top = m + row + gap;
    if (loadRowShown_) {
        int r = w - m;
        // Retry and Cancel have fixed places even while one of them is hidden, so the row does not
        // shift when that changes.
        for (int id : {IDC_FV_RETRY, IDC_FV_CANCEL}) {
            r -= px(75);
            place(id, r, top, px(75), row);
            r -= gap;
        }
        r -= px(160);
        place(IDC_FV_PROGRESS, r, top + px(4), px(160), row - px(8));
        place(IDC_FV_LOAD_TEXT, m, top, r - gap - m, row + px(8));
        top += row + px(8) + gap;
    }
    const int bottom = h - m;
    const int leftW = px(200);
    place(IDC_FV_PARAMETERS, m, top, leftW, bottom - top - row - gap);
    place(IDC_FV_UNTICK_ALL, m, bottom - row, leftW, row);
    // What the list, margins and gaps leave is shared 470 to 430 between the plots and the right
    // column. Unscaled, with a client 1100 wide, rest is 1100 - 12 - 200 - 12 = 876, the right
    // column 876 * 430 / 900 = 418 and the plots 458; rx is then 676, and 676 + 418 ends 6 short
    // of the edge.
    const int rest = w - 2 * m - leftW - 2 * gap;
    const int rightW = rest * 430 / 900;
    const int plotX = m + leftW + gap;
    place(IDC_FV_PLOT, plotX, top, rest - rightW, bottom - top);
    const int rx = plotX + rest - rightW + gap;
    // For a drop-down list the height given covers the opened list, while the closed box keeps a
    // height of its own. So the real height is read back from the window before the map is put
    // below it.
    place(IDC_FV_TRACK_COLOUR, rx, top, rightW, px(200));
    RECT combo;
    GetWindowRect(item(IDC_FV_TRACK_COLOUR), &combo);
    const int below = top + (combo.bottom - combo.top) + gap;
    const int lineH = px(20);
    const int space = bottom - below - lineH - gap;
    const int mapH = space * 3 / 5;
    place(IDC_FV_MAP, rx, below, rightW, mapH);
    place(IDC_FV_SUMMARY_LINE, rx, below + mapH + gap, rightW, lineH);
    place(IDC_FV_SUMMARY, rx, below + mapH + gap + lineH, rightW, bottom - (below + mapH + gap + lineH));
    // One line of text plus some room: at 96 dpi 12 + 8 = 20 pixels for a parameter and 18 for a
    // summary line. Windows asks for the height of a fixed-height list with WM_MEASUREITEM only
    // when the list is created, so a new dpi needs the heights set here.
    const int itemH = MulDiv(FONT_POINTS, static_cast<int>(dpi_), 72) + px(8);
    SendMessageW(list_, LB_SETITEMHEIGHT, 0, itemH);
    SendMessageW(summary_, LB_SETITEMHEIGHT, 0, itemH - px(2));
    mapPictureValid_ = false;
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// ---- the frame's messages ----

LRESULT FlightWindow::frameMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SIZE: layout(); return 0;
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
        mm->ptMinTrackSize = {px(820), px(460)};  // the bar's buttons and boxes beside the exports
        return 0;
    }
    case WM_TIMER:
        if (wParam == REFRESH_TIMER) refresh();
        return 0;
    case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        mi->itemHeight = static_cast<UINT>(MulDiv(FONT_POINTS, static_cast<int>(dpi_), 72) + px(8));
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (d->CtlID == IDC_FV_PARAMETERS) drawParameterItem(*d);
        if (d->CtlID == IDC_FV_SUMMARY) drawSummaryItem(*d);
        return TRUE;
    }
    case WM_DROPFILES: {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        // The path is read before DragFinish(), which frees the memory behind the drop handle; the
        // file is opened afterwards from the copied path.
        const std::string path = droppedLogFile(drop);
        DragFinish(drop);
        if (!path.empty()) openLogFile(path);
        return 0;
    }
    case WM_DPICHANGED: {
        // dpi_ has to change first, as the font, the summary's column widths and the layout are
        // computed from it. layout() is called even though SetWindowPos() can lead to it through
        // WM_SIZE, because a rectangle of the same size sends no WM_SIZE.
        dpi_ = HIWORD(wParam);
        makeFonts();
        updateSummary();
        const RECT* r = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        layout();
        return 0;
    }
    case WM_CLOSE:
        // Closing only hides: the window and its controls stay, and show() brings them back. What
        // would go on in the background is stopped by onHide().
        ShowWindow(hwnd_, SW_HIDE);
        onHide();
        return 0;
    case WM_NCDESTROY:
        // Gone with the main window (which owns it).
        flight_.cancelLoad();
        flight_.endFeed();
        // The handles are cleared together, so that checks of hwnd_ and plot_ hold off later calls
        // and show() would create a new window.
        hwnd_ = plot_ = map_ = list_ = summary_ = nullptr;
        return 0;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

// Handles the keys of the whole window and returns true when one was used. It is reached from the
// message filter during a modal loop, and directly from the WM_KEYDOWN of the list and the plots.
// Only message and wParam are read from m, which lets those two pass a MSG they filled in by hand.
bool FlightWindow::windowKey(const MSG& m) {
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (m.wParam) {
    case 'O':
        if (!ctrl) return false;
        chooseLogFile();
        return true;
    case 'E':
        if (!ctrl) return false;
        exportFlight(ExportKind::Csv);
        return true;
    case 'W':
        if (!ctrl) return false;
        // Posted, not sent, so the window is hidden only after the handling of this key is over.
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        return true;
    case VK_F11: {
        // Full screen: the frame and title go, the window covers its screen.
        const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
        // The style itself tells the state: with the frame bits present F11 goes to full screen,
        // without them it goes back. placement_ is filled on the way in and holds the position and
        // size to return to.
        if (style & WS_OVERLAPPEDWINDOW) {
            placement_.length = sizeof placement_;
            GetWindowPlacement(hwnd_, &placement_);
            MONITORINFO mi{};
            mi.cbSize = sizeof mi;
            GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
            SetWindowLongPtrW(hwnd_, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
            SetWindowPos(hwnd_, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
                         mi.rcMonitor.bottom - mi.rcMonitor.top, SWP_FRAMECHANGED);
        } else {
            SetWindowLongPtrW(hwnd_, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
            SetWindowPlacement(hwnd_, &placement_);
            // A changed style reaches the window's frame only with SWP_FRAMECHANGED; the other
            // flags leave the position, size and order just restored as they are.
            SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        }
        return true;
    }
    }
    return false;
}

void FlightWindow::onCommand(int id, int code) {
    switch (id) {
    case IDC_FV_OPEN: chooseLogFile(); return;
    case IDC_FV_WHOLE:
        // Showing the whole flight and following its live end exclude each other: with follow_
        // left on, the next data would move the window back to the end.
        follow_ = false;
        CheckDlgButton(hwnd_, IDC_FV_FOLLOW, BST_UNCHECKED);
        scene_.showWholeFlight();
        plotChanged(false);
        return;
    case IDC_FV_FOLLOW:
        follow_ = IsDlgButtonChecked(hwnd_, IDC_FV_FOLLOW) == BST_CHECKED;
        if (follow_) followLive();
        return;
    case IDC_FV_GPS_CLOCK:
    case IDC_FV_LOCAL_TIME:
        updateTimeAxis();
        plotChanged(false);
        return;
    case IDC_FV_UNTICK_ALL: untickAll(); return;
    case IDC_FV_TRACK_COLOUR:
        if (code == CBN_SELCHANGE) {
            const LRESULT i = SendMessageW(item(IDC_FV_TRACK_COLOUR), CB_GETCURSEL, 0, 0);
            track_.setColouring(i == 1 ? flightdraw::TrackColouring::Altitude
                                : i == 2 ? flightdraw::TrackColouring::Speed
                                         : flightdraw::TrackColouring::Plain);
            mapPictureValid_ = false;
            InvalidateRect(map_, nullptr, FALSE);
        }
        return;
    case IDC_FV_CANCEL:
        flight_.stopLoad();
        if (onCancel) onCancel();
        return;
    case IDC_FV_RETRY:
        // The row is cleared first, since a new attempt can fail at once and fill it again. A log
        // file is opened again by its path; any other source can only be repeated from outside,
        // through onRetry.
        clearLoadState();
        if (flight_.source() == Source::LogFile)
            openLogFile(flight_.logPath());
        else if (onRetry)
            onRetry();
        return;
    case IDC_FV_PARAMETERS:
        // A double click anywhere on a line toggles it. On the tick box the first press has
        // already toggled through listMessage(), so the second one toggles back.
        if (code == LBN_DBLCLK) {
            const LRESULT sel = SendMessageW(list_, LB_GETCURSEL, 0, 0);
            if (sel != LB_ERR) toggleRow(static_cast<int>(sel));
        }
        return;
    }
    if (id >= IDC_FV_EXPORT_FIRST && id < IDC_FV_EXPORT_FIRST + flightexport::EXPORT_KIND_COUNT)
        exportFlight(static_cast<ExportKind>(id - IDC_FV_EXPORT_FIRST));
}

// Ends what would go on unseen: the timer, a file still being read, and the feed. A load broken
// off here leaves no message, because the loading row is cleared at once.
void FlightWindow::onHide() {
    KillTimer(hwnd_, REFRESH_TIMER);
    if (flight_.loading()) {
        flight_.cancelLoad();
        clearLoadState();
    }
    flight_.endFeed();
}

void FlightWindow::box(const std::string& text, bool error) {
    platform::prompter().messageBox(text, error ? "Error" : CAPTION,
                                    error ? platform::Icon::Error : platform::Icon::Information, platform::Buttons::Ok);
}

// ---- sources ----

void FlightWindow::newFlight(Source source, const std::string& name, bool live) {
    ticks_.begin();
    if (source == Source::Fed)
        flight_.expectFeed(name, live);
    else
        flight_.begin(source, name, live);
    listSignature_.clear();
    scene_ = flightdraw::PlotScene();
    scene_.setTimeZone(zone_);
    scene_.setModel(&flight_.model());
    track_.setModel(&flight_.model());
    if (hwnd_) {
        // A line's number in the box is its index in rows_, so both are emptied together.
        SendMessageW(list_, LB_RESETCONTENT, 0, 0);
        rows_.clear();
        CheckDlgButton(hwnd_, IDC_FV_GPS_CLOCK, BST_UNCHECKED);
        clearLoadState();
        modelChanged();
    }
}

// Replaces the current flight by a log file and starts reading it; true means that reading has
// begun, not that it has succeeded. A feed is ended first, so that its last data are still taken
// in. The rest happens in pollFileLoad() at each timer tick; if the window is hidden, show()
// starts the timer.
bool FlightWindow::openLogFile(const std::string& path) {
    feedEnded();
    newFlight(Source::LogFile, path, false);
    if (!flight_.startLoad(DEFAULT_CHECKED)) {
        showLoadFailure("Unable to read file " + path);
        return false;
    }
    loadStartTick_ = platform::clock().tickMs();
    showLoadProgress(0, 0);
    if (visible()) SetTimer(hwnd_, REFRESH_TIMER, REFRESH_MS, nullptr);
    return true;
}

// finishedLoad() yields nothing until the reading is over, and until then the row shows the byte
// counts. A total below zero becomes 0, which showLoadProgress() shows as an empty bar.
void FlightWindow::pollFileLoad() {
    if (!flight_.loading()) return;
    if (const std::shared_ptr<flightview::FileLoad> load = flight_.finishedLoad())
        takeFileLoad(*load);
    else
        showLoadProgress(flight_.load()->bytesRead.load(),
                         static_cast<uint64_t>(std::max<int64_t>(0, flight_.load()->bytesTotal.load())));
}

// Brings a finished load to the screen, whether it succeeded, failed or was stopped part-way.
// modelChanged() comes first, so the scenes and the list know the new parameters before the ranges
// and overviews that came with the load are set. It already redraws, but with the old time window,
// hence the second plotChanged() after showWholeFlight().
void FlightWindow::takeFileLoad(const flightview::FileLoad& load) {
    scene_.setModel(&flight_.model());
    track_.setModel(&flight_.model());
    listSignature_.clear();
    modelChanged();
    scene_.presetRanges(load.ranges);
    for (const auto& o : load.overviews) scene_.presetOverview(o.parameter, o.columns, o.span);
    scene_.showWholeFlight();
    plotChanged(false);
    const flightview::LoadReport report = flightview::reportOf(load, flight_.model());
    // Only a failure opens a message box. A stopped load offers Retry, a notice just stays in the
    // row, and an empty text takes the row away.
    if (report.failed) {
        showLoadFailure(report.text);
        return;
    }
    if (report.noTelemetry) scene_.setEmptyText(flighttext::NO_TELEMETRY);
    if (report.text.empty())
        clearLoadState();
    else if (report.stopped)
        showLoadStopped(report.text);
    else
        showLoadNotice(report.text);
}

void FlightWindow::chooseLogFile() {
    const std::string path = askFlightLogPath(settings_);
    if (!path.empty()) openLogFile(path);
}

// Starts an empty flight whose data will arrive through the feed. Only a live feed is followed,
// and only then can the Follow box be used; for any other it is disabled and unticked.
void FlightWindow::expectFeed(const std::string& name, bool live) {
    newFlight(Source::Fed, name, live);
    loadStartTick_ = platform::clock().tickMs();
    follow_ = live;
    if (hwnd_) {
        EnableWindow(item(IDC_FV_FOLLOW), live);
        CheckDlgButton(hwnd_, IDC_FV_FOLLOW, live ? BST_CHECKED : BST_UNCHECKED);
    }
    if (visible()) SetTimer(hwnd_, REFRESH_TIMER, REFRESH_MS, nullptr);
}

// Does nothing when no feed is running, which lets openLogFile() call it whatever the previous
// source was.
void FlightWindow::feedEnded() {
    if (!flight_.feeding()) return;
    refresh();  // what arrived before the end
    flight_.endFeed();
    follow_ = false;
    if (hwnd_) {
        CheckDlgButton(hwnd_, IDC_FV_FOLLOW, BST_UNCHECKED);
        EnableWindow(item(IDC_FV_FOLLOW), FALSE);
    }
    updateTitle();
}

// One step of the timer. A file being read is looked after by pollFileLoad(), fed data by take(),
// which says whether the model has changed; if not, the plots are left alone.
void FlightWindow::refresh() {
    pollFileLoad();
    if (flight_.take()) modelChanged();
}

// Carries a changed model to everything on the screen. The GPS box is enabled or disabled before
// updateTimeAxis(), which counts a tick only in an enabled box, and the list is brought up to date
// before followLive() moves the window. Without a window only the scenes are told.
void FlightWindow::modelChanged() {
    scene_.modelChanged();
    track_.modelChanged();
    if (!hwnd_) return;
    EnableWindow(item(IDC_FV_GPS_CLOCK), scene_.hasGpsClock());
    updateTimeAxis();
    syncParameterList();
    if (flight_.live() && follow_) followLive();
    mapPictureValid_ = false;
    InvalidateRect(map_, nullptr, FALSE);
    // The map paints itself and has no caption, so its window text is free to say in words what it
    // shows: the length of the scale bar, or that there is no track.
    setText(map_, track_.extent().empty ? flightdraw::TrackScene::NO_TRACK
                                        : flightdraw::metresText(track_.scaleBarMetres()));
    plotChanged(false);
    updateSummary();
    updateTitle();
}

void FlightWindow::setTimeZone(const platform::TimeZone* zone) {
    zone_ = zone;
    scene_.setTimeZone(zone);
    if (hwnd_) updateTimeAxis();
}

// The GPS clock when its box is ticked (and the flight has it), in local time
// when that box is ticked too.
void FlightWindow::updateTimeAxis() {
    // A disabled box counts as unticked but keeps its tick, so the choice comes back when the box
    // is enabled again. The local-time box is therefore enabled or disabled between the two
    // questions: without the GPS clock or a zone, local is false whatever its tick.
    const auto ticked = [&](int id) { return IsWindowEnabled(item(id)) && IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; };
    const bool gps = ticked(IDC_FV_GPS_CLOCK);
    EnableWindow(item(IDC_FV_LOCAL_TIME), gps && zone_);
    const bool local = ticked(IDC_FV_LOCAL_TIME);
    scene_.setTimeAxis(local ? flightdraw::TimeAxis::LocalClock
                       : gps ? flightdraw::TimeAxis::GpsClock
                             : flightdraw::TimeAxis::Flight);
}

void FlightWindow::followLive() {
    const int64_t end = flight_.model().endMs();
    // The plots show the last LIVE_WINDOW_MS up to the flight's end. plotChanged() is told that
    // this is not the user's doing; otherwise it would switch the following off.
    scene_.setWindow(end - LIVE_WINDOW_MS, end);
    plotChanged(false);
}

void FlightWindow::updateTitle() {
    if (!hwnd_) return;
    const std::string text = flight_.title();
    setText(item(IDC_FV_SOURCE), text);
    setText(hwnd_, text.empty() ? std::string(CAPTION) : std::string(CAPTION) + " \u2013 " + text);
}

// ---- the parameter list ----

// Rebuilds the list when a device or a parameter appeared or was renamed,
// keeping what was ticked; a new parameter gets the tick its device's
// remembered ticks give it, else the first numbers are ticked.
void FlightWindow::syncParameterList() {
    std::string signature = flight_.listSignature();
    // An unchanged signature ends it here, so the box keeps its selection and scroll position from
    // one refresh to the next. Otherwise the ticks are arranged before the box is filled, because
    // the filling already reads them.
    if (signature == listSignature_) return;
    listSignature_ = signature;
    ticks_.arrange();
    fillParameterList();
    parametersChanged();
}

// Each device gives a line with its name and ids, followed by its parameters in the model's order.
// rows_ gets an entry for each line added, which keeps the numbers of both equal. Redrawing is off
// meanwhile, and the first visible line is put back at the end.
void FlightWindow::fillParameterList() {
    const LRESULT top = SendMessageW(list_, LB_GETTOPINDEX, 0, 0);
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    rows_.clear();
    const auto& devices = flight_.model().devices();
    char head[32];
    for (size_t d = 0; d < devices.size(); ++d) {
        // Both ids are padded to five digits: 7 and 123 give (00007:00123). Even two ten-digit
        // numbers need only 24 characters, which fits in head.
        snprintf(head, sizeof head, " (%05u:%05u)", static_cast<unsigned>(devices[d].id1),
                 static_cast<unsigned>(devices[d].id2));
        rows_.push_back({true, d});
        SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(devices[d].name + head).c_str()));
        for (size_t p : devices[d].parameters) {
            rows_.push_back({false, p});
            SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(flight_.model().parameters()[p].title).c_str()));
        }
    }
    // The state is stored with each line as its item data, but drawParameterItem() asks
    // tickState() itself, so ticksChanged() has to redraw as well as renew the data.
    for (size_t i = 0; i < rows_.size(); ++i)
        SendMessageW(list_, LB_SETITEMDATA, i, static_cast<LPARAM>(tickState(rows_[i])));
    SendMessageW(list_, LB_SETTOPINDEX, static_cast<WPARAM>(std::max<LRESULT>(0, top)), 0);
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
}

// 0 unticked, 1 ticked, 2 some of a device's parameters ticked.
int FlightWindow::tickState(const ListRow& row) const {
    if (!row.device) return ticks_.ticked(row.index) ? 1 : 0;
    const flightview::DeviceTicks d = ticks_.device(row.index);
    return d == flightview::DeviceTicks::None ? 0 : d == flightview::DeviceTicks::All ? 1 : 2;
}

// A number outside rows_ is ignored. The ticks change but the lines do not, so row stays valid
// until ticksChanged() has shown the result.
void FlightWindow::toggleRow(int index) {
    if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return;
    const ListRow& row = rows_[static_cast<size_t>(index)];
    if (row.device)
        ticks_.toggleDevice(row.index);
    else
        ticks_.set(row.index, !ticks_.ticked(row.index));
    ticksChanged();
}

// set() says whether the tick changed, so ticking what is ticked already neither redraws nor
// saves.
void FlightWindow::setParameterChecked(size_t p, bool checked) {
    if (ticks_.set(p, checked)) ticksChanged();
}

void FlightWindow::untickAll() {
    ticks_.untickAll();
    ticksChanged();
}

// The list's boxes and the plots show the ticks; the settings remember them.
void FlightWindow::ticksChanged() {
    if (hwnd_) {
        for (size_t i = 0; i < rows_.size(); ++i)
            SendMessageW(list_, LB_SETITEMDATA, i, static_cast<LPARAM>(tickState(rows_[i])));
        InvalidateRect(list_, nullptr, FALSE);
    }
    parametersChanged();
    if (ticks_.unsaved()) ticks_.save();
}

std::vector<size_t> FlightWindow::checkedParameters() const { return ticks_.inListOrder(); }

void FlightWindow::parametersChanged() {
    scene_.setParameters(checkedParameters());
    plotChanged(false);
}

// A parameter of the list let go over a strip: ticked, and drawn in that
// strip (as the strip's heading of a ticked one would be).
void FlightWindow::dropParameter(size_t p, POINT inPlot) {
    RECT rc;
    GetClientRect(plot_, &rc);
    if (!PtInRect(&rc, inPlot)) return;
    // The pointer is in pixels and the scene in layout units, hence the division. The strip is
    // looked up before the tick, because ticking p can add a strip and move the others under the
    // pointer. p is ticked before overlay(), so the scene already has it among its parameters.
    const auto strip = sizedScene().stripAt(inPlot.y / scale());
    if (!strip) return;
    setParameterChecked(p, true);
    scene_.overlay(p, strip->parameter);
    plotChanged(false);
}

// Adds to the system's list box the tick boxes, the space bar and the dragging of a parameter onto
// the plots. listPressed_ is the parameter under a press that may become a drag, and
// draggingParameter_ says that it has become one; a release or a loss of the capture clears both.
LRESULT FlightWindow::listMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_LBUTTONDOWN: {
        // The box's own handling goes first, so the line is selected before anything is toggled;
        // its result is returned at the end.
        const LRESULT r = DefSubclassProc(hwnd, msg, wParam, lParam);
        // A click on a tick box ticks or unticks its line; a press beside a
        // parameter's box may start a drag of it onto the plots.
        const LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, lParam);
        const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        listPressed_.reset();
        draggingParameter_ = false;
        // A high word of 1 means that the point lies outside and that the low word is only the
        // nearest line, which must not be toggled. The second test covers an empty list.
        if (HIWORD(hit) == 0 && LOWORD(hit) < rows_.size()) {
            const ListRow row = rows_[LOWORD(hit)];
            const int indent = px(row.device ? DEVICE_INDENT : PARAMETER_INDENT);
            // Two layout pixels on each side of the box count as well. Unscaled, a device's box
            // answers for x from 2 to 18 and a parameter's from 18 to 34.
            if (x >= indent - px(2) && x < indent + px(CHECK_BOX + 2))
                toggleRow(LOWORD(hit));
            else if (!row.device) {
                listPressed_ = row.index;
                listPressedAt_ = {x, y};
            }
        }
        return r;
    }
    case WM_MOUSEMOVE:
        // The list follows the pointer only until it is dragging a parameter.
        if (listPressed_ && (wParam & MK_LBUTTON)) {
            // Read as signed, because with the capture the pointer can be left of or above the
            // list, where the coordinates are negative.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (pastDragDistance(listPressedAt_, at.x, at.y)) draggingParameter_ = true;
            if (draggingParameter_) {
                if (GetCapture() != hwnd) SetCapture(hwnd);  // the release over the plots is the list's too
                POINT inPlot = at;
                MapWindowPoints(hwnd, plot_, &inPlot, 1);
                RECT rc;
                GetClientRect(plot_, &rc);
                const bool onStrip = PtInRect(&rc, inPlot) && sizedScene().stripAt(inPlot.y / scale());
                SetCursor(LoadCursorW(nullptr, onStrip ? MAKEINTRESOURCEW(32646) /* the four arrows */
                                                       : MAKEINTRESOURCEW(32648) /* no */));
                return 0;
            }
        }
        break;
    case WM_LBUTTONUP:
        // Both members are taken and cleared before anything is done, so the messages that a drop
        // causes find no drag left. A press released before the drag distance was passed drops
        // nothing.
        if (const std::optional<size_t> p = std::exchange(listPressed_, std::nullopt);
            p && std::exchange(draggingParameter_, false)) {
            POINT inPlot{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            MapWindowPoints(hwnd, plot_, &inPlot, 1);
            dropParameter(*p, inPlot);
        }
        {
            // The box still gets the release, to end its own tracking of the press; a capture held
            // beyond that is the drag's and is let go here.
            const LRESULT r = DefSubclassProc(hwnd, msg, wParam, lParam);
            if (GetCapture() == hwnd) ReleaseCapture();
            return r;
        }
    case WM_CAPTURECHANGED:
        listPressed_.reset();
        draggingParameter_ = false;
        break;
    case WM_KEYDOWN:
        if (MSG m{hwnd, msg, wParam, lParam, 0, {}}; windowKey(m)) return 0;
        // Space does for the selected line what a click on its tick box does. The WM_CHAR that
        // follows is swallowed below, as the list box would take it as typed search text.
        if (wParam == VK_SPACE) {
            const LRESULT sel = SendMessageW(hwnd, LB_GETCURSEL, 0, 0);
            if (sel != LB_ERR) toggleRow(static_cast<int>(sel));
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L' ') return 0;
        break;
    // A subclass has to be removed before its window is gone; the message itself still goes on to
    // the box.
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, listProc, LIST_SUBCLASS); break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

void FlightWindow::drawParameterItem(const DRAWITEMSTRUCT& d) {
    // Windows sends -1 for an empty list that only has to show the focus; the second test keeps
    // the index inside rows_.
    if (d.itemID == static_cast<UINT>(-1) || d.itemID >= rows_.size()) return;
    const ListRow& row = rows_[d.itemID];
    const bool selected = d.itemState & ODS_SELECTED;
    HDC dc = d.hDC;
    FillRect(dc, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int indent = px(row.device ? DEVICE_INDENT : PARAMETER_INDENT);
    const int boxSize = px(CHECK_BOX);
    const int mid = (d.rcItem.top + d.rcItem.bottom) / 2;
    RECT box{d.rcItem.left + indent, mid - boxSize / 2, d.rcItem.left + indent + boxSize, mid - boxSize / 2 + boxSize};
    // 0 draws an empty box and 1 a ticked one; 2, a device with only some parameters ticked, gets
    // the third look of a three-state box.
    const int state = tickState(row);
    DrawFrameControl(dc, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (state == 1 ? DFCS_CHECKED : 0) |
                         (state == 2 ? DFCS_BUTTON3STATE | DFCS_CHECKED : 0));
    // LB_GETTEXTLEN leaves out the terminating zero that LB_GETTEXT writes, hence the extra
    // character. An error, -1, is treated as an empty text.
    const LRESULT len = SendMessageW(list_, LB_GETTEXTLEN, d.itemID, 0);
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, L'\0');
    SendMessageW(list_, LB_GETTEXT, d.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
    RECT tr = d.rcItem;
    tr.left = box.right + px(5);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, font_);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    if (d.itemState & ODS_FOCUS) DrawFocusRect(dc, &d.rcItem);
}

// ---- the summary ----

void FlightWindow::updateSummary() {
    if (!hwnd_) return;
    const flight::Summary s = flight_.model().summary();
    setText(item(IDC_FV_SUMMARY_LINE), flightdraw::summaryLine(s));
    std::vector<std::wstring> lines{widen(SUMMARY_HEADER)};
    for (const flightdraw::SummaryRow& r : flightdraw::summaryRows(flight_.model(), s))
        lines.push_back(widen(r.device + '\t' + r.name + '\t' + r.min + '\t' + r.max + '\t' + r.last));
    // The device and the figures take the width they need, the parameter the rest.
    HDC dc = GetDC(summary_);
    HGDIOBJ old = SelectObject(dc, font_);
    // Each column becomes as wide as its widest cell, header included, plus 10 layout pixels. For
    // the parameter column drawSummaryItem() uses the room left over instead.
    summaryColumns_.assign(5, 0);
    for (const std::wstring& line : lines) {
        const std::vector<std::wstring> cells = splitTabs(line);
        for (size_t c = 0; c < cells.size() && c < 5; ++c) {
            SIZE size{};
            GetTextExtentPoint32W(dc, cells[c].c_str(), static_cast<int>(cells[c].size()), &size);
            summaryColumns_[c] = std::max(summaryColumns_[c], static_cast<int>(size.cx) + px(10));
        }
    }
    SelectObject(dc, old);
    ReleaseDC(summary_, dc);
    SendMessageW(summary_, WM_SETREDRAW, FALSE, 0);
    const LRESULT top = SendMessageW(summary_, LB_GETTOPINDEX, 0, 0);
    const LRESULT count = SendMessageW(summary_, LB_GETCOUNT, 0, 0);
    // A changed line is deleted and the new one inserted at the same number, so the lines after it
    // keep theirs and count stays right. With five lines in the box and three new ones, 0 to 2 are
    // compared, and the loop below deletes number 3 twice.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (static_cast<LRESULT>(i) < count) {
            // The same line is left alone, so the list does not flicker at each refresh.
            const LRESULT len = SendMessageW(summary_, LB_GETTEXTLEN, i, 0);
            std::wstring was(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, L'\0');
            SendMessageW(summary_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(was.data()));
            was.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
            if (was == lines[i]) continue;
            SendMessageW(summary_, LB_DELETESTRING, i, 0);
        }
        SendMessageW(summary_, LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(lines[i].c_str()));
    }
    while (SendMessageW(summary_, LB_GETCOUNT, 0, 0) > static_cast<LRESULT>(lines.size()))
        SendMessageW(summary_, LB_DELETESTRING, lines.size(), 0);
    SendMessageW(summary_, LB_SETTOPINDEX, static_cast<WPARAM>(std::max<LRESULT>(0, top)), 0);
    SendMessageW(summary_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(summary_, nullptr, TRUE);
}

void FlightWindow::drawSummaryItem(const DRAWITEMSTRUCT& d) {
    if (d.itemID == static_cast<UINT>(-1)) return;
    HDC dc = d.hDC;
    FillRect(dc, &d.rcItem, GetSysColorBrush(d.itemID == 0 ? COLOR_BTNFACE : COLOR_WINDOW));
    const LRESULT len = SendMessageW(summary_, LB_GETTEXTLEN, d.itemID, 0);
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, L'\0');
    SendMessageW(summary_, LB_GETTEXT, d.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
    const std::vector<std::wstring> cells = splitTabs(text);
    const int width = d.rcItem.right - d.rcItem.left;
    int fixed = 0;
    for (size_t c = 0; c < summaryColumns_.size(); ++c)
        if (c != 1) fixed += summaryColumns_[c];
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, font_);
    int x = d.rcItem.left + px(3);
    for (size_t c = 0; c < cells.size() && c < summaryColumns_.size(); ++c) {
        const int w = c == 1 ? std::max(px(24), width - fixed - px(3)) : summaryColumns_[c];
        RECT cell{x, d.rcItem.top, x + w - px(6), d.rcItem.bottom};
        DrawTextW(dc, cells[c].c_str(), static_cast<int>(cells[c].size()), &cell,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        x += w;
    }
    SelectObject(dc, old);
}

// ---- the plots ----

flightdraw::PlotScene& FlightWindow::sizedScene() {
    RECT rc{0, 0, 300, 160};
    if (plot_) GetClientRect(plot_, &rc);
    const int w = static_cast<int>(std::lround(rc.right / scale())), h = static_cast<int>(std::lround(rc.bottom / scale()));
    if (scene_.width() != w || scene_.height() != h) scene_.setSize(w, h);
    return scene_;
}

// The picture changed: the scroll bar, the plots' text and the map's cursor follow.
void FlightWindow::plotChanged(bool byUser) {
    // A zoom or pan by the user ends the following of a live flight, as the next data would
    // otherwise move the window away again. Callers pass false for changes that need not end it,
    // such as a new cursor position.
    if (byUser && follow_) {
        follow_ = false;
        CheckDlgButton(hwnd_, IDC_FV_FOLLOW, BST_UNCHECKED);
    }
    if (!plot_) return;
    updatePlotScroll();
    InvalidateRect(plot_, nullptr, FALSE);
    cursorMoved();
}

void FlightWindow::cursorMoved() {
    // The window text of the plots gets the cursor's time and then one line for each value,
    // matched by position with the ticked parameters. The map is repainted at the end because it
    // marks the same moment on the track.
    std::string text = sizedScene().cursorTimeText();
    const std::vector<size_t>& ticked = scene_.parameters();
    const std::vector<std::string> values = scene_.cursorTexts();
    for (size_t i = 0; i < values.size() && i < ticked.size(); ++i) {
        // A parameter drawn in the strip of another ticked one: "+ " before its line.
        const std::optional<size_t> host = scene_.hostOf(ticked[i]);
        const bool overlaid = host && std::find(ticked.begin(), ticked.end(), *host) != ticked.end();
        text += (text.empty() ? "" : "\n") + std::string(overlaid ? "+ " : "") + values[i];
    }
    setText(plot_, text);
    InvalidateRect(map_, nullptr, FALSE);
}

void FlightWindow::updatePlotScroll() {
    flightdraw::PlotScene& s = sizedScene();
    const int most = s.maxScroll();
    const double k = scale();
    if (most > 0) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nPage = static_cast<UINT>(std::lround(s.plotArea().h * k));
        // Windows lets the thumb go only as far as nMax - nPage + 1, so the page is added to the
        // scene's furthest scroll. At scale 1, with 100 to scroll and a page of 400, nMax is 499
        // and the last position 499 - 400 + 1 = 100.
        si.nMax = static_cast<int>(std::lround(most * k)) + static_cast<int>(si.nPage) - 1;
        si.nPos = static_cast<int>(std::lround(s.scroll() * k));
        SetScrollInfo(plot_, SB_VERT, &si, TRUE);
        // Showing or hiding the bar changes the client width; the plots' WM_SIZE case then brings
        // the scene to the new size.
        ShowScrollBar(plot_, SB_VERT, TRUE);
    } else {
        ShowScrollBar(plot_, SB_VERT, FALSE);
    }
}

void FlightWindow::paintPlot(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Everything is drawn into the buffer and copied once, so no half-drawn picture is seen. The
    // painter has a block of its own and is gone before the focus frame is drawn and the buffer
    // copied.
    HDC mem = plotBuffer_.begin(dc, rc.right, rc.bottom);
    {
        GdiPainter g(mem, scale(), font_);
        sizedScene().draw(g, systemTheme());
    }
    if (GetFocus() == hwnd) {
        RECT f = rc;
        InflateRect(&f, -1, -1);
        // The focus frame is drawn by inverting pixels. On a freshly drawn buffer it comes out the
        // same each time, instead of wiping out the one before.
        DrawFocusRect(mem, &f);
    }
    plotBuffer_.copyTo(dc, 0, 0, rc.right, rc.bottom);
    EndPaint(hwnd, &ps);
}

// + and - zoom around the cursor (or the middle), the arrows pan by a tenth
// of the window, with Shift they move the cursor by a pixel, Home shows the
// whole flight (and undoes the strips' value zoom), Page Up/Down scroll.
void FlightWindow::plotKey(UINT key) {
    flightdraw::PlotScene& s = sizedScene();
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (key) {
    case VK_ADD:
    case VK_OEM_PLUS: s.zoomStep(true); break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: s.zoomStep(false); break;
    case VK_LEFT:
    case VK_RIGHT: {
        const int sign = key == VK_LEFT ? -1 : 1;
        if (shift) {
            // Moving the cursor, like scrolling, leaves the shown time alone, so a live flight
            // goes on being followed. Zoom, pan and Home reach plotChanged(true) at the end and
            // stop it.
            s.cursorStep(sign);
            plotChanged(false);
            return;
        }
        s.panStep(sign);
        break;
    }
    case VK_HOME:
        s.showWholeFlight();
        s.resetValueZooms();
        break;
    case VK_PRIOR:
    case VK_NEXT:
        s.setScroll(s.scroll() + (key == VK_PRIOR ? -1 : 1) * s.plotArea().h);
        plotChanged(false);
        return;
    default: return;
    }
    plotChanged(true);
}

LRESULT FlightWindow::plotMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const double k = scale();
    // A client position only for the mouse button and move messages; the wheel's is in screen
    // pixels and is converted in its own case. It is read as signed, since a drag with the capture
    // can leave the window.
    const double x = static_cast<short>(LOWORD(lParam)) / k, y = static_cast<short>(HIWORD(lParam)) / k;
    switch (msg) {
    case WM_PAINT: paintPlot(hwnd); return 0;
    // Nothing to erase, since paintPlot() covers the whole client area; erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        // The first WM_SIZE comes while create() is still inside CreateWindowExW(), before plot_
        // is set.
        if (plot_) {
            sizedScene();
            updatePlotScroll();
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    // Makes IsDialogMessageW() leave the arrow keys and characters to the plots instead of moving
    // the focus with them; Tab still goes to the next control.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_KEYDOWN: {
        MSG m{hwnd, msg, wParam, lParam, 0, {}};
        if (!windowKey(m)) plotKey(static_cast<UINT>(wParam));
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // A notch is 120 units: 240 gives 2, and a step smaller than one notch gives 0 and is left
        // alone. Positive means turned away from the user.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        if (notches == 0) return 0;
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(hwnd, &p);
        flightdraw::PlotScene& s = sizedScene();
        const UINT keys = GET_KEYSTATE_WPARAM(wParam);
        if (keys & MK_SHIFT) {
            s.setScroll(s.scroll() - notches * flightdraw::PlotScene::MIN_STRIP_HEIGHT / 2);
            plotChanged(false);
        } else if (keys & MK_CONTROL) {
            if (const auto strip = s.stripAt(p.y / k)) {
                // The factor is multiplied once for each notch: two notches in give 0.8 * 0.8 =
                // 0.64, one notch out 1 / 0.8 = 1.25.
                s.zoomValues(strip->parameter, std::pow(VALUE_WHEEL_STEP, notches), p.y / k);
                plotChanged(false);
            }
        } else {
            s.wheelZoom(notches, p.x / k);
            plotChanged(true);
        }
        return 0;
    }
    case WM_VSCROLL: {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(hwnd, SB_VERT, &si);
        flightdraw::PlotScene& s = sizedScene();
        int pos = s.scroll();
        switch (LOWORD(wParam)) {
        case SB_LINEUP: pos -= flightdraw::PlotScene::MIN_STRIP_HEIGHT / 2; break;
        case SB_LINEDOWN: pos += flightdraw::PlotScene::MIN_STRIP_HEIGHT / 2; break;
        case SB_PAGEUP: pos -= s.plotArea().h; break;
        case SB_PAGEDOWN: pos += s.plotArea().h; break;
        case SB_THUMBTRACK:
        // nTrackPos has the full 32 bits, while the message carries only 16 bits of the position.
        // It is in pixels, as updatePlotScroll() set the range, and the scene scrolls in layout
        // units.
        case SB_THUMBPOSITION: pos = static_cast<int>(std::lround(si.nTrackPos / k)); break;
        default: return 0;
        }
        s.setScroll(pos);
        plotChanged(false);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        // Windows sends the double click in place of the second WM_LBUTTONDOWN. So after resetting
        // the strip's value zoom it goes on as a press, and plotButton() is given WM_LBUTTONDOWN
        // by name, as msg can be the double click here.
        if (const auto strip = sizedScene().stripAt(y)) scene_.resetValueZoom(strip->parameter);
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        SetCapture(hwnd);
        if (plotButton(WM_LBUTTONDOWN, x, y)) return 0;
        // The press was not on a heading, so it sets the cursor and may begin a pan. A set dragX_
        // is what makes the following moves pan.
        dragX_ = static_cast<int>(x);
        scene_.setCursorTime(sizedScene().timeAtX(x));
        plotChanged(false);
        return 0;
    case WM_RBUTTONDOWN:
        SetFocus(hwnd);
        scene_.setCursorTime(sizedScene().timeAtX(x));
        plotChanged(false);
        return 0;
    case WM_CONTEXTMENU: stripMenu(hwnd, lParam); return 0;
    case WM_MOUSEMOVE: {
        if ((wParam & MK_LBUTTON) && plotButton(msg, x, y)) return 0;
        flightdraw::PlotScene& s = sizedScene();
        if (dragX_ && (wParam & MK_LBUTTON)) {
            // The time under the old position minus the time under the new one, so the curves stay
            // under the pointer. At 100 ms per unit, a drag from 200 to 210 gives pan() -1000 ms,
            // and an earlier part comes into view. dragX_ moves along, so each step is measured
            // from the last.
            const int64_t delta = s.timeAtX(*dragX_) - s.timeAtX(x);
            dragX_ = static_cast<int>(x);
            if (delta != 0) {
                s.pan(delta);
                plotChanged(true);
            }
            return 0;
        }
        const flightdraw::Rect a = s.plotArea();
        // Without a drag the cursor follows the pointer inside the plot area. setCursorTime() says
        // whether the time changed, so a move within the same moment costs no redraw.
        if (x >= a.x && x <= a.right() && y >= a.y && y <= a.bottom() && s.setCursorTime(s.timeAtX(x)))
            plotChanged(false);
        return 0;
    }
    case WM_LBUTTONUP:
        dragX_.reset();
        // The drop is handled before ReleaseCapture(), which sends WM_CAPTURECHANGED at once: that
        // case clears headingPressed_, and the drag would be lost.
        plotButton(msg, x, y);
        ReleaseCapture();
        return 0;
    // This also comes when another window takes the capture; the drag then ends without a drop.
    case WM_CAPTURECHANGED:
        dragX_.reset();
        headingPressed_.reset();
        draggingHeading_ = false;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A press on a strip's heading starts a drag of its parameter instead of a
// pan; let go on another strip, the parameter is drawn there, off the strips
// it gets its own strip again. True when the message was the drag's.
bool FlightWindow::plotButton(UINT msg, double x, double y) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        headingPressed_ = sizedScene().headingAt(x, y);
        pressedAt_ = {std::lround(x * scale()), std::lround(y * scale())};
        draggingHeading_ = false;
        return headingPressed_.has_value();
    case WM_MOUSEMOVE:
        if (!headingPressed_) return false;
        // Once the distance is passed the drag stays one, even if the pointer comes back. True is
        // returned before that as well, so a press on a heading neither moves the cursor nor pans.
        if (pastDragDistance(pressedAt_, std::lround(x * scale()), std::lround(y * scale()))) draggingHeading_ = true;
        if (draggingHeading_) SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32646) /* the four arrows */));
        return true;
    case WM_LBUTTONUP: {
        const std::optional<size_t> p = std::exchange(headingPressed_, std::nullopt);
        // The flag is taken first, so it is cleared even when there is nothing to drop. A press
        // released without a drag leaves the strips as they are but still counts as handled.
        if (std::exchange(draggingHeading_, false) && p && sizedScene().dropHeading(*p, y)) plotChanged(false);
        return p.has_value();
    }
    }
    return false;
}

// A strip's menu: each parameter drawn in the strip besides its own can get
// its own strip again.
void FlightWindow::stripMenu(HWND hwnd, LPARAM screenPoint) {
    POINT at{static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
    if (screenPoint == -1) {  // from the keyboard: the strip in the middle
        RECT rc;
        GetClientRect(hwnd, &rc);
        at = {rc.right / 2, rc.bottom / 2};
        ClientToScreen(hwnd, &at);
    }
    POINT client = at;
    ScreenToClient(hwnd, &client);
    const double y = client.y / scale();
    if (!sizedScene().stripAt(y)) return;
    const std::vector<size_t> guests = scene_.guestsAt(y);
    HMENU menu = CreatePopupMenu();
    // The entries are numbered from 1, because TrackPopupMenu() returns 0 when nothing was chosen;
    // guests[chosen - 1] undoes the shift. A strip without guests shows only the greyed hint,
    // which cannot be chosen.
    for (size_t i = 0; i < guests.size(); ++i)
        AppendMenuW(menu, MF_STRING, i + 1,
                    widen(flighttext::ownStripEntry(flight_.model().parameters()[guests[i]].title)).c_str());
    if (guests.empty()) AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, widen(flighttext::OVERLAY_HINT).c_str());
    const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
    DestroyMenu(menu);
    if (chosen == 0 || chosen > guests.size()) return;
    scene_.separate(guests[chosen - 1]);
    plotChanged(false);
}

// ---- the map ----

void FlightWindow::paintMap(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int w = static_cast<int>(std::lround(rc.right / scale())), h = static_cast<int>(std::lround(rc.bottom / scale()));
    track_.setSize(w, h);
    const flightdraw::Theme theme = systemTheme();
    // The track is drawn again only when it or the size changed; a cursor
    // move draws its mark over the kept picture.
    HDC picture = mapPicture_.begin(dc, rc.right, rc.bottom);
    // New data, a new layout and another colouring clear mapPictureValid_; a change of size is
    // also noticed here by itself.
    if (!mapPictureValid_ || mapSize_.cx != rc.right || mapSize_.cy != rc.bottom) {
        GdiPainter g(picture, scale(), font_);
        track_.drawTrack(g, theme);
        mapPictureValid_ = true;
        mapSize_ = {rc.right, rc.bottom};
    }
    HDC mem = mapBuffer_.begin(dc, rc.right, rc.bottom);
    mapPicture_.copyTo(mem, 0, 0, rc.right, rc.bottom);
    if (const auto t = scene_.cursorTime()) {
        GdiPainter g(mem, scale(), font_);
        track_.drawCursor(g, *t);
    }
    mapBuffer_.copyTo(dc, 0, 0, rc.right, rc.bottom);
    EndPaint(hwnd, &ps);
}

LRESULT FlightWindow::mapMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: paintMap(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        mapPictureValid_ = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (plot_)
            setText(map_, track_.extent().empty ? flightdraw::TrackScene::NO_TRACK
                                                : flightdraw::metresText(track_.scaleBarMetres()));
        return 0;
    case WM_LBUTTONDOWN: {
        // A click near the track: the cursor to the time of its nearest point.
        const double k = scale();
        if (const auto t = track_.timeNear({static_cast<short>(LOWORD(lParam)) / k, static_cast<short>(HIWORD(lParam)) / k})) {
            scene_.setCursorTime(*t);
            // Leads to cursorMoved(), so the plots' cursor, their text and the mark on the map
            // move together. The following of a live flight goes on.
            plotChanged(false);
        }
        return 0;
    }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- the loading row ----

void FlightWindow::showLoadFailure(const std::string& text) {
    if (hwnd_) {
        setText(item(IDC_FV_LOAD_TEXT), text);
        ShowWindow(item(IDC_FV_PROGRESS), SW_HIDE);
        ShowWindow(item(IDC_FV_CANCEL), SW_HIDE);
        ShowWindow(item(IDC_FV_RETRY), SW_SHOW);
        ShowWindow(item(IDC_FV_LOAD_TEXT), SW_SHOW);
        // The flag is set before layout(), which reads it to make room; while the row is already
        // there, nothing needs to be placed again.
        if (!loadRowShown_) loadRowShown_ = true, layout();
    }
    scene_.setEmptyText(text);
    plotChanged(false);
    box(text, true);
}

void FlightWindow::showLoadProgress(uint64_t done, uint64_t total) {
    if (!hwnd_) return;
    const uint32_t elapsed = platform::clock().tickMs() - loadStartTick_;
    setText(item(IDC_FV_LOAD_TEXT), "Reading " + flight_.sourceName() + ": " + flighttext::loadProgress(done, total, elapsed));
    // 250,000 of 1,000,000 bytes give 250 thousandths. A total of 0 gives an empty bar instead of
    // a division by zero, and a count beyond the total stops at 1000.
    SendMessageW(item(IDC_FV_PROGRESS), PBM_SETPOS,
                 total > 0 ? static_cast<WPARAM>(std::min(done, total) * 1000 / total) : 0, 0);
    ShowWindow(item(IDC_FV_PROGRESS), SW_SHOW);
    ShowWindow(item(IDC_FV_CANCEL), SW_SHOW);
    ShowWindow(item(IDC_FV_RETRY), SW_HIDE);
    ShowWindow(item(IDC_FV_LOAD_TEXT), SW_SHOW);
    if (!loadRowShown_) loadRowShown_ = true, layout();
}

// For a load broken off before its end: Retry is offered, and an empty text is replaced by the
// standard one. Unlike a failure, it opens no message box and leaves the scene's empty text alone.
void FlightWindow::showLoadStopped(const std::string& text) {
    if (!hwnd_) return;
    setText(item(IDC_FV_LOAD_TEXT), text.empty() ? std::string(flighttext::READ_CANCELLED) : text);
    ShowWindow(item(IDC_FV_PROGRESS), SW_HIDE);
    ShowWindow(item(IDC_FV_CANCEL), SW_HIDE);
    ShowWindow(item(IDC_FV_RETRY), SW_SHOW);
    ShowWindow(item(IDC_FV_LOAD_TEXT), SW_SHOW);
    if (!loadRowShown_) loadRowShown_ = true, layout();
}

// For a load that has ended with something to report, so there is neither Cancel nor Retry. The
// row stays until clearLoadState() or another of these functions changes it.
void FlightWindow::showLoadNotice(const std::string& text) {
    if (!hwnd_) return;
    setText(item(IDC_FV_LOAD_TEXT), text);
    ShowWindow(item(IDC_FV_PROGRESS), SW_HIDE);
    ShowWindow(item(IDC_FV_CANCEL), SW_HIDE);
    ShowWindow(item(IDC_FV_RETRY), SW_HIDE);
    ShowWindow(item(IDC_FV_LOAD_TEXT), SW_SHOW);
    if (!loadRowShown_) loadRowShown_ = true, layout();
}

// Also takes back the empty text that a failure gave the scene, and does so even without a window.
// The space of the row goes back to the columns below it.
void FlightWindow::clearLoadState() {
    scene_.setEmptyText({});
    if (!hwnd_) return;
    setText(item(IDC_FV_LOAD_TEXT), "");
    for (int id : {IDC_FV_LOAD_TEXT, IDC_FV_PROGRESS, IDC_FV_CANCEL, IDC_FV_RETRY}) ShowWindow(item(id), SW_HIDE);
    if (loadRowShown_) loadRowShown_ = false, layout();
}

// ---- the exports ----

void FlightWindow::exportFlight(ExportKind kind) {
    // The outcome's text goes into a message box, as an error or as information; an empty text
    // means that there is nothing to tell, and no box opens.
    const flightexport::ExportOutcome out = flightexport::exportViewedFlight(kind, flight_.viewed(settings_));
    if (!out.text.empty()) box(out.text, out.error);
}

}  // namespace zor::win32ui
