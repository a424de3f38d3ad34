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
QString SystemLogWhere(const QString &keyword);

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
    static int compareText(const QString &a, const QString &b);

    QLineEdit *m_keywordEdit = nullptr;
    QToolButton *m_searchButton = nullptr;  // 查询
    QToolButton *m_closeButton = nullptr;   // 退出
    QTreeWidget *m_logList = nullptr;
    QStatusBar *m_statusBar = nullptr;
    std::array<QLabel *, 5> m_statusPanels{};
    QToolButton *m_firstPageButton = nullptr;
    QToolButton *m_priorPageButton = nullptr;
    QToolButton *m_nextPageButton = nullptr;
    QToolButton *m_lastPageButton = nullptr;
    QToolButton *m_allRowsButton = nullptr;
    QMenu *m_listMenu = nullptr;
    QAction *m_refreshAction = nullptr;  // 刷新 (F5)
    QAction *m_exportAction = nullptr;   // 导出Excel

    int m_currentPage = 1;
    int m_pageCount = 0;
    bool m_paged = true;   // one page at a time; false after 全部
    int m_currentRow = 0;
    QString m_where;
    int m_sortColumn = 0;
    bool m_ascending = true;   // flipped by each header click before it sorts

    QString panelText(int panel) const;

    void loadFirstPage();
    void loadPage();
    void search();
    void showFirstPage();
    void showPriorPage();
    void showNextPage();
    void showLastPage();
    void showAllRows();
    void sortByColumn(int column);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void selectionChanged();
    void writeRowPanels();
};
