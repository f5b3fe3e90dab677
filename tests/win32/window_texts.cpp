// SPDX-License-Identifier: GPL-3.0-or-later
// zor-window-texts.exe: prints what a top-level window of another program
// shows, for the window's tests under wine (xdotool clicks, this reads):
//   zor-window-texts.exe TITLE
// One line per child control:  C <id> <class> <visible> <enabled> <x> <y> <w> <h> <text>
// (screen coordinates), and one per line of a list box or entry of a combo
// box:  L <id> <index> <selected> <text>, and for a list box's line its item
// data:  D <id> <index> <data> (the flight view's tick states). Texts are UTF-8, a line break in
// them written as \n (and CR as \r). Last, the control with the keyboard
// focus:  F <id> (a combo box's edit field counts as its combo box; 0: none).
// A TITLE ending in '*' names the first visible window whose title starts
// with the rest. Exit code 1 when no window has that title.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The text on one line of the output.
std::string oneLine(const std::wstring& w) {
    std::string out;
    for (char c : utf8(w)) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::wstring wide(const char* s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}

std::wstring textOf(HWND h) {
    wchar_t buf[1024] = L"";
    SendMessageTimeoutW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
    return buf;
}

void printItems(HWND h, int id, UINT countMsg, UINT lenMsg, UINT textMsg, UINT selMsg) {
    const LRESULT count = SendMessageW(h, countMsg, 0, 0);
    const LRESULT sel = SendMessageW(h, selMsg, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT len = SendMessageW(h, lenMsg, static_cast<WPARAM>(i), 0);
        if (len < 0) continue;
        std::vector<wchar_t> buf(static_cast<size_t>(len) + 1, L'\0');
        SendMessageW(h, textMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
        printf("L %d %ld %d %s\n", id, static_cast<long>(i), i == sel ? 1 : 0, oneLine(buf.data()).c_str());
        if (countMsg == LB_GETCOUNT)
            printf("D %d %ld %lld\n", id, static_cast<long>(i),
                   static_cast<long long>(SendMessageW(h, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
    }
}

BOOL CALLBACK eachChild(HWND h, LPARAM) {
    wchar_t cls[64] = L"";
    GetClassNameW(h, cls, 64);
    RECT r;
    GetWindowRect(h, &r);
    const int id = GetDlgCtrlID(h);
    printf("C %d %s %d %d %ld %ld %ld %ld %s\n", id, utf8(cls).c_str(), IsWindowVisible(h) ? 1 : 0,
           IsWindowEnabled(h) ? 1 : 0, static_cast<long>(r.left), static_cast<long>(r.top),
           static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top), oneLine(textOf(h)).c_str());
    if (lstrcmpiW(cls, L"ListBox") == 0)
        printItems(h, id, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_GETCURSEL);
    else if (lstrcmpiW(cls, L"ComboBox") == 0)
        printItems(h, id, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETCURSEL);
    return TRUE;
}

struct Prefix {
    std::wstring text;
    HWND found = nullptr;
};

BOOL CALLBACK eachTop(HWND h, LPARAM lp) {
    auto* p = reinterpret_cast<Prefix*>(lp);
    const std::wstring title = textOf(h);
    if (IsWindowVisible(h) && title.compare(0, p->text.size(), p->text) == 0) {
        p->found = h;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: zor-window-texts TITLE\n");
        return 2;
    }
    std::wstring title = wide(argv[1]);
    HWND top = nullptr;
    if (!title.empty() && title.back() == L'*') {
        Prefix p{title.substr(0, title.size() - 1)};
        EnumWindows(eachTop, reinterpret_cast<LPARAM>(&p));
        top = p.found;
    } else {
        top = FindWindowW(nullptr, title.c_str());
    }
    if (!top) return 1;
    RECT r;
    GetWindowRect(top, &r);
    printf("W %ld %ld %ld %ld %s\n", static_cast<long>(r.left), static_cast<long>(r.top),
           static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top), argv[1]);
    EnumChildWindows(top, eachChild, 0);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    int focus = 0;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &gui) && gui.hwndFocus && IsChild(top, gui.hwndFocus)) {
        HWND f = gui.hwndFocus;
        wchar_t cls[64] = L"";
        HWND parent = GetParent(f);
        if (parent && parent != top && GetClassNameW(parent, cls, 64) && lstrcmpiW(cls, L"ComboBox") == 0) f = parent;
        focus = GetDlgCtrlID(f);
    }
    printf("F %d\n", focus);
    return 0;
}
