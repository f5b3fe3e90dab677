// A list box of text lines: lines are appended at the end and keep their
// order, one line may be selected, and every line is laid out as wide as the
// horizontal extent (no wrapping, no eliding, no horizontal scroll bar). The
// model keeps the lines in one array and all rows have one height, so the
// list stays fast with hundreds of thousands of lines.
#pragma once
#include "app/record_list.h"

#include <QAbstractListModel>
#include <QListView>

#include <vector>

class LinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void append(const QString& line);
    void clear();
    const QString& line(int row) const { return lines_[static_cast<size_t>(row)]; }
    void setItemSize(QSize s);

private:
    std::vector<QString> lines_;
    QSize itemSize_;
};

class LineListBox : public QListView, public RecordList {
    Q_OBJECT
public:
    explicit LineListBox(QWidget* parent = nullptr);

    void setHorizontalExtent(int pixels);
    int horizontalExtent() const { return extent_; }

    int count() const { return model_->rowCount(); }
    QString lineAt(int row) const { return model_->line(row); }
    QStringList lines() const;
    int selectedRow() const;  // -1 when no line is selected
    // Selects a line by program (no selectionChangedByUser), scrolling it into view.
    void selectRow(int row);

    // RecordList: the list views write through these.
    void clear() override;
    void append(const std::string& line) override;

signals:
    // The user changed the selection (mouse or keyboard).
    void selectionChangedByUser();

protected:
    void changeEvent(QEvent* e) override;

private:
    void updateItemSize();

    LinesModel* model_;
    int extent_ = 0;
    bool byProgram_ = false;
};
