// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog templates of the program as data: each dialog's frame and its
// controls in resource order, which is also the tab order. Positions and sizes
// are in dialog units; mapDialogRect turns them into pixels.
#pragma once
#include <cstdint>

enum class ControlKind {
    DefPushButton,  // the default push button
    PushButton,
    StaticText,
    StaticIcon,     // a static control showing an icon resource
    GroupBox,
    ListBox,
    Edit,
    CheckBox,
    ComboBox,
};

// Initial state of a control.
constexpr uint32_t CS_HIDDEN = 0x1;
constexpr uint32_t CS_DISABLED = 0x2;

// Styles of a control.
constexpr uint32_t ST_TABSTOP = 0x001;
constexpr uint32_t ST_MULTILINE = 0x002;  // push button: the caption has two lines
constexpr uint32_t ST_READONLY = 0x004;   // edit
constexpr uint32_t ST_CENTER = 0x008;     // edit: centred text
constexpr uint32_t ST_BORDER = 0x010;
constexpr uint32_t ST_VSCROLL = 0x020;
constexpr uint32_t ST_NOTIFY = 0x040;     // list box: reports selection changes
constexpr uint32_t ST_AUTOCHECK = 0x080;  // check box: toggles itself when clicked
constexpr uint32_t ST_DROPDOWN = 0x100;   // combo box: drop-down list with an edit field
constexpr uint32_t ST_AUTOHSCROLL = 0x200;

// Styles of a dialog.
constexpr uint32_t DS_POPUP = 0x01;
constexpr uint32_t DS_CAPTION = 0x02;
constexpr uint32_t DS_SYSMENU = 0x04;
constexpr uint32_t DS_MINIMIZEBOX = 0x08;
constexpr uint32_t DS_MODALFRAME = 0x10;
constexpr uint32_t DS_APPWINDOW = 0x20;  // has a task-bar button

struct DialogControl {
    int id;             // IDC_STATIC (-1) for controls nobody addresses
    ControlKind kind;
    const char* text;   // caption; "" for none
    int x, y, cx, cy;   // dialog units
    uint32_t state;     // CS_*
    uint32_t style;     // ST_*
    int iconId;         // StaticIcon: the icon resource; else 0
};

struct DialogResource {
    int id;
    const char* caption;
    int cx, cy;           // client size in dialog units
    const char* fontName;  // the font the template names
    int fontPoints;
    uint32_t style;       // DS_*
    const DialogControl* controls;
    int controlCount;
};

// The template with that id, or nullptr.
const DialogResource* findDialog(int id);

struct PixelRect {
    int x, y, width, height;
};

// Dialog units to pixels for the dialog font at 96 dots per inch: 1.5 pixels
// across and 1.625 down per unit, rounded to the nearest pixel.
int dialogUnitsToPixelsX(int units);
int dialogUnitsToPixelsY(int units);
PixelRect mapDialogRect(int x, int y, int cx, int cy);
