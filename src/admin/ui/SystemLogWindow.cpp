#include "SystemLogWindow.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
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

QString SysLogWhere(const QString &keyword)
{
    const QString k = SqlQuote(keyword);
    if (k.isEmpty())
        return QString();
    return QStringLiteral("(billcode like '%%1%' or opdate like '%%1%' or opcontent like '%%1%' or opname like '%%1%')").arg(k);
}

int SystemLogWindow::CompareText(const QString &a, const QString &b)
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
    Edit1 = new QLineEdit(top);
    Edit1->setGeometry(120, 13, 102, 22);
    SpeedButton3 = flatButton(QStringLiteral("查询"), top, 65, 24);
    SpeedButton3->move(223, 13);
    SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SpeedButton3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *closePanel = new QWidget(top);
    closePanel->setFixedWidth(76);
    SpBtClose = flatButton(QStringLiteral("退出"), closePanel, 65, 24);
    SpBtClose->move(2, 13);
    SpBtClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    SpBtClose->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addStretch();
    topLayout->addWidget(closePanel);

    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAlternatingRowColors(true);
    QPalette pal = ListView1->palette();
    pal.setColor(QPalette::AlternateBase, QColor(0xFF, 0xFF, 0xE1));   // clInfoBk
    ListView1->setPalette(pal);
    ListView1->setIconSize(QSize(1, 20));
    ListView1->setToolTip(QStringLiteral("单击右键操作"));
    ListView1->setHeaderLabels({QStringLiteral("操作员"), QStringLiteral("操作时间"), QStringLiteral("单据编号"), QStringLiteral("事件")});
    const int widths[] = {120, 145, 145, 300};
    for (int i = 0; i < 4; ++i)
        ListView1->setColumnWidth(i, widths[i]);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSortIndicatorShown(false);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

    AutoResfreshPop1 = new QMenu(this);
    Refresh = AutoResfreshPop1->addAction(QStringLiteral("刷新"));
    Refresh->setShortcut(QKeySequence(Qt::Key_F5));
    Refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ListView1->addAction(Refresh);
    AutoResfreshPop1->addSeparator();
    ExportExcel = AutoResfreshPop1->addAction(QStringLiteral("导出Excel"));

    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(21);
    StatusBar1 = new QStatusBar(bottom);
    StatusBar1->setSizeGripEnabled(false);
    const char *designed[] = {"总记录：123", "总页数：10", "当前页：1", "当前行：1", "已勾选：1"};
    for (int i = 0; i < 5; ++i) {
        Panels[i] = new QLabel(QString::fromUtf8(designed[i]), StatusBar1);
        Panels[i]->setFixedWidth(105);
        StatusBar1->addWidget(Panels[i]);
    }
    auto *paging = new QWidget(bottom);
    paging->setFixedWidth(242);
    struct Spec {
        QToolButton **button;
        const char *text;
        int x, width;
    } const specs[] = {{&SpBtFirst, "首页", 10, 40}, {&SpBtPrior, "上一页", 54, 42}, {&SpBtNext, "下一页", 100, 42},
                       {&SpBtLast, "尾页", 146, 40}, {&SpBtAll, "全部", 190, 40}};
    for (const Spec &s : specs) {
        *s.button = flatButton(QString::fromUtf8(s.text), paging, s.width, 19);
        (*s.button)->move(s.x, 1);
        (*s.button)->setStyleSheet(QStringLiteral("color: blue"));
    }
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(StatusBar1, 1);
    bottomLayout->addWidget(paging);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(ListView1, 1);
    layout->addWidget(bottom);

    connect(SpeedButton3, &QToolButton::clicked, this, &SystemLogWindow::SpeedButton3Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &SystemLogWindow::SpeedButton3Click);
    connect(SpBtClose, &QToolButton::clicked, this, &QWidget::close);
    connect(SpBtFirst, &QToolButton::clicked, this, &SystemLogWindow::SpBtFirstClick);
    connect(SpBtPrior, &QToolButton::clicked, this, &SystemLogWindow::SpBtPriorClick);
    connect(SpBtNext, &QToolButton::clicked, this, &SystemLogWindow::SpBtNextClick);
    connect(SpBtLast, &QToolButton::clicked, this, &SystemLogWindow::SpBtLastClick);
    connect(SpBtAll, &QToolButton::clicked, this, &SystemLogWindow::SpBtAllClick);
    connect(Refresh, &QAction::triggered, this, &SystemLogWindow::LoadLogPage);
    connect(ExportExcel, &QAction::triggered, this, [this] { ExportToExcel(ListView1); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &SystemLogWindow::ListView1ColumnClick);
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &SystemLogWindow::selectionChanged);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(at)); });

    SortFlag = 1;
    CurrentRow = 0;
}

QString SystemLogWindow::panelText(int panel) const { return Panels.at(std::size_t(panel))->text(); }

void SystemLogWindow::showEvent(QShowEvent *event)
{
    MdiChildForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void SystemLogWindow::FormShow()
{
    CurrentPage = 1;
    PagedMode = 1;
    WhereText.clear();
    LoadLogPage();
    Edit1->setFocus();
}

void SystemLogWindow::LoadLogPage()
{
    ListView1->setUpdatesEnabled(false);
    if (FetchDataSet(PagedMode, kFrom, QStringLiteral("opdate,opcontent,billcode,opname,logid"), QStringLiteral("logid desc"),
                     CurrentPage, WhereText)) {
        rpc::DataSet &rows = Session().LastDataSet;
        {
            const QSignalBlocker quiet(ListView1);
            ListView1->clear();
            QList<QTreeWidgetItem *> items;
            for (rows.first(); !rows.eof(); rows.next())
                items << new QTreeWidgetItem(QStringList{rows.text(QStringLiteral("opname")), rows.text(QStringLiteral("opdate")),
                                                         rows.text(QStringLiteral("billcode")), rows.text(QStringLiteral("opcontent"))});
            ListView1->addTopLevelItems(items);
        }
        if (ListView1->topLevelItemCount() > 0) {
            ListView1->setCurrentItem(ListView1->topLevelItem(0));
            ListView1->topLevelItem(0)->setSelected(true);
            selectionChanged();
        } else {
            CurrentRow = 0;
        }
        rows.first();
    }
    ListView1->setUpdatesEnabled(true);

    if (PagedMode == 1) {
        PageCount = FetchPageInfo(2, kFrom, QStringLiteral("*"), QStringLiteral("logid asc"), CurrentPage, WhereText,
                                  [this](int panel, const QString &text) { Panels.at(std::size_t(panel))->setText(text); });
    } else {
        PageCount = 0;
    }
    if (CurrentPage == 1) {
        const bool more = PageCount > 1;
        SpBtNext->setEnabled(more);
        SpBtLast->setEnabled(more);
        SpBtAll->setEnabled(more);
        SpBtFirst->setEnabled(false);
        SpBtPrior->setEnabled(false);
    }
    writeRowPanels();
}

void SystemLogWindow::writeRowPanels()
{
    Panels[3]->setText(QStringLiteral("当前行：%1").arg(CurrentRow));
    // No check boxes: nothing is ever ticked.
    Panels[4]->setText(QStringLiteral("已勾选：0"));
}

void SystemLogWindow::selectionChanged()
{
    QTreeWidgetItem *item = ListView1->currentItem();
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    if (!selected.isEmpty())
        item = selected.first();
    if (item) {
        const int index = ListView1->indexOfTopLevelItem(item);
        CurrentRow = index + (CurrentPage - 1) * Session().PageSize + 1;
    }
    writeRowPanels();
}

void SystemLogWindow::SpeedButton3Click()
{
    WhereText = SysLogWhere(Edit1->text());
    CurrentPage = 1;
    PagedMode = 1;
    LoadLogPage();
    Edit1->setFocus();
    Edit1->end(false);
}

void SystemLogWindow::SpBtFirstClick()
{
    PagedMode = 1;
    CurrentPage = 1;
    SpBtFirst->setEnabled(false);
    SpBtPrior->setEnabled(false);
    if (CurrentPage < PageCount) {
        SpBtNext->setEnabled(true);
        SpBtLast->setEnabled(true);
    }
    LoadLogPage();
}

void SystemLogWindow::SpBtPriorClick()
{
    PagedMode = 1;
    CurrentPage -= 1;
    if (CurrentPage <= 1) {
        SpBtFirst->setEnabled(false);
        SpBtPrior->setEnabled(false);
        if (CurrentPage < 1) {
            CurrentPage = 1;
            return;
        }
    }
    if (CurrentPage < PageCount) {
        SpBtNext->setEnabled(true);
        SpBtLast->setEnabled(true);
    }
    LoadLogPage();
}

void SystemLogWindow::SpBtNextClick()
{
    PagedMode = 1;
    CurrentPage += 1;
    if (CurrentPage >= PageCount) {
        SpBtNext->setEnabled(false);
        SpBtLast->setEnabled(false);
        if (CurrentPage > PageCount) {
            CurrentPage = PageCount;
            return;
        }
    }
    if (CurrentPage > 1) {
        SpBtFirst->setEnabled(true);
        SpBtPrior->setEnabled(true);
    }
    LoadLogPage();
}

void SystemLogWindow::SpBtLastClick()
{
    PagedMode = 1;
    CurrentPage = PageCount;
    SpBtNext->setEnabled(false);
    SpBtLast->setEnabled(false);
    if (CurrentPage > 1) {
        SpBtFirst->setEnabled(true);
        SpBtPrior->setEnabled(true);
    }
    LoadLogPage();
}

void SystemLogWindow::SpBtAllClick()
{
    CurrentPage = 1;
    PagedMode = 0;
    LoadLogPage();
    SpBtFirst->setEnabled(false);
    SpBtPrior->setEnabled(false);
    SpBtNext->setEnabled(false);
    SpBtLast->setEnabled(false);
}

void SystemLogWindow::ListView1ColumnClick(int column)
{
    SortColumn = column;
    SortFlag = SortFlag == 1 ? 0 : 1;
    QTreeWidgetItem *current = ListView1->currentItem();
    const QSignalBlocker quiet(ListView1);
    QList<QTreeWidgetItem *> items;
    while (ListView1->topLevelItemCount() > 0)
        items << ListView1->takeTopLevelItem(0);
    // Every column is left-aligned and so sorts as text; SortFlag 1 ascends.
    const bool ascending = SortFlag == 1;
    std::stable_sort(items.begin(), items.end(), [column, ascending](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        const int c = CompareText(a->text(column), b->text(column));
        return ascending ? c < 0 : c > 0;
    });
    ListView1->addTopLevelItems(items);
    if (current) {
        ListView1->setCurrentItem(current);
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
