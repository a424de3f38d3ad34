/*
 * Shows a client dataset as an editable table and writes cell edits straight back to it. The
 * delegate builds an editor and passes its text to the model's setData(), which trims it, skips
 * unchanged text and otherwise sets the field and posts the row. The model keeps no copy of the
 * records, so changes made directly on the dataset need reload() before the view shows them.
 * Deleting, leaving the grid and finishing an edit all go through postPending(), which acts only
 * while the dataset is in its Edit state.
 */
#include "DataSetGrid.h"

#include "core/ui/MessageBoxes.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace {

// The button of a cell whose value has its own editor shows "...".
QIcon ellipsisIcon(const QColor &colour)
{
    QPixmap dots(16, 16);
    // A new pixmap's content is undefined, so it is cleared before the dots are drawn.
    dots.fill(Qt::transparent);
    QPainter p(&dots);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int x : {3, 8, 13})
        p.drawEllipse(QPointF(x, 11), 1.5, 1.5);
    return QIcon(dots);
}

} // namespace

// Keeps a reference to the dataset, not a copy, so the dataset has to outlive the model.
DataSetGridModel::DataSetGridModel(rpc::ClientDataSet &dataset, QVector<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_columns(std::move(columns))
{
}

int DataSetGridModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field == field)
            return i;
    // Callers must test for -1 before using the result, since column() does no range check.
    return -1;
}

void DataSetGridModel::reload()
{
    // An empty reset is enough: the view asks again for counts and values, which come live from
    // the dataset. It also drops the current index, which deleteCurrentRow restores.
    beginResetModel();
    endResetModel();
}

int DataSetGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_dataset.active() ? 0 : m_dataset.recordCount();
}

int DataSetGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

// Decides both the grey background here and the highlight in the delegate, so the two agree about
// which cells look locked.
bool DataSetGridModel::plainReadOnly(int column) const
{
    const GridColumn &c = m_columns[column];
    return c.readOnly && !c.editButton && !c.checkMark;
}

QVariant DataSetGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset.active())
        return {};
    const GridColumn &c = m_columns[index.column()];
    const int field = m_dataset.indexOf(c.field);
    // A column whose field is not in the dataset gets an invalid value instead of a read with
    // index -1; a check mark then stays blank.
    const QVariant v = field < 0 ? QVariant() : m_dataset.value(index.row(), field);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and edit roles share one text, and setData() relies on this when it compares the
        // typed text with the present one.
        if (c.checkMark)
            return v.toBool() ? QStringLiteral("√") : QString();
        return rpc::DataSet::displayText(v);
    case Qt::TextAlignmentRole:
        return c.checkMark ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Tested before the striping, so a locked column stays grey on even rows too.
        if (plainReadOnly(index.column()))
            return kReadOnlyCellColour;
        // Record numbers count from 1: even ones are tinted.
        return (index.row() + 1) % 2 == 0 ? QVariant(kEvenRowColour) : QVariant();
    default:
        return {};
    }
}

QVariant DataSetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.value(section).caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags DataSetGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn &c = m_columns[index.column()];
    // Check marks never open a text editor, even when the column is not read-only, because typed
    // text would replace the boolean.
    if (!c.readOnly && !c.checkMark)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString now = data(index, Qt::EditRole).toString();
    // A field holds no more than its length, however the text arrived.
    const int maxLength = m_columns[index.column()].maxLength;
    // Cutting comes before the comparison: with a maximum of 4 and "ABCD" in the cell, a pasted
    // "ABCDE" becomes "ABCD", equals the present text and posts nothing.
    const QString typed = maxLength > 0 ? value.toString().left(maxLength) : value.toString();
    // An editor closed without a change is no edit: nothing is posted.
    if (typed == now)
        return false;
    setFieldAndPost(index.row(), m_columns[index.column()].field, typed);
    return true;
}

void DataSetGridModel::setFieldAndPost(int row, const QString &field, const QVariant &value)
{
    // The order matters: the record is made current, put into Edit state, then changed. Without
    // edit(), postPending() would find nothing to post.
    m_dataset.setRecNo(row);
    m_dataset.edit();
    m_dataset.setValue(field, value);
    postPending();
}

void DataSetGridModel::postPending()
{
    // Makes repeated calls harmless: after a post there is no Edit state left, so a later focus
    // change does nothing.
    if (!m_dataset.active() || m_dataset.state() != rpc::ClientDataSet::State::Edit)
        return;
    // Runs while the row is still open for editing, so the hook can adjust other fields of the
    // same row before they are posted.
    if (beforePost)
        beforePost(m_dataset);
    m_dataset.post();
    const int row = m_dataset.recNo();
    // The whole row is announced, not one cell, since beforePost may have changed other fields as
    // well.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

DataSetGridDelegate::DataSetGridDelegate(DataSetGridModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QWidget *DataSetGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const GridColumn &c = m_model->column(index.column());
    // A pick list takes precedence: this branch returns early, so such a column gets no ellipsis
    // button even with editButton set.
    if (!c.pickList.isEmpty()) {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(c.pickList);
        // What is typed is what the cell gets: no completion from the list
        // turns "000000001" into an offered start number behind the typist.
        box->setCompleter(nullptr);
        if (c.maxLength > 0)
            box->lineEdit()->setMaxLength(c.maxLength);
        return box;
    }
    auto *edit = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
    if (edit && c.maxLength > 0)
        edit->setMaxLength(c.maxLength);
    if (edit && c.editButton) {
        QAction *more = edit->addAction(ellipsisIcon(edit->palette().color(QPalette::Text)), QLineEdit::TrailingPosition);
        more->setText(QStringLiteral("..."));
        more->setObjectName(QStringLiteral("EditButton"));
        // A persistent index follows its cell when rows shift and turns invalid when the model is
        // reset, which the check before the callback relies on; a plain index could point at the
        // wrong row.
        const QPersistentModelIndex at(index);
        // createEditor() is const, but closeEditor is a non-const signal, so the cast is needed to
        // emit it.
        auto *self = const_cast<DataSetGridDelegate *>(this);
        connect(more, &QAction::triggered, self, [self, edit, at] {
            // The typed text is dropped: the value editor sets the value.
            emit self->closeEditor(edit, QAbstractItemDelegate::RevertModelCache);
            if (self->editButtonClicked && at.isValid())
                self->editButtonClicked(at);
        });
    }
    return edit;
}

void DataSetGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // The box is editable, so a value that is not in the pick list is still shown.
        box->setCurrentText(index.data(Qt::EditRole).toString());
        // As in the plain cells, the first key typed replaces the old value.
        box->lineEdit()->selectAll();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void DataSetGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // Reaches DataSetGridModel::setData(), so drop-down text passes the same length cut and
        // no-change test as typed text.
        model->setData(index, box->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void DataSetGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base call fills in the state and palette, so it has to come before the colours are
    // overridden.
    QStyledItemDelegate::initStyleOption(option, index);
    // A selected or focused cell is aqua, except in the plain read-only columns.
    if (!m_model->plainReadOnly(index.column())) {
        option->palette.setColor(QPalette::Highlight, kEditableCellHighlight);
        option->palette.setColor(QPalette::HighlightedText, Qt::black);
    } else if (option->state & QStyle::State_Selected) {
        // Highlight and text take the cell's normal colours, so a selected locked cell looks the
        // same as an unselected one.
        option->palette.setColor(QPalette::Highlight, kReadOnlyCellColour);
        option->palette.setColor(QPalette::HighlightedText, option->palette.color(QPalette::Text));
    }
}

DataSetGrid::DataSetGrid(rpc::ClientDataSet &dataset, QVector<GridColumn> columns, QWidget *parent)
    : QTableView(parent)
{
    // The columns are copied into the model, as the loop below still reads them. The model comes
    // first because the delegate keeps a pointer to it, and setModel() must precede the widths,
    // which apply to existing columns.
    m_model = new DataSetGridModel(dataset, columns, this);
    m_delegate = new DataSetGridDelegate(m_model, this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Double-click is left out of the triggers, so it stays free for changing check marks.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    verticalHeader()->setDefaultSectionSize(20);
    for (int i = 0; i < columns.size(); ++i) {
        setColumnWidth(i, columns[i].width);
        setColumnHidden(i, columns[i].hidden);
    }
}

void DataSetGrid::deleteCurrentRow()
{
    const QModelIndex at = currentIndex();
    rpc::ClientDataSet &d = m_model->dataset();
    if (!at.isValid() || !d.active() || d.isEmpty())
        return;
    const QString question = QStringLiteral("删除当前记录吗？");
    if (!(confirm ? confirm(question) : ConfirmBox(question)))
        return;
    // Posts a pending edit before the record position moves, so that it is not carried into the
    // deletion.
    m_model->postPending();
    d.setRecNo(at.row());
    d.remove();
    m_model->reload();
    // Only the old row and column numbers are used, as the index itself is stale after the reset.
    // Deleting row 4 of five leaves four rows and selects min(4, 3) = 3; deleting row 2 selects
    // row 2, the record that followed.
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(qMin(at.row(), m_model->rowCount() - 1), at.column()));
}

void DataSetGrid::finishEditing()
{
    if (state() == QAbstractItemView::EditingState) {
        if (QWidget *editor = indexWidget(currentIndex())) {
            // The text is committed before the editor closes, otherwise it would be lost. NoHint
            // keeps the view from opening an editor in a neighbouring cell.
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    m_model->postPending();
}

void DataSetGrid::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+Del falls through to the ordinary key
    // handling.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        deleteCurrentRow();
        return;
    }
    // No row is ever added: Insert does nothing.
    if (event->key() == Qt::Key_Insert)
        return;
    QTableView::keyPressEvent(event);
}

void DataSetGrid::focusOutEvent(QFocusEvent *event)
{
    // Opening a cell editor also takes the focus from the grid; that posts nothing, because the
    // Edit state begins only when setData() writes a value.
    m_model->postPending();
    QTableView::focusOutEvent(event);
}
