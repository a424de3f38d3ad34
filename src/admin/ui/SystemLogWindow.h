#pragma once

#include "core/ui/MdiChildForm.h"

#include <QString>
#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The search fragment of the log's keyword: the four searched columns
// with the keyword's quotes doubled, "" for an empty keyword.
QString SysLogWhere(const QString &keyword);

// 系统日志: the server's log xt_log, newest line first, one page at a time or
// all lines, searched by a keyword in operator, time, bill number and event;
// administrators only (the main window checks). An MDI child of its
// designed size; one row selected at a time, no check boxes.
class SystemLogWindow : public MdiChildForm
{
    Q_OBJECT

public:
    explicit SystemLogWindow(QWidget *parent = nullptr);

    static QString Caption();
    // The text comparison of the sort: Latin letters without regard to
    // case, every other character by its code; <0, 0, >0.
    static int CompareText(const QString &a, const QString &b);

    QLineEdit *Edit1 = nullptr;
    QToolButton *SpeedButton3 = nullptr;   // 查询
    QToolButton *SpBtClose = nullptr;      // 退出
    QTreeWidget *ListView1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    std::array<QLabel *, 5> Panels{};
    QToolButton *SpBtFirst = nullptr;
    QToolButton *SpBtPrior = nullptr;
    QToolButton *SpBtNext = nullptr;
    QToolButton *SpBtLast = nullptr;
    QToolButton *SpBtAll = nullptr;
    QMenu *AutoResfreshPop1 = nullptr;
    QAction *Refresh = nullptr;            // 刷新 (F5)
    QAction *ExportExcel = nullptr;        // 导出Excel

    int CurrentPage = 1;
    int PageCount = 0;
    int PagedMode = 1;
    int CurrentRow = 0;
    QString WhereText;
    int SortColumn = 0;
    int SortFlag = 1;

    QString panelText(int panel) const;

    void FormShow();
    void LoadLogPage();
    void SpeedButton3Click();
    void SpBtFirstClick();
    void SpBtPriorClick();
    void SpBtNextClick();
    void SpBtLastClick();
    void SpBtAllClick();
    void ListView1ColumnClick(int column);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void selectionChanged();
    void writeRowPanels();
    bool m_shown = false;
};
