#include "BillQueryWindow.h"

#include "ServerListView.h"
#include "OperationLogDialog.h"
#include "FailedRecordsDialog.h"
#include "AdvancedQueryDialog.h"
#include "admin/BillSms.h"
#include "billing/ui/StylePrinter.h"
#include "billing/ui/ModifyBillDialog.h"
#include "core/DataFetch.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/SharedIcons.h"
#include "core/ui/MainWindow.h"
#include "core/ui/WidgetHelpers.h"
#include "platform/rpc/DataSet.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kImageRole = Qt::UserRole + 1;

ServerListOptions BillListOptions()
{
    ServerListOptions options;
    options.paged = true;
    options.checkBoxes = true;
    options.multiSelect = true;
    options.statusPanels = 5;
    options.initialSortOrder = SortOrder::Plain;
    options.gridName = gridname::BillQuery;
    options.gridTitle = QStringLiteral("单据查询");
    options.from = kBillView;
    options.baseFields = BillBaseFields();
    options.order = kBillOrder;
    options.countOrder = kBillCountOrder;
    options.exportRight = kRightBillExport;
    options.exportRefusal = BillActionRefusal(QStringLiteral("导出"));
    options.hiddenColumns = HiddenBillColumnCount;
    return options;
}

QToolButton *FlatButton(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

BillQueryWindow::BillQueryWindow(QWidget *parent) : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_SS_History"));
    const SessionState &s = Session();
    setMinimumSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
    resize(std::max(s.MainClientWidth, MainWindow::kMinimumWidth), std::max(s.MainClientHeight, MainWindow::kMinimumHeight));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 4, 6, 4);
    topLayout->addWidget(new QLabel(QStringLiteral("查询范围："), top));
    ComboBox2 = new QComboBox(top);
    ComboBox2->addItems(QueryScopeCaptions());
    ComboBox2->setMaxVisibleItems(12);
    topLayout->addWidget(ComboBox2);
    topLayout->addWidget(new QLabel(QStringLiteral("字段名："), top));
    ComboBox1 = new QComboBox(top);
    ComboBox1->addItems(QueryFieldCaptions());
    ComboBox1->setMaxVisibleItems(QueryFieldCaptions().size());
    topLayout->addWidget(ComboBox1);
    topLayout->addWidget(new QLabel(QStringLiteral("条件："), top));
    Edit1 = new QLineEdit(top);
    Edit1->setMinimumWidth(150);
    topLayout->addWidget(Edit1);
    SpeedButton3 = FlatButton(QStringLiteral("查询"), top);
    topLayout->addWidget(SpeedButton3);
    SpeedButton4 = FlatButton(QStringLiteral("高级查询"), top);
    SpeedButton4->setStyleSheet(QStringLiteral("QToolButton { color: blue; font-weight: bold; }"));
    topLayout->addWidget(SpeedButton4);
    topLayout->addStretch();
    SpdOperator = FlatButton(QStringLiteral("其它操作"), top);
    topLayout->addWidget(SpdOperator);
    SpeedButton2 = FlatButton(QStringLiteral("退出"), top);
    topLayout->addWidget(SpeedButton2);
    layout->addWidget(top);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    List = new ServerListView(BillListOptions(), this);
    middle->addWidget(List, 1);
    auto *right = new QVBoxLayout;
    right->setContentsMargins(4, 4, 4, 4);
    BitBtn2 = new QPushButton(QStringLiteral("复制单据"), this);
    BitBtn3 = new QPushButton(QStringLiteral("删除"), this);
    BitBtn1 = new QPushButton(QStringLiteral("打印"), this);
    for (QPushButton *b : {BitBtn2, BitBtn3, BitBtn1})
        right->addWidget(b);
    right->addStretch();
    middle->addLayout(right);
    layout->addLayout(middle, 1);

    auto action = [this](const QString &text, auto handler) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    auto separator = [this] {
        auto *a = new QAction(this);
        a->setSeparator(true);
        return a;
    };
    N16 = action(QStringLiteral("审核"), [this] { ChangeBillState(BillActionAudit()); });
    N17 = action(QStringLiteral("反审核"), [this] { ChangeBillState(BillActionUnaudit()); });
    N18 = action(QStringLiteral("作废"), [this] { ChangeBillState(BillActionVoid()); });
    N19 = action(QStringLiteral("反作废"), [this] { ChangeBillState(BillActionUnvoid()); });
    N5 = action(QStringLiteral("单条短信"), [this] { SingleSms(); });
    N13 = action(QStringLiteral("批量短信"), [this] { BatchSms(); });
    N6 = action(QStringLiteral("修改单据"), [this] { ModifyBill(); });
    N7 = action(QStringLiteral("操作日志"), [this] { OperationLog(); });
    List->buildPopup({separator(), N16, N17, separator(), N18, N19, separator(), N5, N13, separator(), N6, N7});
    AutoResfreshPop1 = List->popup();

    List->info = [this](const QString &text) { tell(text); };
    List->restrictions = [] {
        const SessionState &s = Session();
        return BillRestrictions(s.OperatorRole, s.OperatorRights, s.OperatorName, s.OperatorDepartment);
    };
    List->decorateRow = [this](QTreeWidgetItem *row, const rpc::DataSet &rows) { decorate(row, rows); };
    List->rowSelected = [this](QTreeWidgetItem *row) { SelectedSaleId = Hidden(row, HiddenSaleId).toInt(); };
    List->loaded = [this] {
        if (List->m_tree->topLevelItemCount() == 0)
            SelectedSaleId = 0;
    };

    connect(SpeedButton3, &QToolButton::clicked, this, &BillQueryWindow::QuickQuery);
    connect(Edit1, &QLineEdit::returnPressed, this, &BillQueryWindow::QuickQuery);
    connect(SpeedButton4, &QToolButton::clicked, this, &BillQueryWindow::AdvancedQuery);
    connect(SpdOperator, &QToolButton::clicked, this, [this] { PopupBelow(SpdOperator, AutoResfreshPop1); });
    connect(SpeedButton2, &QToolButton::clicked, this, &QWidget::close);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &BillQueryWindow::scopeChanged);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &BillQueryWindow::fieldChanged);
    connect(List->m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { ModifyBill(); });
    connect(BitBtn2, &QPushButton::clicked, this, &BillQueryWindow::CopyBill);
    connect(BitBtn3, &QPushButton::clicked, this, &BillQueryWindow::DeleteBills);
    connect(BitBtn1, &QPushButton::clicked, this, &BillQueryWindow::ShowPrintStyles);
    ComboBox2->installEventFilter(this);
    ComboBox1->installEventFilter(this);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    InitBillColumns();
}

BillQueryWindow::~BillQueryWindow() = default;

void BillQueryWindow::showEvent(QShowEvent *event)
{
    MdiChildForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    List->m_where = TodayBillsWhere();
    List->m_paging.newQuery();
    LoadBillList();
    {
        const QSignalBlocker scope(ComboBox2);
        const QSignalBlocker field(ComboBox1);
        ComboBox2->setCurrentIndex(0);
        ComboBox1->setCurrentIndex(0);
    }
    Edit1->setFocus();
}

bool BillQueryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ComboBox2) {
                ComboBox1->setFocus();
                return true;
            }
            if (watched == ComboBox1) {
                Edit1->setFocus();
                return true;
            }
        }
    }
    return MdiChildForm::eventFilter(watched, event);
}

void BillQueryWindow::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

bool BillQueryWindow::ask(const QString &question)
{
    return confirm ? confirm(question) : ConfirmBox(question);
}

void BillQueryWindow::failures(const QString &lines)
{
    if (lines.isEmpty())
        return;
    if (showFailures)
        showFailures(lines);
    else
        FailedRecordsDialog::ShowFailures(this, lines);
}

int BillQueryWindow::hiddenBase() const { return List->columnCount() - 1; }

QString BillQueryWindow::Hidden(const QTreeWidgetItem *row, HiddenBillColumn column) const
{
    return ServerListView::subItem(row, hiddenBase() + column);
}

int BillQueryWindow::RowImage(const QTreeWidgetItem *row)
{
    const QVariant image = row ? row->data(0, kImageRole) : QVariant();
    return image.isValid() ? image.toInt() : -1;
}

void BillQueryWindow::setImage(QTreeWidgetItem *row, int image) const
{
    row->setData(0, kImageRole, image);
    const SharedIcons *shared = SharedIcons::instance();
    row->setIcon(0, shared ? shared->billStateIcon(image) : QIcon());
}

void BillQueryWindow::decorate(QTreeWidgetItem *row, const rpc::DataSet &rows) const
{
    const QStringList hidden = HiddenBillValues(rows);
    for (int i = 0; i < HiddenBillColumnCount; ++i)
        ServerListView::setSubItem(row, hiddenBase() + i, hidden[i]);
    const int state = hidden[HiddenBillState].toInt();
    setImage(row, BillStateImage(state, hidden[HiddenPrintQty].toInt()));
    // Pending bills in red, voided ones in blue.
    const QColor colour = state == 0 ? QColor(Qt::red) : state == 2 ? QColor(Qt::blue) : QColor();
    for (int c = 0; c < row->columnCount(); ++c)
        row->setForeground(c, colour.isValid() ? QBrush(colour) : QBrush());
}

bool BillQueryWindow::InitBillColumns() { return List->readColumns(); }

bool BillQueryWindow::LoadBillList() { return List->load(); }

void BillQueryWindow::RefreshBillRows(bool all)
{
    QList<QTreeWidgetItem *> rows;
    if (all && List->m_checkedCount > 0)
        rows = List->actingRows();
    else if (QTreeWidgetItem *row = List->selectedRow())
        rows << row;
    List->m_tree->setUpdatesEnabled(false);
    for (QTreeWidgetItem *row : rows) {
        const int saleId = Hidden(row, HiddenSaleId).toInt();
        if (!FetchDataSet(0, kBillView, List->m_fields, kBillOrder, 1, QStringLiteral(" saleid=%1").arg(saleId)))
            continue;
        const rpc::DataSet &read = Session().LastDataSet;
        if (read.recordCount() == 0)
            continue;
        const QString zero = Hidden(row, HiddenZero);
        List->fillColumns(row, read);
        decorate(row, read);
        ServerListView::setSubItem(row, hiddenBase() + HiddenZero, zero);
    }
    List->m_tree->setUpdatesEnabled(true);
}

void BillQueryWindow::scopeChanged()
{
    List->runQuery(QueryScopeClause(ComboBox2->currentIndex(), false));
    ComboBox1->setFocus();
}

void BillQueryWindow::fieldChanged()
{
    if (ComboBox1->currentIndex() == kQueryFieldShowAll)
        List->runQuery(QueryScopeClause(ComboBox2->currentIndex(), false));
    Edit1->setFocus();
}

void BillQueryWindow::QuickQuery()
{
    const ::QuickQuery q = ComposeQuickQuery(ComboBox1->currentIndex(), ComboBox2->currentIndex(), Edit1->text());
    if (q.kind == ::QuickQuery::NotNumber) {
        tell(kAmountNotNumber);
        Edit1->setFocus();
        return;
    }
    if (q.kind == ::QuickQuery::Nothing)
        return;
    List->runQuery(q.where);
    Edit1->setFocus();
    Edit1->end(false);
}

void BillQueryWindow::AdvancedQuery()
{
    QString where;
    if (runGroupCondition) {
        where = runGroupCondition();
    } else {
        AdvancedQueryDialog dialog(this);
        dialog.exec();
        where = dialog.ResultWhere;
    }
    if (!where.isEmpty())
        List->runQuery(where);
}

void BillQueryWindow::DeleteBills()
{
    const BillStateOp &action = BillActionDelete();
    if (!HasRight(action.right)) {
        tell(BillActionRefusal(action.name));
        return;
    }
    QList<QTreeWidgetItem *> rows = List->actingRows();
    if (rows.isEmpty() || !ask(action.question))
        return;
    QString lines;
    {
        ProgressScope progress(int(rows.size()));
        // Rows leave the list, so the walk runs from the last to the first.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            QTreeWidgetItem *row = *it;
            const QString billCode = Hidden(row, HiddenBillCode);
            try {
                const QString reply = SendBillStateChange(action, Hidden(row, HiddenSaleId).toInt());
                if (reply.isEmpty())
                    List->removeRow(row);
                else
                    lines += RefusalLine(billCode, reply);
            } catch (...) {
                lines += ExceptionLine(action, billCode);
            }
            progress.step();
        }
        List->reselectAfterRemoval();
    }
    failures(lines);
}

void BillQueryWindow::ChangeBillState(const BillStateOp &action)
{
    if (!HasRight(action.right)) {
        tell(BillActionRefusal(action.name));
        return;
    }
    const QList<QTreeWidgetItem *> rows = List->actingRows();
    if (rows.isEmpty() || !ask(action.question))
        return;
    QString lines;
    {
        ProgressScope progress(int(rows.size()));
        for (QTreeWidgetItem *row : rows) {
            const QString billCode = Hidden(row, HiddenBillCode);
            try {
                const QString reply = SendBillStateChange(action, Hidden(row, HiddenSaleId).toInt());
                if (!reply.isEmpty())
                    lines += RefusalLine(billCode, reply);
            } catch (...) {
                lines += ExceptionLine(action, billCode);
            }
            progress.step();
        }
        RefreshBillRows(true);
    }
    failures(lines);
}

void BillQueryWindow::ModifyBill()
{
    QTreeWidgetItem *row = List->selectedRow();
    if (!row)
        return;
    if (!HasRight(kRightBillModify)) {
        tell(BillActionRefusal(QStringLiteral("修改")));
        return;
    }
    const SessionState &s = Session();
    if (!s.OperatorRole.contains(QStringLiteral("管理员")) && HasRight(kRightModifyOwnOnly) &&
        Hidden(row, HiddenOpName) != s.OperatorName) {
        tell(OwnBillRefusal());
        return;
    }
    if (!FetchDataSet(0, QStringLiteral("ss_sale"), QStringLiteral("printqty"), QStringLiteral("saleid asc"), 1,
                      QStringLiteral("saleid=%1").arg(SelectedSaleId)))
        return;
    const rpc::DataSet &read = Session().LastDataSet;
    if (read.recordCount() > 0 && read.integer(QStringLiteral("printqty")) >= 1 && !ask(kModifyPrintedQuestion))
        return;
    int saved = 0;
    if (editBill) {
        saved = editBill(SelectedSaleId);
    } else {
        ModifyBillDialog dialog(this);
        dialog.SaleId = SelectedSaleId;
        dialog.exec();
        saved = dialog.Saved;
    }
    if (saved)
        RefreshBillRows(false);
}

void BillQueryWindow::CopyBill()
{
    if (!List->selectedRow())
        return;
    Session().CopySaleId = SelectedSaleId;
    if (openBillEntryCopy) {
        openBillEntryCopy();
        return;
    }
    if (MainWindow *main = MainWindow::instance())
        if (MainMenuCommands *commands = MainMenuCommands::of(main))
            commands->OpenBillEntryWith(0);
}

void BillQueryWindow::ShowPrintStyles()
{
    // The menu is made again on every click; the old one goes with the window.
    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));
    try {
        const localdb::LocalRows styles = sharedResources().ConfigQuery3.query(
            QStringLiteral("select RecID,stylename from PrintConfig where type=0 order by defaultstyle asc,RecID asc"));
        for (const localdb::LocalRow &style : styles) {
            const int recId = style.value(QStringLiteral("RecID")).toInt();
            QAction *item = PM_Print->addAction(style.text(QStringLiteral("stylename")));
            item->setObjectName(QStringLiteral("MyItemName%1").arg(recId));
            item->setData(recId);
            connect(item, &QAction::triggered, this, [this, recId] { PrintBills(recId); });
        }
    } catch (const std::exception &) {
        // No print styles to offer: the menu stays empty.
    }
    PopupBelow(BitBtn1, PM_Print);
}

void BillQueryWindow::PrintBills(int styleRecId)
{
    if (!HasRight(kRightBillPrint)) {
        tell(BillActionRefusal(QStringLiteral("打印")));
        return;
    }
    const QList<QTreeWidgetItem *> rows = List->actingRows();
    if (rows.isEmpty())
        return;
    StylePrinter printer;
    if (info)
        printer.info = info;
    if (Session().PrintFixed) {
        QVector<int> ids;
        for (QTreeWidgetItem *row : rows)
            ids << Hidden(row, HiddenSaleId).toInt();
        if (printCombined)
            printCombined(ids, styleRecId);
        else
            printer.PrintListBills(ids, styleRecId);
        return;
    }
    for (QTreeWidgetItem *row : rows) {
        const int saleId = Hidden(row, HiddenSaleId).toInt();
        if (printBill)
            printBill(saleId, styleRecId);
        else
            printer.PrintWithStyle(false, saleId, QString(), styleRecId, 1);
        if (Session().SmsSendType == 2) {
            if (sendBillSms)
                sendBillSms(saleId);
            else
                SendBillSms(saleId);
        }
        if (Hidden(row, HiddenBillState) == QLatin1String("1"))
            setImage(row, 1);
    }
}

void BillQueryWindow::SingleSms()
{
    if (!List->selectedRow())
        return;
    if (!HasRight(kRightBillSms)) {
        tell(BillActionRefusal(QStringLiteral("新增")));
        return;
    }
    tell(MainMenuCommands::NotAvailableText());
}

void BillQueryWindow::BatchSms()
{
    if (List->m_tree->topLevelItemCount() == 0 || List->actingRows().isEmpty())
        return;
    if (!HasRight(kRightBillSms)) {
        tell(BillActionRefusal(QStringLiteral("新增")));
        return;
    }
    tell(MainMenuCommands::NotAvailableText());
}

void BillQueryWindow::OperationLog()
{
    if (!List->selectedRow())
        return;
    if (openOperationLog)
        openOperationLog(SelectedSaleId);
    else
        ShowOperatorLog(SelectedSaleId, 1);
}
