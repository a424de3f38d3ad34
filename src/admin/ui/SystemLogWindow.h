#pragma once

#include "core/ui/MdiChildForm.h"

#include <QSize>
#include <QString>

class QAction;
class QLineEdit;
class QToolButton;
class ServerListView;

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
    // The smallest outer size of the window in the main window.
    static QSize MinimumFrameSize();
    // The text comparison of the sort: Latin letters without regard to
    // case, every other character by its code; <0, 0, >0.
    static int compareText(const QString &a, const QString &b);

    QLineEdit *m_keywordEdit = nullptr;
    QToolButton *m_searchButton = nullptr;  // 查询
    QToolButton *m_closeButton = nullptr;   // 退出
    // The lines, their five panels and page buttons, 刷新 and 导出Excel.
    ServerListView *m_list = nullptr;
    QToolButton *m_firstPageButton = nullptr;
    QToolButton *m_priorPageButton = nullptr;
    QToolButton *m_nextPageButton = nullptr;
    QToolButton *m_lastPageButton = nullptr;
    QToolButton *m_allRowsButton = nullptr;
    QAction *m_refreshAction = nullptr;  // 刷新 (F5)
    QAction *m_exportAction = nullptr;   // 导出Excel

    int currentPage() const;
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
    void showEvent(QShowEvent *event) override;

private:
    bool m_placed = false;

};
