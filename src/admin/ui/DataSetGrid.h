#pragma once

#include "platform/rpc/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

// An editable grid over a client dataset: each shown column names a field
// (or a check mark computed from a boolean field), edits go into the
// dataset's change log, and a row is posted, with its rules, as soon as a
// cell edit is committed.
struct GridColumn {
    QString field;                // the dataset field, or the boolean a check mark shows
    QString caption;
    int width = 64;
    bool readOnly = false;
    bool checkMark = false;       // shows "√" for a true field; changed only by double-click
    bool hidden = false;
    bool editButton = false;      // the editor carries an ellipsis button
    QStringList pickList{};       // drop-down values; typing stays possible
    int maxLength = 0;            // the field's length in characters; 0: unbounded
};

class DataSetGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    DataSetGridModel(rpc::ClientDataSet &dataset, QVector<GridColumn> columns, QObject *parent = nullptr);

    rpc::ClientDataSet &dataset() const { return m_dataset; }
    const GridColumn &column(int index) const { return m_columns[index]; }
    int columnOf(const QString &field) const;

    // The dataset was opened, closed or changed behind the model's back.
    void reload();

    // Runs before every post of an edited row, the row current.
    std::function<void(rpc::ClientDataSet &)> beforePost;

    // Sets the field of the row and posts it (the rules run).
    void setFieldAndPost(int row, const QString &field, const QVariant &value);
    // Posts the row being edited, when there is one.
    void postPending();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // A plain read-only column: no button, not a check mark.
    bool plainReadOnly(int column) const;

private:
    rpc::ClientDataSet &m_dataset;
    QVector<GridColumn> m_columns;
};

// Editors of the grid: a line edit, an editable drop-down for pick lists,
// and the ellipsis button that hands over to editButtonClicked.
class DataSetGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DataSetGridDelegate(DataSetGridModel *model, QObject *parent = nullptr);

    std::function<void(const QModelIndex &)> editButtonClicked;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    DataSetGridModel *m_model;
};

// The view: the colours of both settings grids, Ctrl+Del deleting the
// current row after a confirmation, and no way to add a row.
class DataSetGrid : public QTableView
{
    Q_OBJECT

public:
    DataSetGrid(rpc::ClientDataSet &dataset, QVector<GridColumn> columns, QWidget *parent = nullptr);

    DataSetGridModel *gridModel() const { return m_model; }
    DataSetGridDelegate *gridDelegate() const { return m_delegate; }

    // The question before a row is deleted; unset, ConfirmBox.
    std::function<bool(const QString &)> confirm;

    // Deletes the current row after the confirmation.
    void deleteCurrentRow();
    // Takes the text of an open cell editor into the row and posts it, as
    // leaving the cell would; a save by its accelerator leaves no cell.
    void finishEditing();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    DataSetGridModel *m_model;
    DataSetGridDelegate *m_delegate;
};

inline const QColor kReadOnlyCellColour(0xF0, 0xF0, 0xF0);
inline const QColor kEvenRowColour(0xFF, 0xFF, 0xE1);
inline const QColor kEditableCellHighlight(0x00, 0xFF, 0xFF);
