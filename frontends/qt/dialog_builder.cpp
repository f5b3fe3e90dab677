// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/dialog_builder.h"

#include "frontends/qt/display_text.h"
#include "frontends/qt/icon_pixmaps.h"
#include "frontends/qt/line_list_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <optional>

namespace {

// Room a control's frame takes around its caption, in pixels.
constexpr int BUTTON_MARGIN_X = 3;
constexpr int BUTTON_MARGIN_Y = 2;
constexpr int GROUP_TITLE_INSET = 8;

// Placement in buildControls and the measuring in captionFits both go through this mapping, so a
// caption is tested against the rectangle its widget gets.
QRect rectOf(const DialogControl& c) {
    PixelRect r = mapDialogRect(c.x, c.y, c.cx, c.cy);
    return QRect(r.x, r.y, r.width, r.height);
}

// The 10000-pixel box keeps the measurement from being limited by space, and without a word-wrap
// flag only line breaks in the text start a new line. TextShowMnemonic leaves the & of a shortcut
// letter out of the width.
QSize captionSize(const QString& text, const QFont& font) {
    QFontMetrics fm(font);
    return fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, text).size();
}

QWidget* createWidget(const DialogControl& c, QDialog* dialog, const QFont& font) {
    QString text = toDisplay(c.text);
    switch (c.kind) {
    case ControlKind::DefPushButton:
    case ControlKind::PushButton: {
        auto* b = new QPushButton(text, dialog);
        // Enter is handled by the dialog itself (the focused button, else the
        // default button's command), so no button takes it on its own.
        b->setAutoDefault(false);
        b->setDefault(c.kind == ControlKind::DefPushButton);
        return b;
    }
    case ControlKind::StaticText: {
        auto* l = new QLabel(text, dialog);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Without this QLabel guesses the format, and a caption that looks like markup would be
        // drawn as rich text.
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    case ControlKind::StaticIcon: {
        auto* l = new QLabel(dialog);
        l->setPixmap(iconPixmap(c.iconId));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    }
    case ControlKind::GroupBox: {
        auto* g = new QGroupBox(text, dialog);
        // A frame drawn behind its neighbours; it takes no clicks.
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        return g;
    }
    case ControlKind::ListBox: {
        auto* l = new LineListBox(dialog);
        // The bar is fixed on or off, not shown as needed, so the room for the lines does not
        // change as the list fills.
        l->setVerticalScrollBarPolicy((c.style & ST_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        if (!(c.style & ST_BORDER)) l->setFrameShape(QFrame::NoFrame);
        return l;
    }
    case ControlKind::Edit: {
        auto* e = new QLineEdit(text, dialog);
        e->setReadOnly(c.style & ST_READONLY);
        // The | binds tighter than ?:, so left and vertically centred together form the other
        // choice.
        e->setAlignment((c.style & ST_CENTER) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        e->setFrame(c.style & ST_BORDER);
        return e;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(text, dialog);
    case ControlKind::ComboBox: {
        auto* cb = new QComboBox(dialog);
        cb->setEditable(c.style & ST_DROPDOWN);
        cb->setInsertPolicy(QComboBox::NoInsert);
        // The template's height includes the dropped-down list.
        int itemHeight = QFontMetrics(font).height() + 4;
        // What is left below the closed box (14 dialog units) is shared out in rows. With a
        // 16-pixel font a row takes 20 pixels, so 110 pixels of list show 5 rows; a template with
        // no room for a list still gets one.
        int listHeight = rectOf(c).height() - dialogUnitsToPixelsY(14);
        cb->setMaxVisibleItems(std::max(1, listHeight / itemHeight));
        return cb;
    }
    }
    // A new ControlKind needs a case of its own above, because buildControls uses the returned
    // widget at once.
    return nullptr;
}

}  // namespace

// The dialog owns the widgets as their parent. The result only points to them and into
// res.controls, so the template must live as long as the returned list is used.
std::vector<BuiltControl> buildControls(QDialog* dialog, const DialogResource& res, const QFont& font) {
    std::vector<BuiltControl> out;
    out.reserve(static_cast<size_t>(res.controlCount));
    for (int i = 0; i < res.controlCount; ++i) {
        // Taken by reference because its address goes into the result; the address of a local copy
        // would dangle.
        const DialogControl& c = res.controls[i];
        QWidget* w = createWidget(c, dialog, font);
        w->setFont(font);
        QRect r = rectOf(c);
        if (c.kind == ControlKind::ComboBox) r.setHeight(dialogUnitsToPixelsY(14));  // the closed combo box
        w->setGeometry(r);
        w->setFocusPolicy((c.style & ST_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
        if (c.id > 0) w->setObjectName(QStringLiteral("control%1").arg(c.id));
        if (c.state & CS_DISABLED) w->setEnabled(false);
        if (c.state & CS_HIDDEN) w->hide();
        out.push_back({&c, w});
    }
    // Frames and texts lie behind the controls they label.
    for (auto& b : out)
        if (b.def->kind == ControlKind::GroupBox) b.widget->lower();
    return out;
}

QSize dialogClientSize(const DialogResource& res) {
    return QSize(dialogUnitsToPixelsX(res.cx), dialogUnitsToPixelsY(res.cy));
}

// An absent or empty caption fits, and so does a kind that draws no caption, so neither holds the
// font size down in dialogFont.
bool captionFits(const DialogControl& c, const QFont& font) {
    if (!c.text || !*c.text) return true;
    QRect r = rectOf(c);
    QSize t = captionSize(toDisplay(c.text), font);
    switch (c.kind) {
    case ControlKind::DefPushButton:
    case ControlKind::PushButton:
        // The margin counts on both sides: a button 50 pixels wide takes a caption of at most 44.
        return t.width() + 2 * BUTTON_MARGIN_X <= r.width() && t.height() + 2 * BUTTON_MARGIN_Y <= r.height();
    case ControlKind::CheckBox: {
        QStyle* s = QApplication::style();
        int indicator = s->pixelMetric(QStyle::PM_IndicatorWidth) + s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        return indicator + t.width() <= r.width() && t.height() <= r.height();
    }
    case ControlKind::GroupBox:
        return t.width() + 2 * GROUP_TITLE_INSET <= r.width();
    case ControlKind::StaticText:
        return t.width() <= r.width() && t.height() <= r.height();
    default:
        return true;
    }
}

// Starts at the smaller of the template's and the system's size and goes down in half points until
// each caption fits. From 8 points it tries 8, 7.5, 7 and so on to 5; if even 5 is too large, the
// font stays at 5.
QFont dialogFont(const DialogResource& res) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    double points = res.fontPoints;
    // pointSizeF is -1 for a font whose size is set in pixels; such a value must not become the
    // starting size.
    if (f.pointSizeF() > 0 && f.pointSizeF() < points) points = f.pointSizeF();
    for (; points >= 5.0; points -= 0.5) {
        f.setPointSizeF(points);
        bool all = true;
        for (int i = 0; i < res.controlCount && all; ++i) all = captionFits(res.controls[i], f);
        if (all) break;
    }
    return f;
}

namespace {
// A static inside the function is made at the first call, not while the program loads, when there
// is no application object yet for the font system. The empty optional means not created.
std::optional<QFont>& recordListFontSlot() {
    static std::optional<QFont> font;
    return font;
}
}  // namespace

void createRecordListFont() {
    // A second call changes nothing, so references handed out by recordListFont keep showing the
    // same font.
    if (recordListFontSlot()) return;
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSize(10);
    recordListFontSlot() = f;
}

const QFont& recordListFont() {
    createRecordListFont();
    return *recordListFontSlot();
}
