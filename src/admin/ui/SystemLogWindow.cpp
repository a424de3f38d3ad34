#include "SystemLogWindow.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "core/ui/FirstShow.h"
#include "core/ui/ListExportView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kFrom = QStringLiteral("xt_log");

QToolButton *flatButton(const QString &text, QWidget *parent, int width, int height)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setFixedSize(width, height);
    return b;
}

QChar folded(QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QChar(c.unicode() - 32) : c; }

} // namespace

QString SystemLogWhere(const QString &keyword)
{
    const QString k = SqlQuote(keyword);
    if (k.isEmpty())
        return QString();
    return QStringLiteral("(billcode like '%%1%' or opdate like '%%1%' or opcontent like '%%1%' or opname like '%%1%')").arg(k);
}

int SystemLogWindow::compareText(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int d = int(folded(a[i]).unicode()) - int(folded(b[i]).unicode());
        if (d != 0)
            return d;
    }
    return int(a.size() - b.size());
}

QString SystemLogWindow::Caption() { return QStringLiteral("系统日志"); }

SystemLogWindow::SystemLogWindow(QWidget *parent)
    : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_XT_SysLog"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setMinimumSize(835, 500);
    resize(835, 500);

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
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addStretch();
    topLayout->addWidget(closePanel);

    m_logList = new QTreeWidget(this);
    m_logList->setRootIsDecorated(false);
    m_logList->setUniformRowHeights(true);
    m_logList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_logList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_logList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logList->setAlternatingRowColors(true);
    QPalette pal = m_logList->palette();
    pal.setColor(QPalette::AlternateBase, QColor(0xFF, 0xFF, 0xE1));   // clInfoBk
    m_logList->setPalette(pal);
    m_logList->setIconSize(QSize(1, 20));
    m_logList->setToolTip(QStringLiteral("单击右键操作"));
    m_logList->setHeaderLabels({QStringLiteral("操作员"), QStringLiteral("操作时间"), QStringLiteral("单据编号"), QStringLiteral("事件")});
    const int widths[] = {120, 145, 145, 300};
    for (int i = 0; i < 4; ++i)
        m_logList->setColumnWidth(i, widths[i]);
    m_logList->header()->setSectionsClickable(true);
    m_logList->header()->setSortIndicatorShown(false);
    m_logList->header()->setStretchLastSection(false);
    m_logList->setContextMenuPolicy(Qt::CustomContextMenu);

    m_listMenu = new QMenu(this);
    m_refreshAction = m_listMenu->addAction(QStringLiteral("刷新"));
    m_refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    m_refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_logList->addAction(m_refreshAction);
    m_listMenu->addSeparator();
    m_exportAction = m_listMenu->addAction(QStringLiteral("导出Excel"));

    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(21);
    m_statusBar = new QStatusBar(bottom);
    m_statusBar->setSizeGripEnabled(false);
    const char *designed[] = {"总记录：123", "总页数：10", "当前页：1", "当前行：1", "已勾选：1"};
    for (int i = 0; i < 5; ++i) {
        m_statusPanels[i] = new QLabel(QString::fromUtf8(designed[i]), m_statusBar);
        m_statusPanels[i]->setFixedWidth(105);
        m_statusBar->addWidget(m_statusPanels[i]);
    }
    auto *paging = new QWidget(bottom);
    paging->setFixedWidth(242);
    struct Spec {
        QToolButton **button;
        const char *text;
        int x, width;
    } const specs[] = {{&m_firstPageButton, "首页", 10, 40}, {&m_priorPageButton, "上一页", 54, 42}, {&m_nextPageButton, "下一页", 100, 42},
                       {&m_lastPageButton, "尾页", 146, 40}, {&m_allRowsButton, "全部", 190, 40}};
    for (const Spec &s : specs) {
        *s.button = flatButton(QString::fromUtf8(s.text), paging, s.width, 19);
        (*s.button)->move(s.x, 1);
        (*s.button)->setStyleSheet(QStringLiteral("color: blue"));
    }
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(m_statusBar, 1);
    bottomLayout->addWidget(paging);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(m_logList, 1);
    layout->addWidget(bottom);

    connect(m_searchButton, &QToolButton::clicked, this, &SystemLogWindow::search);
    connect(m_keywordEdit, &QLineEdit::returnPressed, this, &SystemLogWindow::search);
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);
    connect(m_firstPageButton, &QToolButton::clicked, this, &SystemLogWindow::showFirstPage);
    connect(m_priorPageButton, &QToolButton::clicked, this, &SystemLogWindow::showPriorPage);
    connect(m_nextPageButton, &QToolButton::clicked, this, &SystemLogWindow::showNextPage);
    connect(m_lastPageButton, &QToolButton::clicked, this, &SystemLogWindow::showLastPage);
    connect(m_allRowsButton, &QToolButton::clicked, this, &SystemLogWindow::showAllRows);
    connect(m_refreshAction, &QAction::triggered, this, &SystemLogWindow::loadPage);
    connect(m_exportAction, &QAction::triggered, this, [this] { ExportToExcel(m_logList); });
    connect(m_logList->header(), &QHeaderView::sectionClicked, this, &SystemLogWindow::sortByColumn);
    connect(m_logList, &QTreeWidget::itemSelectionChanged, this, &SystemLogWindow::selectionChanged);
    connect(m_logList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_listMenu->popup(m_logList->viewport()->mapToGlobal(at)); });

    m_ascending = true;
    m_currentRow = 0;
    RunOnFirstShow(this, [this] { loadFirstPage(); });
}

QString SystemLogWindow::panelText(int panel) const { return m_statusPanels.at(std::size_t(panel))->text(); }

void SystemLogWindow::loadFirstPage()
{
    m_currentPage = 1;
    m_paged = true;
    m_where.clear();
    loadPage();
    m_keywordEdit->setFocus();
}

void SystemLogWindow::loadPage()
{
    m_logList->setUpdatesEnabled(false);
    if (auto fetched = FetchDataSet(m_paged ? 1 : 0, kFrom, QStringLiteral("opdate,opcontent,billcode,opname,logid"),
                                    QStringLiteral("logid desc"), m_currentPage, m_where)) {
        rpc::DataSet &rows = *fetched;
        {
            const QSignalBlocker quiet(m_logList);
            m_logList->clear();
            QList<QTreeWidgetItem *> items;
            for (rows.first(); !rows.eof(); rows.next())
                items << new QTreeWidgetItem(QStringList{rows.text(QStringLiteral("opname")), rows.text(QStringLiteral("opdate")),
                                                         rows.text(QStringLiteral("billcode")), rows.text(QStringLiteral("opcontent"))});
            m_logList->addTopLevelItems(items);
        }
        if (m_logList->topLevelItemCount() > 0) {
            m_logList->setCurrentItem(m_logList->topLevelItem(0));
            m_logList->topLevelItem(0)->setSelected(true);
            selectionChanged();
        } else {
            m_currentRow = 0;
        }
        rows.first();
    }
    m_logList->setUpdatesEnabled(true);

    if (m_paged) {
        m_pageCount = FetchPageInfo(2, kFrom, QStringLiteral("*"), QStringLiteral("logid asc"), m_currentPage, m_where,
                                  [this](int panel, const QString &text) { m_statusPanels.at(std::size_t(panel))->setText(text); });
    } else {
        m_pageCount = 0;
    }
    if (m_currentPage == 1) {
        const bool more = m_pageCount > 1;
        m_nextPageButton->setEnabled(more);
        m_lastPageButton->setEnabled(more);
        m_allRowsButton->setEnabled(more);
        m_firstPageButton->setEnabled(false);
        m_priorPageButton->setEnabled(false);
    }
    writeRowPanels();
}

void SystemLogWindow::writeRowPanels()
{
    m_statusPanels[3]->setText(QStringLiteral("当前行：%1").arg(m_currentRow));
    // No check boxes: nothing is ever ticked.
    m_statusPanels[4]->setText(QStringLiteral("已勾选：0"));
}

void SystemLogWindow::selectionChanged()
{
    QTreeWidgetItem *item = m_logList->currentItem();
    const QList<QTreeWidgetItem *> selected = m_logList->selectedItems();
    if (!selected.isEmpty())
        item = selected.first();
    if (item) {
        const int index = m_logList->indexOfTopLevelItem(item);
        m_currentRow = index + (m_currentPage - 1) * Session().PageSize + 1;
    }
    writeRowPanels();
}

void SystemLogWindow::search()
{
    m_where = SystemLogWhere(m_keywordEdit->text());
    m_currentPage = 1;
    m_paged = true;
    loadPage();
    m_keywordEdit->setFocus();
    m_keywordEdit->end(false);
}

void SystemLogWindow::showFirstPage()
{
    m_paged = true;
    m_currentPage = 1;
    m_firstPageButton->setEnabled(false);
    m_priorPageButton->setEnabled(false);
    if (m_currentPage < m_pageCount) {
        m_nextPageButton->setEnabled(true);
        m_lastPageButton->setEnabled(true);
    }
    loadPage();
}

void SystemLogWindow::showPriorPage()
{
    m_paged = true;
    m_currentPage -= 1;
    if (m_currentPage <= 1) {
        m_firstPageButton->setEnabled(false);
        m_priorPageButton->setEnabled(false);
        if (m_currentPage < 1) {
            m_currentPage = 1;
            return;
        }
    }
    if (m_currentPage < m_pageCount) {
        m_nextPageButton->setEnabled(true);
        m_lastPageButton->setEnabled(true);
    }
    loadPage();
}

void SystemLogWindow::showNextPage()
{
    m_paged = true;
    m_currentPage += 1;
    if (m_currentPage >= m_pageCount) {
        m_nextPageButton->setEnabled(false);
        m_lastPageButton->setEnabled(false);
        if (m_currentPage > m_pageCount) {
            m_currentPage = m_pageCount;
            return;
        }
    }
    if (m_currentPage > 1) {
        m_firstPageButton->setEnabled(true);
        m_priorPageButton->setEnabled(true);
    }
    loadPage();
}

void SystemLogWindow::showLastPage()
{
    m_paged = true;
    m_currentPage = m_pageCount;
    m_nextPageButton->setEnabled(false);
    m_lastPageButton->setEnabled(false);
    if (m_currentPage > 1) {
        m_firstPageButton->setEnabled(true);
        m_priorPageButton->setEnabled(true);
    }
    loadPage();
}

void SystemLogWindow::showAllRows()
{
    m_currentPage = 1;
    m_paged = false;
    loadPage();
    m_firstPageButton->setEnabled(false);
    m_priorPageButton->setEnabled(false);
    m_nextPageButton->setEnabled(false);
    m_lastPageButton->setEnabled(false);
}

void SystemLogWindow::sortByColumn(int column)
{
    m_sortColumn = column;
    m_ascending = !m_ascending;
    QTreeWidgetItem *current = m_logList->currentItem();
    const QSignalBlocker quiet(m_logList);
    QList<QTreeWidgetItem *> items;
    while (m_logList->topLevelItemCount() > 0)
        items << m_logList->takeTopLevelItem(0);
    // Every column is left-aligned and so sorts as text.
    const bool ascending = m_ascending;
    std::stable_sort(items.begin(), items.end(), [column, ascending](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        const int c = compareText(a->text(column), b->text(column));
        return ascending ? c < 0 : c > 0;
    });
    m_logList->addTopLevelItems(items);
    if (current) {
        m_logList->setCurrentItem(current);
        current->setSelected(true);
    }
}

void SystemLogWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    MdiChildForm::keyPressEvent(event);
}
