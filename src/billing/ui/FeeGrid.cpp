/*
 * Lets the operator edit the fee lines of an EntrySheet and keeps the sheet, the computed values
 * and the view in step. A keystroke goes from the cell's editor through the model into the sheet;
 * the model's `edited` callback then recomputes the row, repaints the grid and reports through
 * totalDue. The remark column is edited in one combo box laid over the cell, which writes to the
 * sheet directly. Both ways depend on m_current, the sheet cell last selected, so it has to be set
 * before an editor or the box is filled.
 */
#include "FeeGrid.h"

#include "EntryLayout.h"
#include "FeeGridModel.h"
#include "billing/BillComputation.h"
#include "core/SessionState.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

bool IsEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

constexpr int kFeeRowHeight = 22;

} // namespace

// The editor of a fee cell: every keystroke goes into the sheet, Enter
// moves on. The text the operator is typing is never written over by the
// computations it starts; the grid shows the sheet again once the editor
// closes.
class FeeGrid::CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(FeeGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        // A persistent index follows its cell and turns invalid when the cell goes away, so a late
        // keystroke cannot land in another one.
        const QPersistentModelIndex cell(index);
        QObject::connect(editor, &QLineEdit::textEdited, m_grid, [model = m_grid->m_model, cell](const QString &text) {
            if (cell.isValid())
                model->setData(cell, text);
        });
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = static_cast<QLineEdit *>(editor);
        // Each keystroke recomputes the row and makes the view call this again for the open
        // editor. The modified flag, set by typing and reset by setText(), keeps that from
        // replacing half-typed text.
        if (line->isModified())
            return;
        const QString text = index.data(Qt::EditRole).toString();
        if (line->text() != text)
            line->setText(text);
    }
    // The sheet has every keystroke already.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Enter is taken before the base delegate can commit and close the editor by its own
        // rules.
        if (IsEnter(event)) {
            m_grid->moveToNextCell();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    FeeGrid *m_grid;
};

FeeGrid::FeeGrid(EntrySheet &sheet, QWidget *parent) : QTableView(parent), m_sheet(sheet)
{
    m_model = new FeeGridModel(m_sheet, this);
    m_model->edited = [this](GridCell cell) { recalcRow(cell.col, cell.row); };
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    setToolTip(QStringLiteral("单击右键可删除当前行数据"));
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setCornerButtonEnabled(false);
    for (QHeaderView *h : {horizontalHeader(), verticalHeader()}) {
        h->setSectionsClickable(false);
        h->setHighlightSections(false);
        h->setSectionResizeMode(QHeaderView::Fixed);
        h->setDefaultAlignment(Qt::AlignCenter);
    }
    verticalHeader()->setMinimumSectionSize(0);
    // The corner shows the caption of the fee column (项目).
    m_corner = findChild<QAbstractButton *>();
    if (m_corner)
        m_corner->installEventFilter(this);

    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("清空当前行数据"), this, [this] { clearCurrentRow(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(viewport()->mapToGlobal(p)); });

    m_remarkBox = entrylayout::MakeListBox(viewport());
    m_remarkBox->hide();
    m_remarkBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_remarkBox, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(m_remarkBox->mapToGlobal(p)); });
    // While it lies over the cell, the 备注 of the current row is its text.
    connect(m_remarkBox, &QComboBox::editTextChanged, this, [this](const QString &text) {
        // The box's text also changes while it is hidden, as when setRemarks() fills the list;
        // such a change must not reach the current row.
        if (m_remarkBox->isHidden())
            return;
        m_sheet.setAt(EntryKey::Remark, m_current.row, text);
        refresh();
    });
    m_remarkBox->installEventFilter(this);
    m_remarkBox->lineEdit()->installEventFilter(this);
}

QString FeeGrid::shownText(int col, int row) const
{
    return m_model->indexOf({col, row}).data(Qt::DisplayRole).toString();
}

void FeeGrid::showColumnsAndRows()
{
    // Sheet column c is view column c - 1, because sheet column 0 holds the fee captions and is
    // shown as the vertical header. A width of 0 or less hides the column.
    for (int c = 1; c < EntrySheet::kColumns; ++c) {
        const int width = m_sheet.columns.width(c);
        setColumnHidden(c - 1, width <= 0);
        if (width > 0)
            setColumnWidth(c - 1, width);
    }
    const int captions = m_sheet.columns.width(0);
    verticalHeader()->setVisible(captions > 0);
    if (captions > 0)
        verticalHeader()->setFixedWidth(captions);
    for (int r = 1; r < EntrySheet::kRows; ++r) {
        setRowHidden(r - 1, !m_sheet.rowShown(r));
        setRowHeight(r - 1, kFeeRowHeight);
    }
    refresh();
}

void FeeGrid::refresh()
{
    m_model->sheetChanged();
    // The corner's caption is sheet cell (0, 0), which the model does not cover, so the model's
    // signals do not repaint it.
    if (m_corner)
        m_corner->update();
}

void FeeGrid::selectCell(int col, int row)
{
    const QModelIndex index = m_model->indexOf({col, row});
    // A new current cell arrives through currentChanged.
    if (currentIndex() != index)
        setCurrentIndex(index);
    else
        cellBecameCurrent({col, row});
}

void FeeGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // An invalid index leaves m_current on the last real cell.
    if (current.isValid())
        cellBecameCurrent(FeeGridModel::cellOf(current));
}

// Both currentChanged() and selectCell() end here. Either the remark box or the cell's editor
// opens, and the row is recomputed in both cases, even if nothing was typed.
void FeeGrid::cellBecameCurrent(GridCell cell)
{
    m_current = cell;
    if (cell.col == m_sheet.columns.GridColumnOf(EntryKey::Remark)) {
        placeRemarkBox();
    } else {
        m_remarkBox->hide();
        // Becoming current may already have opened the editor there.
        if (!isColumnHidden(cell.col - 1) && !isRowHidden(cell.row - 1) && state() != EditingState)
            edit(m_model->indexOf(cell));
    }
    recalcRow(cell.col, cell.row);
}

void FeeGrid::placeRemarkBox()
{
    const QRect cell = visualRect(m_model->indexOf(m_current));
    // The box may be taller than the 22-pixel row, since it gets at least its natural height; it
    // then covers part of the row below.
    m_remarkBox->setGeometry(cell.left(), cell.top(), cell.width() + 1,
                             qMax(cell.height(), m_remarkBox->sizeHint().height()));
    m_remarkBox->show();
    // Setting the text fires editTextChanged, which writes to the row in m_current. As that is
    // already the new row, its own text is written back to it; with the old row still set, the
    // text would overwrite that row's remark.
    m_remarkBox->setEditText(m_sheet.cell(m_current.col, m_current.row));
    m_remarkBox->raise();
    m_remarkBox->setFocus();
}

void FeeGrid::focusCell(int col, int row)
{
    setFocus();
    selectCell(col, row);
}

void FeeGrid::moveToNextCell()
{
    // Without a next cell the current one stays as it is.
    const std::optional<GridCell> next = NextEntryCell(m_sheet, m_current.col, m_current.row);
    if (!next)
        return;
    // The grid takes the focus first, because selecting the cell hands it on to the editor or the
    // remark box; the other way round it would be taken from them.
    setFocus();
    selectCell(next->col, next->row);
}

bool FeeGrid::selectFirstShownRow()
{
    const int row = m_sheet.firstShownRow();
    // Row 0 holds the captions, so it can stand for "no row shown".
    if (row == 0)
        return false;
    selectCell(1, row);
    return true;
}

void FeeGrid::clearCurrentRow()
{
    // While the box is visible this also empties the remark in the sheet through editTextChanged;
    // while it is hidden only the box's own text goes.
    m_remarkBox->setEditText(QString());
    // The editor shows the emptied cell, whatever was typed into it.
    if (auto *editor = qobject_cast<QLineEdit *>(indexWidget(currentIndex())))
        editor->setModified(false);
    // The editor's modified flag must be reset before refresh(), or the delegate would keep the
    // typed text over the emptied cell.
    m_sheet.clearRow(m_current.row);
    refresh();
    if (totalDue)
        totalDue();
}

void FeeGrid::recalcRow(int col, int row)
{
    ::RecalcRow(m_sheet, col, row, Session().DefaultFormula, Session().AmountDecimals);
    refresh();
    if (totalDue)
        totalDue();
}

void FeeGrid::recalcAmounts()
{
    const int amount = m_sheet.columns.GridColumnOf(EntryKey::Amount);
    // Hidden rows are recomputed too. The grid is repainted and the total reported once, after the
    // last row, not for each one.
    for (int r = 1; r < EntrySheet::kRows; ++r)
        ::RecalcRow(m_sheet, amount, r, Session().DefaultFormula, Session().AmountDecimals);
    refresh();
    if (totalDue)
        totalDue();
}

void FeeGrid::setRemarks(const QStringList &remarks) { entrylayout::SetItems(m_remarkBox, remarks); }

void FeeGrid::keyPressEvent(QKeyEvent *event)
{
    // Enter comes here when the grid itself has the focus; open editors catch it in the delegate,
    // the remark box in eventFilter().
    if (IsEnter(event)) {
        moveToNextCell();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool FeeGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true drops the button's own painting, which would cover the caption.
    if (watched == m_corner && event->type() == QEvent::Paint) {
        paintCorner();
        return true;
    }
    if ((watched == m_remarkBox || watched == m_remarkBox->lineEdit()) && IsEnter(event)) {
        moveToNextCell();
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void FeeGrid::paintCorner()
{
    QStylePainter painter(m_corner);
    QStyleOptionHeader option;
    option.initFrom(m_corner);
    option.rect = m_corner->rect();
    // The button itself is disabled (it selects nothing); its caption is not.
    option.state |= QStyle::State_Enabled;
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.text = m_sheet.cell(0, 0);
    option.textAlignment = Qt::AlignCenter;
    painter.drawControl(QStyle::CE_Header, option);
}
