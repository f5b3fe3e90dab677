/*
 * Keeps text lines in an array model and shows them in a list view. Selecting, appending and
 * clearing through the box hold byProgram_ up while they work, so the selection handler signals
 * only changes that came from elsewhere. The row size follows from the extent and the font, and
 * the model hands it to the view as the size hint.
 */
#include "app/gui/line_list_box.h"

#include "app/gui/display_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QScrollBar>

int LinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= lines_.size()) return {};
    if (role == Qt::DisplayRole) return lines_[static_cast<size_t>(index.row())];
    // Without a valid size this falls through to the empty variant, and the delegate measures the
    // text itself.
    if (role == Qt::SizeHintRole && itemSize_.isValid()) return itemSize_;
    return {};
}

void LinesModel::append(const QString& line) {
    int row = static_cast<int>(lines_.size());
    // Both ends are inclusive: with three lines stored, the new line is row 3 to row 3.
    beginInsertRows(QModelIndex(), row, row);
    lines_.push_back(line);
    endInsertRows();
}

void LinesModel::clear() {
    if (lines_.empty()) return;
    beginResetModel();
    lines_.clear();
    endResetModel();
}

void LinesModel::setItemSize(QSize s) {
    itemSize_ = s;
    // The check keeps the last row from becoming -1 on an empty list.
    if (!lines_.empty()) emit dataChanged(index(0), index(static_cast<int>(lines_.size()) - 1), {Qt::SizeHintRole});
}

LineListBox::LineListBox(QWidget* parent) : QListView(parent), model_(new LinesModel(this)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::StyledPanel);
    // Has to come after setModel(), which gives the view a new selection model; a connection made
    // earlier would stay on the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!byProgram_) emit selectionChangedByUser();
    });
    updateItemSize();
}

void LineListBox::setHorizontalExtent(int pixels) {
    extent_ = pixels;
    updateItemSize();
}

void LineListBox::updateItemSize() {
    // Extent 600 and font height 15 give rows of 600 by 16. An extent of 0 gives an invalid size,
    // which turns the fixed size off.
    model_->setItemSize(extent_ > 0 ? QSize(extent_, QFontMetrics(font()).height() + 1) : QSize());
}

void LineListBox::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) updateItemSize();
    QListView::changeEvent(e);
}

QStringList LineListBox::lines() const {
    QStringList out;
    for (int i = 0; i < count(); ++i) out << model_->line(i);
    return out;
}

int LineListBox::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void LineListBox::selectRow(int row) {
    byProgram_ = true;
    // A row outside the list, such as -1, means no selection.
    if (row < 0 || row >= count()) {
        selectionModel()->clearSelection();
    } else {
        QModelIndex idx = model_->index(row);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
        scrollTo(idx);
    }
    byProgram_ = false;
}

void LineListBox::clear() {
    byProgram_ = true;
    model_->clear();
    byProgram_ = false;
}

void LineListBox::append(const std::string& line) {
    byProgram_ = true;
    model_->append(toDisplay(line));
    byProgram_ = false;
}
