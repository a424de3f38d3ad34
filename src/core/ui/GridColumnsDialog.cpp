/*
 * Shows one grid's column settings in a table and writes the edited or default values back. Each
 * time the program shows the dialog, showEvent() loads the rows for GridName, so that field must
 * be set beforehand. save() collects the cells as text, validates them and only then writes;
 * restoreDefaults() writes first and then reloads the table. Both check the operator's rights
 * again and set ConfigSaved, which Run() returns to the opener.
 */
#include "GridColumnsDialog.h"

#include "WidgetHelpers.h"

#include "MessageBoxes.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "core/Rights.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kDesignedRows = 99;   // shown empty until a read succeeds
constexpr int kRowHeight = 22;

} // namespace

GridColumnsDialog::GridColumnsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_XT_GridConfig"));
    SetDialogTitleBar(this, DialogTitleBar::SystemMenuOnly);

    m_columnGrid = new QTableWidget(0, 4, this);
    m_columnGrid->setHorizontalHeaderLabels({QStringLiteral("默认列名"), QStringLiteral("自定义列名"),
                                             QStringLiteral("自定义列宽"), QStringLiteral("自定义顺序")});
    m_columnGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_columnGrid->verticalHeader()->hide();
    m_columnGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_columnGrid->setColumnWidth(0, 110);
    m_columnGrid->setColumnWidth(1, 110);
    m_columnGrid->setColumnWidth(2, 70);
    m_columnGrid->setColumnWidth(3, 70);
    m_columnGrid->setSelectionMode(QAbstractItemView::NoSelection);
    m_columnGrid->setFixedWidth(399);

    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_restoreButton = new QPushButton(QStringLiteral("恢复默认"), this);
    m_exitButton = new QPushButton(QStringLiteral("退出"), this);
    // Keeps Enter in a cell editor from pressing one of these buttons, which QDialog would
    // otherwise do with an auto-default button.
    for (QPushButton *b : {m_saveButton, m_restoreButton, m_exitButton})
        b->setAutoDefault(false);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_restoreButton);
    buttons->addStretch();
    buttons->addWidget(m_exitButton);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_columnGrid);
    layout->addLayout(buttons);
    resize(514, 513);

    setRowCount(kDesignedRows);

    connect(m_saveButton, &QPushButton::clicked, this, &GridColumnsDialog::save);
    connect(m_restoreButton, &QPushButton::clicked, this, &GridColumnsDialog::restoreDefaults);
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString GridColumnsDialog::NotAdministratorMessage()
{
    return AdministratorRefusalText();
}

bool GridColumnsDialog::OperatorIsAdministrator()
{
    return isAdministrator();
}

int GridColumnsDialog::Run(QWidget *parent, const QString &gridName, const QString &gridTitle)
{
    if (!OperatorIsAdministrator()) {
        ShowInfo(NotAdministratorMessage());
        return 0;
    }
    GridColumnsDialog dialog(parent);
    dialog.GridName = gridName;
    dialog.GridTitle = gridTitle;
    dialog.exec();
    // The result of exec() is not used: after a restore the operator leaves through 退出, which
    // rejects the dialog, yet ConfigSaved is 1 and the opener must learn of the change.
    return dialog.ConfigSaved;
}

void GridColumnsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as the window coming back from being minimised, must not reload the
    // rows, as that would overwrite edits not yet saved.
    if (event->spontaneous())
        return;
    setWindowTitle(GridTitle + QStringLiteral("表格列配置(如不显示某些字段可将宽度设置为-1)"));
    loadColumns();
}

// Cells are built only for rows that are new; rows that remain keep their items and editors. Going
// from 99 rows to 12 builds nothing, and going from 12 to 15 fills rows 12 to 14. Afterwards every
// row has an item in column 0 and editors in columns 1 to 3, which setRows() and editedRows()
// dereference without a check.
void GridColumnsDialog::setRowCount(int rows)
{
    const int before = m_columnGrid->rowCount();
    m_columnGrid->setRowCount(rows);
    for (int r = before; r < rows; ++r) {
        auto *fixed = new QTableWidgetItem;
        // Enabled but not editable: the default caption is shown for reference and cannot be typed
        // over.
        fixed->setFlags(Qt::ItemIsEnabled);
        fixed->setTextAlignment(Qt::AlignCenter);
        fixed->setBackground(palette().button());
        m_columnGrid->setItem(r, 0, fixed);
        for (int c = 1; c <= 3; ++c) {
            auto *editor = new QLineEdit(m_columnGrid);
            editor->setFrame(false);
            m_columnGrid->setCellWidget(r, c, editor);
        }
    }
    // Tab runs along the row, then to the next row.
    QWidget *previous = nullptr;
    // The chain is rebuilt over all rows, not just the new ones, so the last editor of an old row
    // leads to the first of an added one.
    for (int r = 0; r < rows; ++r)
        for (int c = 1; c <= 3; ++c) {
            QWidget *w = m_columnGrid->cellWidget(r, c);
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
}

QLineEdit *GridColumnsDialog::cellEditor(int row, int column) const
{
    if (column < 1 || column > 3)
        return nullptr;
    return qobject_cast<QLineEdit *>(m_columnGrid->cellWidget(row, column));
}

void GridColumnsDialog::setRows(const std::vector<GridColumnRow> &rows)
{
    // Must come first, since the loop below writes into cells that this call creates. An empty
    // list leaves a table without rows.
    setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const GridColumnRow &row = rows[size_t(r)];
        m_columnGrid->item(r, 0)->setText(row.defaultcaption);
        cellEditor(r, 1)->setText(row.colcaption);
        cellEditor(r, 2)->setText(QString::number(row.colwidth));
        cellEditor(r, 3)->setText(QString::number(row.colno));
    }
}

void GridColumnsDialog::loadColumns()
{
    const auto rows = ReadGridColumns(GridReader::Dialog, GridName, sharedResources().ConfigQuery1);
    // A failed read keeps whatever the grid shows.
    if (rows)
        setRows(*rows);
}

// Returns the cells as typed, with numbers still unparsed. Entry i is table row i, which lets
// save() use the row of a validation error to find the cell. Until a read has succeeded, the blank
// rows from the constructor are returned too.
std::vector<GridConfigEdit> GridColumnsDialog::editedRows() const
{
    std::vector<GridConfigEdit> out;
    for (int r = 0; r < m_columnGrid->rowCount(); ++r)
        out.push_back({m_columnGrid->item(r, 0)->text(), cellEditor(r, 1)->text(), cellEditor(r, 2)->text(),
                       cellEditor(r, 3)->text()});
    return out;
}

void GridColumnsDialog::save()
{
    // The server takes any client's writes; the check belongs here too, not
    // only in the menus that open the dialog.
    if (!OperatorIsAdministrator()) {
        ShowInfo(NotAdministratorMessage());
        return;
    }
    const std::vector<GridConfigEdit> rows = editedRows();
    if (const auto error = ValidateGridConfig(GridName, rows)) {
        ShowInfo(error->message);
        // cellEditor() gives null for a column outside 1 to 3, so an error that points to no
        // editable cell shows its message without moving the focus.
        if (QLineEdit *cell = cellEditor(error->row, error->column))
            cell->setFocus();
        return;
    }
    const QString failed = SaveGridConfig(GridName, rows, sharedResources().ConfigQuery1);
    // An empty string means success. On failure the dialog stays open with the edits intact, so
    // the operator can try again.
    if (!failed.isEmpty()) {
        ShowInfo(failed);
        return;
    }
    ConfigSaved = 1;
    accept();
}

void GridColumnsDialog::restoreDefaults()
{
    if (!OperatorIsAdministrator()) {
        ShowInfo(NotAdministratorMessage());
        return;
    }
    const QString failed = RestoreGridDefaults(GridName, sharedResources().ConfigQuery1);
    if (!failed.isEmpty()) {
        ShowInfo(failed);
        return;
    }
    // Replaces the cells, including any unsaved edits, with the stored values before success is
    // reported. The dialog stays open, and ConfigSaved is set even when this read fails, because
    // the defaults have already been written.
    loadColumns();
    ConfigSaved = 1;
    ShowInfo(QStringLiteral("恢复成功！"));
}
