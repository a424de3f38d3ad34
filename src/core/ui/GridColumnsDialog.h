#pragma once

#include "core/GridColumns.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

// 表格列配置: an administrator edits the captions, widths and order of the
// columns of one grid name, saved for every client of the account set, or
// restores the delivered defaults. The opener sets GridName and GridTitle
// and reads ConfigSaved (1 after a save or a restore) afterwards.
class GridColumnsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GridColumnsDialog(QWidget *parent = nullptr);

    // Shows the refusal and returns 0 for an operator who is no
    // administrator; otherwise runs the dialog and returns its ConfigSaved.
    static int Run(QWidget *parent, const QString &gridName, const QString &gridTitle);

    static QString NotAdministratorMessage();
    static bool OperatorIsAdministrator();

    QString GridName;
    QString GridTitle;
    int ConfigSaved = 0;

    QTableWidget *m_columnGrid = nullptr;
    QPushButton *m_saveButton = nullptr;      // 保存
    QPushButton *m_restoreButton = nullptr;   // 恢复默认
    QPushButton *m_exitButton = nullptr;      // 退出

    // The editor of a cell in column 1..3 of a row, null for column 0.
    QLineEdit *cellEditor(int row, int column) const;
    std::vector<GridConfigEdit> editedRows() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadColumns();
    void setRows(const std::vector<GridColumnRow> &rows);
    void setRowCount(int rows);
    void save();
    void restoreDefaults();
};
