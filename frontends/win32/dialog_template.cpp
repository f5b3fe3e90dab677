// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/win32/dialog_template.h"

#include "platform/win32/wide_text.h"

// The template's own names first: windows.h defines some of the same names
// (DS_MODALFRAME, IDOK) as macros with other meanings.
namespace {
// Turns a DialogResource into the extended dialog template that Windows reads from memory.
// buildDialogTemplate() writes the header, then the controls in their stored order, through a
// Writer that collects 16-bit words; nativeStyle() supplies the window class and style of each
// control. The order and width of the fields are fixed by the Windows format, so a field left out
// or moved makes all that follow it unreadable.
constexpr uint32_t TEMPLATE_MODALFRAME = DS_MODALFRAME;
}

#include <windows.h>

#include <cstring>
#include <string>

namespace zor::win32ui {

namespace {

// Appends bytes to a buffer of 16-bit words (the template's unit).
class Writer {
public:
    void word(uint16_t w) { words_.push_back(w); }
    // Low word first, the byte order in which Windows reads a 32-bit field.
    void dword(uint32_t d) {
        word(static_cast<uint16_t>(d & 0xFFFF));
        word(static_cast<uint16_t>(d >> 16));
    }
    // Writes UTF-16 with a closing zero word. An empty string is that zero alone, which the format
    // reads as no text.
    void text(const std::string& utf8) {
        for (wchar_t c : platform::win32::widen(utf8)) word(static_cast<uint16_t>(c));
        word(0);
    }
    // Counts from the start of the template: an even number of words is a multiple of four bytes.
    void alignDword() {
        if (words_.size() % 2) word(0);
    }
    // Hands out the words as 32-bit units, so that the storage itself is DWORD-aligned. Five words
    // are padded to six and give three units, 12 bytes.
    std::vector<uint32_t> take() {
        alignDword();
        std::vector<uint32_t> out(words_.size() / 2);
        std::memcpy(out.data(), words_.data(), out.size() * 4);
        return out;
    }

private:
    std::vector<uint16_t> words_;
};

// The predefined control classes by their ordinals.
constexpr uint16_t CLASS_BUTTON = 0x0080, CLASS_EDIT = 0x0081, CLASS_STATIC = 0x0082, CLASS_LISTBOX = 0x0083,
                   CLASS_COMBOBOX = 0x0085;

// Returns the window style and sets cls to the matching class. A kind without a case leaves cls as
// the caller set it, which is CLASS_STATIC.
uint32_t nativeStyle(const DialogControl& c, uint16_t& cls) {
    uint32_t s = WS_CHILD;
    if (!(c.state & CS_HIDDEN)) s |= WS_VISIBLE;
    if (c.state & CS_DISABLED) s |= WS_DISABLED;
    if (c.style & ST_TABSTOP) s |= WS_TABSTOP;
    if (c.style & ST_BORDER) s |= WS_BORDER;
    if (c.style & ST_VSCROLL) s |= WS_VSCROLL;
    switch (c.kind) {
    case ControlKind::DefPushButton:
    case ControlKind::PushButton:
        cls = CLASS_BUTTON;
        s |= (c.kind == ControlKind::DefPushButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        if (c.style & ST_MULTILINE) s |= BS_MULTILINE | BS_CENTER | BS_VCENTER;
        break;
    case ControlKind::StaticText: cls = CLASS_STATIC; s |= SS_LEFT; break;
    case ControlKind::StaticIcon: cls = CLASS_STATIC; s |= SS_ICON; break;
    case ControlKind::GroupBox: cls = CLASS_BUTTON; s |= BS_GROUPBOX; break;
    case ControlKind::ListBox:
        cls = CLASS_LISTBOX;
        // Without LBS_NOINTEGRALHEIGHT the list box would shrink to a whole number of lines and
        // lose the template's height.
        s |= LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;
        if (c.style & ST_NOTIFY) s |= LBS_NOTIFY;
        break;
    case ControlKind::Edit:
        cls = CLASS_EDIT;
        if (c.style & ST_READONLY) s |= ES_READONLY;
        if (c.style & ST_CENTER) s |= ES_CENTER;
        if (c.style & ST_AUTOHSCROLL) s |= ES_AUTOHSCROLL;
        break;
    case ControlKind::CheckBox:
        cls = CLASS_BUTTON;
        s |= (c.style & ST_AUTOCHECK) ? BS_AUTOCHECKBOX : BS_CHECKBOX;
        break;
    case ControlKind::ComboBox:
        cls = CLASS_COMBOBOX;
        s |= ((c.style & ST_DROPDOWN) ? CBS_DROPDOWN : CBS_DROPDOWNLIST) | CBS_AUTOHSCROLL;
        break;
    }
    return s;
}

}  // namespace

std::vector<uint32_t> buildDialogTemplate(const DialogResource& res, int extraWidth, int extraHeight) {
    uint32_t style = DS_SETFONT | DS_FIXEDSYS;  // the template's font, as the shell's dialog font
    if (res.style & DS_POPUP) style |= WS_POPUP;
    if (res.style & DS_CAPTION) style |= WS_CAPTION;
    if (res.style & DS_SYSMENU) style |= WS_SYSMENU;
    if (res.style & DS_MINIMIZEBOX) style |= WS_MINIMIZEBOX;
    if (res.style & TEMPLATE_MODALFRAME) style |= DS_MODALFRAME;
    const uint32_t exStyle = (res.style & DS_APPWINDOW) ? WS_EX_APPWINDOW : 0;

    Writer w;
    w.word(1);       // version
    w.word(0xFFFF);  // the extended form
    w.dword(0);      // help id
    w.dword(exStyle);
    w.dword(style);
    // Has to equal the number of items written by the loop below, as Windows reads exactly that
    // many.
    w.word(static_cast<uint16_t>(res.controlCount));
    w.word(0);
    w.word(0);
    w.word(static_cast<uint16_t>(res.cx + extraWidth));
    w.word(static_cast<uint16_t>(res.cy + extraHeight));
    w.word(0);  // no menu
    w.word(0);  // the dialog class
    // The caption ends the fixed part. The font fields after it are there only because DS_SETFONT
    // is in the style.
    w.text(res.caption);
    w.word(static_cast<uint16_t>(res.fontPoints));
    w.word(FW_NORMAL);
    w.word(0x0100);  // not italic; DEFAULT_CHARSET (1)
    w.text(res.fontName);

    for (int i = 0; i < res.controlCount; ++i) {
        const DialogControl& c = res.controls[i];
        uint16_t cls = CLASS_STATIC;
        const uint32_t s = nativeStyle(c, cls);
        // Each item has to start on a DWORD boundary, and the texts before it can end on an odd
        // word.
        w.alignDword();
        w.dword(0);  // help id
        w.dword(c.kind == ControlKind::ListBox || (c.kind == ControlKind::Edit && (c.style & ST_BORDER))
                    ? WS_EX_CLIENTEDGE
                    : 0);
        // List boxes and edits show a sunken client edge instead of the thin border. An edit with
        // ST_BORDER thus gets WS_EX_CLIENTEDGE and loses WS_BORDER.
        w.dword(s & ~static_cast<uint32_t>(c.kind == ControlKind::ListBox || c.kind == ControlKind::Edit ? WS_BORDER : 0));
        w.word(static_cast<uint16_t>(c.x));
        w.word(static_cast<uint16_t>(c.y));
        w.word(static_cast<uint16_t>(c.cx));
        w.word(static_cast<uint16_t>(c.cy));
        w.dword(static_cast<uint32_t>(c.id));
        // 0xFFFF announces that a class ordinal follows instead of a class name.
        w.word(0xFFFF);
        w.word(cls);
        if (c.kind == ControlKind::StaticIcon) {
            w.word(0xFFFF);  // the icon resource by its number
            w.word(static_cast<uint16_t>(c.iconId));
        } else {
            w.text(c.text ? c.text : "");
        }
        w.word(0);  // no creation data
    }
    return w.take();
}

}  // namespace zor::win32ui
