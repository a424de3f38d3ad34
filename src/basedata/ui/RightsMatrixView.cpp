/*
 * Shows a RightsMatrix as a table and turns mouse, Space and popup menu input into ticks. The view
 * keeps no tick state of its own: the matrix is both its Qt model and the receiver of each toggle
 * or batch call. The current index ties the paths together, as a press on an action cell sets it
 * and Space and the row and column menu entries then work on it.
 */
#include "RightsMatrixView.h"

#include "basedata/RightsMatrix.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

RightsMatrixView::RightsMatrixView(RightsMatrix *matrix, QWidget *parent) : QTableView(parent), m_matrix(matrix)
{
    setObjectName(QStringLiteral("StringGrid1"));
    setModel(matrix);
    setToolTip(QStringLiteral("单击右键批量处理"));
    // Ticks change through the handlers below, so no cell editor may open.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    setColumnWidth(0, 25);
    setColumnWidth(1, 155);
    for (int c = RightsMatrix::kFirstAction; c <= RightsMatrix::kLastAction; ++c)
        setColumnWidth(c, 45);
    // A selected cell keeps its red tick readable.
    setStyleSheet(QStringLiteral("QTableView::item:selected { background: palette(window); color: red; }"));

    m_batchMenu = new QMenu(this);
    m_batchMenu->setObjectName(QStringLiteral("PopupMenu2"));
    m_addAllAction = m_batchMenu->addAction(QStringLiteral("添加所有权限"));
    m_clearAllAction = m_batchMenu->addAction(QStringLiteral("清除所有权限"));
    m_batchMenu->addSeparator();
    m_addRowAction = m_batchMenu->addAction(QStringLiteral("添加本行所有权限"));
    m_clearRowAction = m_batchMenu->addAction(QStringLiteral("清除本行所有权限"));
    m_batchMenu->addSeparator();
    m_addColumnAction = m_batchMenu->addAction(QStringLiteral("添加本列所有权限"));
    m_clearColumnAction = m_batchMenu->addAction(QStringLiteral("清除本列所有权限"));
    connect(m_addAllAction, &QAction::triggered, this, [this] { m_matrix->setAll(true); });
    connect(m_clearAllAction, &QAction::triggered, this, [this] { m_matrix->setAll(false); });
    connect(m_addRowAction, &QAction::triggered, this, [this] { setCurrentRow(true); });
    connect(m_clearRowAction, &QAction::triggered, this, [this] { setCurrentRow(false); });
    connect(m_addColumnAction, &QAction::triggered, this, [this] { setCurrentColumn(true); });
    connect(m_clearColumnAction, &QAction::triggered, this, [this] { setCurrentColumn(false); });
}

void RightsMatrixView::setCurrentRow(bool ticked)
{
    // setModule counts from 1 and view rows from 0, so view row 4 is module 5. setAction below
    // takes the view column unchanged.
    if (RightsMatrix::isRightCell(currentIndex()))
        m_matrix->setModule(currentIndex().row() + 1, ticked);
}

void RightsMatrixView::setCurrentColumn(bool ticked)
{
    if (RightsMatrix::isRightCell(currentIndex()))
        m_matrix->setAction(currentIndex().column(), ticked);
}

void RightsMatrixView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex under = indexAt(event->position().toPoint());
    if (!RightsMatrix::isRightCell(under)) {
        event->accept();   // the fixed columns are no cells to choose
        return;
    }
    // The base class handler is not called, so focus and current cell are set here. This is done
    // for the right button too, so that the popup's row and column entries work on the cell just
    // clicked.
    setFocus(Qt::MouseFocusReason);
    setCurrentIndex(under);
    if (event->button() == Qt::LeftButton)
        m_matrix->toggle(under);
    event->accept();
}

// Qt sends the second press of a double click here instead of to mousePressEvent. Without this
// handler two quick clicks would count as one.
void RightsMatrixView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a quick pair is a click too: it toggles back.
    if (event->button() == Qt::LeftButton) {
        const QModelIndex under = indexAt(event->position().toPoint());
        if (RightsMatrix::isRightCell(under))
            m_matrix->toggle(under);
    }
    event->accept();
}

void RightsMatrixView::keyPressEvent(QKeyEvent *event)
{
    // Space with a modifier, like the other keys, goes on to QTableView.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        m_matrix->toggle(currentIndex());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RightsMatrixView::contextMenuEvent(QContextMenuEvent *event)
{
    m_batchMenu->popup(event->globalPos());
    event->accept();
}
