// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/win32/about_box.h"

#include "jobs/app_context.h"
#include "frontends/win32/dialog_template.h"
#include "platform/win32/wide_text.h"
#include "resources/resource.h"

#include <windows.h>

namespace zor::win32ui {

// Builds and runs the modal About dialog: the stored template is enlarged to the side and at the
// bottom, and the added room gets a licence line and a read-only field with the folder paths.
// showAboutBox() puts an AboutData on its stack and passes the address through the dialog manager
// to aboutProc(), which creates both controls on WM_INITDIALOG. That address stays valid because
// DialogBoxIndirectParamW() returns only once the dialog has ended. The size constants serve both
// functions, so the added height and the controls in it stay in step.
const char* const LICENCE_TEXT = "Free software under the GNU GPL, version 3 or later (GPL-3.0-or-later).";

namespace {

// Room below the template's controls, in dialog units.
constexpr int EXTRA_WIDTH = 96;  // the folders are long
constexpr int MARGIN = 7;
constexpr int LICENCE_HEIGHT = 10;
constexpr int FOLDER_LINES = 4;
constexpr int LINE_HEIGHT = 9;
constexpr int SCROLL_BAR = 12;
constexpr int ID_LICENCE = 200, ID_FOLDERS = 201;

struct AboutData {
    std::string folders;
    int templateHeight;
};

INT_PTR CALLBACK aboutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        const auto* data = reinterpret_cast<const AboutData*>(lParam);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
        RECT client;
        GetClientRect(hwnd, &client);
        // MapDialogRect() turns dialog units into pixels by the dialog's own font. The rectangle
        // only carries values through it: left is the margin, top the end of the template, and
        // bottom a height, not an edge.
        RECT r{MARGIN, data->templateHeight, 0, LICENCE_HEIGHT};
        MapDialogRect(hwnd, &r);
        const int width = client.right - 2 * r.left;
        HWND licence = CreateWindowExW(0, L"STATIC", platform::win32::widen(LICENCE_TEXT).c_str(),
                                       WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, r.left, r.top, width, r.bottom,
                                       hwnd, reinterpret_cast<HMENU>(ID_LICENCE), nullptr, nullptr);
        RECT f{0, data->templateHeight + LICENCE_HEIGHT, 0, FOLDER_LINES * LINE_HEIGHT + SCROLL_BAR};
        MapDialogRect(hwnd, &f);
        // A read-only text, scrolled sideways rather than breaking a path.
        HWND folders = CreateWindowExW(0, L"EDIT", platform::win32::widen(data->folders).c_str(),
                                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                           ES_AUTOHSCROLL,
                                       r.left, f.top, width, f.bottom, hwnd, reinterpret_cast<HMENU>(ID_FOLDERS),
                                       nullptr, nullptr);
        // The dialog manager gives its font only to the template's controls; these two would
        // otherwise show the system font.
        SendMessageW(licence, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(folders, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Centred over the owner.
        RECT own, me;
        HWND owner = GetWindow(hwnd, GW_OWNER);
        GetWindowRect(owner ? owner : GetDesktopWindow(), &own);
        GetWindowRect(hwnd, &me);
        // With an owner from 100 to 900 and a box 300 wide, left is (1000 - 300) / 2 = 350, which
        // leaves 250 on each side.
        SetWindowPos(hwnd, nullptr, (own.left + own.right - (me.right - me.left)) / 2,
                     (own.top + own.bottom - (me.bottom - me.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

// A multi-line edit control breaks lines at CR LF, not at a bare LF.
std::string aboutFolderText(const std::string& settingsPath, const std::string& dataFolder) {
    return "Settings:\r\n" + (settingsPath.empty() ? std::string("none (the folder's name is too long)") : settingsPath) +
           "\r\nLogs and FileCopy.bin:\r\n" + dataFolder;
}

void showAboutBox(AppContext& ctx, void* owner) {
    const DialogResource* res = findDialog(IDD_ABOUTBOX);
    // 10 + 4 * 9 + 12 + 7 = 65 dialog units: the licence, four lines, the scroll bar and the
    // margin.
    const int extra = LICENCE_HEIGHT + FOLDER_LINES * LINE_HEIGHT + SCROLL_BAR + MARGIN;
    const std::vector<uint32_t> tmpl = buildDialogTemplate(*res, EXTRA_WIDTH, extra);
    AboutData data{aboutFolderText(ctx.settings.settingsPath(), ctx.settings.dataFolder()), res->cy};
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()),
                            static_cast<HWND>(owner), aboutProc, reinterpret_cast<LPARAM>(&data));
}

}  // namespace zor::win32ui
