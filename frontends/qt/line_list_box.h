// SPDX-License-Identifier: GPL-3.0-or-later
// A list box of text lines: lines are appended at the end and keep their
// order, one line may be selected (by a click, the arrow and page keys, or by
// program), and every line is laid out as wide as the horizontal extent: no
// wrapping, no eliding, no horizontal scroll bar. It scrolls by whole lines.
//
// The list paints only the lines in view and appending a line costs the same
// whatever the list holds, so the debug list, which is never cleared, stays
// fast with hundreds of thousands of lines.
#pragma once
#include "ui/record_list.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>

#include <vector>

class LineListBox : public QAbstractScrollArea, public RecordList {
    Q_OBJECT
public:
    explicit LineListBox(QWidget* parent = nullptr);

    void setHorizontalExtent(int pixels) { extent_ = pixels; }
    int horizontalExtent() const { return extent_; }

    int count() const { return static_cast<int>(lines_.size()); }
    const QString& lineAt(int row) const { return lines_[static_cast<size_t>(row)]; }
    QStringList lines() const;
    int selectedRow() const { return selected_; }  // -1 when no line is selected
    // Selects a line by program (no selectionChangedByUser) and scrolls it
    // into view; -1 clears the selection.
    void selectRow(int row);
    int topRow() const;
    // Where a line is drawn, in viewport coordinates.
    QRect rowRect(int row) const;

    // RecordList: the list views write through these.
    void clear() override;
    void append(const std::string& line) override;

signals:
    // The user changed the selection (mouse or keyboard).
    void selectionChangedByUser();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int visibleRows() const;  // whole lines that fit the viewport (at least 1)
    void updateScrollRange();
    void ensureVisible(int row);
    void userSelect(int row);

    std::vector<QString> lines_;
    int selected_ = -1;
    int extent_ = 0;
    int rowHeight_ = 1;
};
