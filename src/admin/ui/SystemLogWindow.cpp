/*
 * Shows the table xt_log in a paged list with a keyword search above it. The window describes the
 * query and the columns to a ServerListView, which then holds the rows and the current page; the
 * paging and sorting methods here just pass calls on to it. A search turns the keyword into a
 * condition through SystemLogWhere and hands it to runQuery. The first show loads the list without
 * a condition, and showEvent places the window once inside the MDI area.
 */
#include "SystemLogWindow.h"

#include "core/ListBehaviour.h"
#include "core/SqlQuote.h"
#include "core/ui/FirstShow.h"
#include "core/ui/ServerListView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QToolButton *flatButton(const QString &text, QWidget *parent, int width, int height)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setFixedSize(width, height);
    return b;
}

} // namespace

// The single arg call replaces all four %1 markers, and the percent signs around them stay as LIKE
// wildcards. The keyword ab gives billcode like '%ab%' or opdate like '%ab%' and so on. The outer
// parentheses keep the four alternatives together when the condition is joined to another by
// "and".
QString SystemLogWhere(const QString &keyword)
{
    const QString k = SqlQuote(keyword);
    if (k.isEmpty())
        return QString();
    return QStringLiteral("(billcode like '%%1%' or opdate like '%%1%' or opcontent like '%%1%' or opname like '%%1%')").arg(k);
}

int SystemLogWindow::compareText(const QString &a, const QString &b)
{
    return CompareListText(a, b);
}

QString SystemLogWindow::Caption() { return QStringLiteral("系统日志"); }

SystemLogWindow::SystemLogWindow(QWidget *parent)
    : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_XT_SysLog"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    // The designed client area; the frame around it keeps the window at
    // least 835 x 500 (showEvent).
    setMinimumSize(827, 473);
    resize(827, 473);

    auto *top = new QWidget(this);
    top->setFixedHeight(50);
    auto *label = new QLabel(QStringLiteral("请输入查询关键词："), top);
    label->move(10, 18);
    m_keywordEdit = new QLineEdit(top);
    m_keywordEdit->setGeometry(120, 13, 102, 22);
    m_searchButton = flatButton(QStringLiteral("查询"), top, 65, 24);
    m_searchButton->move(223, 13);
    m_searchButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_searchButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *closePanel = new QWidget(top);
    closePanel->setFixedWidth(76);
    m_closeButton = flatButton(QStringLiteral("退出"), closePanel, 65, 24);
    m_closeButton->move(2, 13);
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    m_closeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The layout holds only the close panel, and the stretch pushes it to the right edge as the
    // window widens. The label, keyword box and search button are placed by hand and stay at the
    // left.
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addStretch();
    topLayout->addWidget(closePanel);

    // One page at a time, newest first; no check boxes, one selected row
    // in the desktop's highlight, every column sorting as text.
    ServerListOptions options;
    options.paged = true;
    options.statusBar = ListStatusBar::Paged;
    options.initialSortOrder = SortOrder::Reversed;
    options.from = QStringLiteral("xt_log");
    // logid has no column in the list but is fetched as well; both orders below sort by it. Each
    // field named in setFixedColumns has to appear here.
    options.baseFields = QStringLiteral("opdate,opcontent,billcode,opname,logid");
    options.order = QStringLiteral("logid desc");
    options.countOrder = QStringLiteral("logid asc");
    options.popup = ListPopup::RefreshAndExport;
    options.selectedAqua = false;
    // The options are handed over at construction, so they are completed before this line.
    m_list = new ServerListView(options, this);
    m_list->setFixedColumns({{QStringLiteral("opname"), QStringLiteral("操作员"), 120, 0},
                             {QStringLiteral("opdate"), QStringLiteral("操作时间"), 145, 0},
                             {QStringLiteral("billcode"), QStringLiteral("单据编号"), 145, 0},
                             {QStringLiteral("opcontent"), QStringLiteral("事件"), 300, 0}});
    m_list->buildPopup({});
    // These members are second pointers to buttons and actions of m_list, copied once here. They
    // own nothing and would go stale if the list replaced its own.
    m_firstPageButton = m_list->m_pageButtons[PageFirst];
    m_priorPageButton = m_list->m_pageButtons[PagePrior];
    m_nextPageButton = m_list->m_pageButtons[PageNext];
    m_lastPageButton = m_list->m_pageButtons[PageLast];
    m_allRowsButton = m_list->m_pageButtons[PageAll];
    m_refreshAction = m_list->m_refreshAction;
    m_exportAction = m_list->m_exportAction;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(m_list, 1);

    connect(m_searchButton, &QToolButton::clicked, this, &SystemLogWindow::search);
    connect(m_keywordEdit, &QLineEdit::returnPressed, this, &SystemLogWindow::search);
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);
    RunOnFirstShow(this, [this] { loadFirstPage(); });
}

int SystemLogWindow::currentPage() const { return m_list->currentPage(); }

QString SystemLogWindow::panelText(int panel) const { return m_list->panelText(panel); }

// Queries with an empty condition, so the whole log is listed whatever stands in the keyword box.
void SystemLogWindow::loadFirstPage()
{
    m_list->runQuery(QString());
    m_keywordEdit->setFocus();
}

void SystemLogWindow::loadPage() { m_list->load(); }

// The keyword stays in the box with the cursor behind it and nothing selected, so it can be
// extended for a narrower search. An empty box brings back the full log.
void SystemLogWindow::search()
{
    m_list->runQuery(SystemLogWhere(m_keywordEdit->text()));
    m_keywordEdit->setFocus();
    m_keywordEdit->end(false);
}

void SystemLogWindow::showFirstPage() { m_list->showFirstPage(); }

void SystemLogWindow::showPriorPage() { m_list->showPriorPage(); }

void SystemLogWindow::showNextPage() { m_list->showNextPage(); }

void SystemLogWindow::showLastPage() { m_list->showLastPage(); }

void SystemLogWindow::showAllRows() { m_list->showAllRows(); }

void SystemLogWindow::sortByColumn(int column) { m_list->sortByColumn(column); }

// Outer size: 8 pixels wider and 27 higher than the 827 x 473 client area, which leaves room for
// frame and title bar.
QSize SystemLogWindow::MinimumFrameSize() { return QSize(835, 500); }

// Runs on every show, but m_placed limits the placing to the first one inside a subwindow, so a
// window the user has moved stays put. Without a subwindow the flag stays false, and a later show
// within an MDI area still places it.
void SystemLogWindow::showEvent(QShowEvent *event)
{
    MdiChildForm::showEvent(event);
    QMdiSubWindow *sub = subWindow();
    if (!sub || m_placed)
        return;
    m_placed = true;
    sub->setMinimumSize(MinimumFrameSize());
    // It opens in the middle of the client area at its own size, not
    // where the area would cascade it.
    if (QMdiArea *area = sub->mdiArea(); area && !sub->isMaximized()) {
        // The position of a subwindow counts from the viewport, whose rect starts at 0,0. In a
        // 1000 x 600 viewport a frame of 835 x 500 goes to 499 - 417 = 82 and 299 - 250 = 49. In
        // one 800 wide the result would be -18, and max turns it into 0 so that the left edge
        // stays visible.
        const QRect free = area->viewport()->rect();
        sub->move(std::max(0, free.center().x() - sub->width() / 2), std::max(0, free.center().y() - sub->height() / 2));
    }
}
