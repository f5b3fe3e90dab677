// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/line_list_box.h"

#include "frontends/qt/display_text.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {
// A scrolling list of text lines with at most one selected. The scroll bar counts rows, not
// pixels: its value is the top row, and rowRect() turns rows into pixels with rowHeight_. Whatever
// changes the number of lines, the height or the font has to call updateScrollRange() afterwards.
// selectRow() changes the selection silently; mouse and keys go through userSelect(), which adds
// the signal.
constexpr int TEXT_INSET = 2;
}

LineListBox::LineListBox(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    // Set before updateScrollRange(), which divides by it through visibleRows().
    rowHeight_ = QFontMetrics(font()).height() + 1;
    updateScrollRange();
}

QStringList LineListBox::lines() const {
    QStringList out;
    out.reserve(count());
    for (const QString& l : lines_) out << l;
    return out;
}

// Counts whole rows only: 100 pixels at 18 a row give 5, though part of a sixth shows. At least 1,
// even in a view lower than one row.
int LineListBox::visibleRows() const { return std::max(1, viewport()->height() / rowHeight_); }

int LineListBox::topRow() const { return verticalScrollBar()->value(); }

QRect LineListBox::rowRect(int row) const {
    return QRect(0, (row - topRow()) * rowHeight_, std::max(extent_, viewport()->width()), rowHeight_);
}

void LineListBox::updateScrollRange() {
    QScrollBar* sb = verticalScrollBar();
    int page = visibleRows();
    sb->setPageStep(page);
    // With 20 lines and 5 visible the top row goes up to 15, which puts the last line at the
    // bottom; a list that fits gets 0.
    sb->setRange(0, std::max(0, count() - page));
}

// Scrolls no further than needed: with top row 0 and 5 visible, row 7 makes row 3 the top and
// comes last. A negative row, meaning no selection, scrolls nothing.
void LineListBox::ensureVisible(int row) {
    if (row < 0) return;
    int top = topRow();
    int page = visibleRows();
    if (row < top)
        verticalScrollBar()->setValue(row);
    else if (row >= top + page)
        verticalScrollBar()->setValue(row - page + 1);
}

void LineListBox::selectRow(int row) {
    int old = selected_;
    // A row outside the list clears the selection.
    selected_ = (row >= 0 && row < count()) ? row : -1;
    ensureVisible(selected_);
    // Asked for after the scrolling, since rowRect() depends on the top row.
    if (old >= 0) viewport()->update(rowRect(old));
    if (selected_ >= 0) viewport()->update(rowRect(selected_));
}

void LineListBox::userSelect(int row) {
    // Unlike selectRow(), a row outside the list leaves the selection as it is. Choosing the
    // selected row again still sends the signal.
    if (row < 0 || row >= count()) return;
    selectRow(row);
    emit selectionChangedByUser();
}

void LineListBox::clear() {
    lines_.clear();
    selected_ = -1;
    verticalScrollBar()->setValue(0);
    updateScrollRange();
    viewport()->update();
}

void LineListBox::append(const std::string& line) {
    int row = count();
    lines_.push_back(toDisplay(line));
    updateScrollRange();
    // The extra row is the one cut off at the bottom edge. Lines added out of view need no
    // repaint, and the list does not scroll to them.
    if (row >= topRow() && row < topRow() + visibleRows() + 1) viewport()->update(rowRect(row));
}

void LineListBox::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.setFont(font());
    const QPalette& pal = palette();
    // Only rows touching the exposed area are drawn: with top row 10 and 18 pixels a row, pixels
    // 36 to 71 are rows 12 and 13.
    int first = topRow() + std::max(0, e->rect().top() / rowHeight_);
    int last = std::min(count() - 1, topRow() + e->rect().bottom() / rowHeight_);
    int width = std::max(extent_, viewport()->width());
    for (int row = first; row <= last; ++row) {
        QRect r = rowRect(row);
        bool sel = row == selected_;
        if (sel) p.fillRect(QRect(0, r.y(), viewport()->width(), r.height()), pal.brush(QPalette::Highlight));
        p.setPen(pal.color(sel ? QPalette::HighlightedText : QPalette::Text));
        p.drawText(QRect(TEXT_INSET, r.y(), width, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   lines_[static_cast<size_t>(row)]);
        if (sel && hasFocus()) {
            QStyleOptionFocusRect o;
            o.initFrom(this);
            o.rect = QRect(0, r.y(), viewport()->width(), r.height());
            o.backgroundColor = pal.color(QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
        }
    }
    // With the focus and no line selected, a frame round the list shows
    // where the keys go.
    if (hasFocus() && selected_ < 0) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        // A one pixel outline reaches one pixel past the rectangle's width and height, so it is
        // made smaller to stay inside the viewport.
        p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

void LineListBox::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollRange();
}

void LineListBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    int row = topRow() + static_cast<int>(e->position().y()) / rowHeight_;
    if (row >= 0 && row < count()) userSelect(row);
}

void LineListBox::keyPressEvent(QKeyEvent* e) {
    if (count() == 0) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // Without a selection the keys start from the top visible row, and Up or Down then selects
    // that row itself instead of stepping past it.
    int cur = selected_ < 0 ? topRow() : selected_;
    int page = visibleRows();
    int target;
    switch (e->key()) {
    case Qt::Key_Up: target = selected_ < 0 ? cur : cur - 1; break;
    case Qt::Key_Down: target = selected_ < 0 ? cur : cur + 1; break;
    // One row less than a page, so that a line stays in common: from row 10 with 5 visible, Page
    // Up goes to 6 and Page Down to 14.
    case Qt::Key_PageUp: target = cur - page + 1; break;
    case Qt::Key_PageDown: target = cur + page - 1; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count() - 1; break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // Up on the first row gives -1 and becomes 0. The clamp needs at least one line, which the
    // return for an empty list ensures.
    target = std::clamp(target, 0, count() - 1);
    userSelect(target);
}

void LineListBox::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) {
        rowHeight_ = QFontMetrics(font()).height() + 1;
        updateScrollRange();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(e);
}

void LineListBox::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    if (selected_ >= 0) viewport()->update(rowRect(selected_));
}

void LineListBox::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    if (selected_ >= 0) viewport()->update(rowRect(selected_));
}
