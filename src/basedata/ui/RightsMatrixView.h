#pragma once

#include <QTableView>

class QAction;
class QMenu;
class RightsMatrix;

// The grid of a RightsMatrix: fixed number and caption columns, red centred
// ticks, and the batch popup on a right click. Only a left press on the
// action cell under the mouse, or Space on the current action cell, toggles
// a right; a right click or a click on the fixed columns toggles nothing.
class RightsMatrixView : public QTableView
{
    Q_OBJECT

public:
    explicit RightsMatrixView(RightsMatrix *matrix, QWidget *parent = nullptr);

    RightsMatrix *matrix() const { return m_matrix; }

    QMenu *m_batchMenu = nullptr;
    QAction *m_addAllAction = nullptr;        // 添加所有权限
    QAction *m_clearAllAction = nullptr;      // 清除所有权限
    QAction *m_addRowAction = nullptr;        // 添加本行所有权限
    QAction *m_clearRowAction = nullptr;      // 清除本行所有权限
    QAction *m_addColumnAction = nullptr;     // 添加本列所有权限
    QAction *m_clearColumnAction = nullptr;   // 清除本列所有权限

    // The batch ticks of the row or the column of the current cell (nothing
    // before a cell was chosen).
    void setCurrentRow(bool ticked);
    void setCurrentColumn(bool ticked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    RightsMatrix *m_matrix;
};
