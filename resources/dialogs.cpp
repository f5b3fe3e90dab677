// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/dialogs.h"

#include "resources/resource.h"

#include <iterator>

namespace {

constexpr uint32_t BUTTON = ST_TABSTOP;
// For captions that hold a line feed, such as the one that starts with "Read" and goes on below
// it.
constexpr uint32_t TWO_LINE_BUTTON = ST_TABSTOP | ST_MULTILINE;
constexpr uint32_t LIST_BOX = ST_TABSTOP | ST_BORDER | ST_VSCROLL | ST_NOTIFY;
constexpr uint32_t CHECK_BOX = ST_TABSTOP | ST_AUTOCHECK;
constexpr uint32_t FIELD = ST_TABSTOP | ST_BORDER | ST_AUTOHSCROLL;
// Built on FIELD, so it keeps the tab stop, border and horizontal scrolling of an editable field
// and adds only the read-only and centred styles.
constexpr uint32_t READ_ONLY_FIELD = FIELD | ST_READONLY | ST_CENTER;

// The main window.
const DialogControl mainControls[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 591, 290, 50, 14, CS_HIDDEN, BUTTON, 0},
    {IDCANCEL, ControlKind::PushButton, "Exit", 20, 216, 53, 14, 0, BUTTON, 0},
    {IDC_STATIC, ControlKind::StaticText, "Vantrel - Data List", 105, 12, 107, 8, 0, 0, 0},
    {IDC_READ_SD, ControlKind::PushButton, "Read\n SD Card Records", 15, 47, 64, 24, 0, TWO_LINE_BUTTON, 0},
    {IDC_RECORD_LIST, ControlKind::ListBox, "", 105, 36, 260, 168, 0, LIST_BOX, 0},
    {IDC_STATIC, ControlKind::StaticText, "Status:", 562, 10, 33, 8, CS_HIDDEN, 0, 0},
    {IDC_STATUS, ControlKind::Edit, "", 20, 163, 58, 14, 0, READ_ONLY_FIELD, 0},
    {IDC_DOWNLOAD, ControlKind::PushButton, "Download", 111, 216, 68, 14, 0, BUTTON, 0},
    {IDC_DEBUG_LIST, ControlKind::ListBox, "", 402, 25, 238, 187, 0, LIST_BOX, 0},
    {IDC_STATIC, ControlKind::StaticText, "Debug window", 442, 7, 107, 8, 0, 0, 0},
    {IDC_SCNT, ControlKind::Edit, "", 434, 238, 40, 14, CS_HIDDEN, FIELD, 0},
    {IDC_STATIC, ControlKind::StaticText, "scnt", 408, 241, 22, 8, CS_HIDDEN, 0, 0},
    {IDC_SAVE_DEBUG, ControlKind::CheckBox, "save debug file", 563, 265, 65, 10, 0, CHECK_BOX, 0},
    {IDC_UDP_ENABLE, ControlKind::CheckBox, "UDP enable", 569, 239, 53, 10, 0, CHECK_BOX, 0},
    {IDC_SAVE_UDP, ControlKind::CheckBox, "save UDP file", 489, 265, 58, 10, 0, CHECK_BOX, 0},
    {IDC_TEST_OV, ControlKind::PushButton, "Test - OV", 409, 290, 50, 14, 0, BUTTON, 0},
    {IDC_CATEGORY, ControlKind::ComboBox, "", 196, 10, 69, 81, 0, ST_TABSTOP | ST_DROPDOWN | ST_VSCROLL, 0},
    {IDC_PROGRESS, ControlKind::Edit, "", 33, 183, 29, 14, 0, READ_ONLY_FIELD, 0},
    {IDC_OLD_PARAMETERS, ControlKind::CheckBox, "Old parameters", 493, 239, 65, 10, 0, CHECK_BOX, 0},
    {IDC_DEBUG_WINDOW, ControlKind::CheckBox, "Debug window", 12, 234, 63, 10, CS_HIDDEN, CHECK_BOX, 0},
    {IDC_SAVE_SOUND, ControlKind::PushButton, "Save Sound to ZOR", 469, 290, 73, 14, 0, BUTTON, 0},
    {IDC_DELETE, ControlKind::PushButton, "Delete", 185, 216, 37, 14, CS_HIDDEN | CS_DISABLED, BUTTON, 0},
    {IDC_ADD, ControlKind::PushButton, "Add", 227, 216, 37, 14, CS_HIDDEN | CS_DISABLED, BUTTON, 0},
    {IDC_TEST2, ControlKind::PushButton, "Test2", 554, 290, 30, 14, 0, BUTTON, 0},
    {IDC_REALTIME, ControlKind::PushButton, "Start\n RealTime mode", 15, 15, 64, 24, 0, TWO_LINE_BUTTON, 0},
    {IDC_BREAK, ControlKind::PushButton, "Break", 303, 216, 53, 14, CS_HIDDEN, BUTTON, 0},
    {IDC_STATIC, ControlKind::GroupBox, "Status", 12, 146, 73, 59, 0, 0, 0},
    {IDC_START_ORVANE, ControlKind::PushButton, "Start\n Orvane", 15, 79, 64, 24, 0, TWO_LINE_BUTTON, 0},
    {IDC_READ_FILE, ControlKind::PushButton, "Read data\n from file", 15, 111, 64, 24, 0, TWO_LINE_BUTTON, 0},
};

// The About box.
const DialogControl aboutControls[] = {
    {IDC_STATIC, ControlKind::StaticIcon, "", 14, 14, 21, 20, 0, 0, IDI_ABOUT},
    {IDC_STATIC, ControlKind::StaticText, "ZOR_Read, Version 1.2", 42, 14, 114, 8, 0, 0, 0},
    {IDOK, ControlKind::DefPushButton, "OK", 113, 41, 50, 14, 0, BUTTON, 0},
};

// Each row points at a control array above and takes its count from the array itself, so a control
// added there is counted without a change here. The cast is needed because std::size yields size_t
// while controlCount is an int.
const DialogResource dialogs[] = {
    {IDD_ZOR_READ_DIALOG, " ZOR_Read", 648, 316, "MS Shell Dlg", 8,
     DS_POPUP | DS_CAPTION | DS_SYSMENU | DS_MINIMIZEBOX | DS_MODALFRAME | DS_APPWINDOW, mainControls,
     static_cast<int>(std::size(mainControls))},
    {IDD_ABOUTBOX, "About ZOR_Read", 170, 62, "MS Shell Dlg", 8, DS_POPUP | DS_CAPTION | DS_SYSMENU | DS_MODALFRAME,
     aboutControls, static_cast<int>(std::size(aboutControls))},
};

// Rounds a * b / c to the nearest integer, halves away from zero.
int mulDivRound(int a, int b, int c) {
    // Widened before multiplying, so the product of two ints cannot overflow.
    long long p = static_cast<long long>(a) * b;
    // Adding half the divisor before dividing rounds to nearest; both sides are doubled so that
    // half of an odd c stays whole. Integer division cuts toward zero, so a negative product is
    // negated, rounded and negated back. With 6 / 4, 1 unit gives (12 + 4) / 8 = 2 and -1 unit
    // gives -2, both from a half. c must be positive.
    long long q = p >= 0 ? (2 * p + c) / (2 * c) : -((-2 * p + c) / (2 * c));
    return static_cast<int>(q);
}

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const DialogResource* findDialog(int id) {
    for (const auto& d : dialogs)
        if (d.id == id) return &d;
    // An unknown id ends here, so a caller must check the result before using it.
    return nullptr;
}

// The dialog font's base units at 96 dpi are 6 pixels across (per 4 units)
// and 13 pixels down (per 8 units).
int dialogUnitsToPixelsX(int units) { return mulDivRound(units, 6, 4); }
// For example, a height of 14 units is 182 / 8 = 22.75 and becomes 23 pixels.
int dialogUnitsToPixelsY(int units) { return mulDivRound(units, 13, 8); }

// The size in pixels depends on the position as well as on the size in units, so two controls of
// equal width can differ by one pixel. At x = 105 with cx = 107, the left edge is 157.5, rounded
// to 158, and the right edge is 212 units, or 318, which gives a width of 160. Rounding 107 units
// alone would give 161 and put the right edge at 319, past the place where a control starting at
// unit 212 begins.
PixelRect mapDialogRect(int x, int y, int cx, int cy) {
    // Both edges are mapped, so neighbouring controls never overlap by rounding.
    int left = dialogUnitsToPixelsX(x), top = dialogUnitsToPixelsY(y);
    // Width and height are differences of rounded edges, so left + width is exactly the mapped
    // right edge.
    return {left, top, dialogUnitsToPixelsX(x + cx) - left, dialogUnitsToPixelsY(y + cy) - top};
}
