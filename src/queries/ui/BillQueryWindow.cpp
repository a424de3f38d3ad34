/*
 * Finds saved bills and runs actions on them from one list. The scope, quick and advanced queries
 * each produce a condition text that the list loads; the first show starts with today's bills
 * instead. Each loaded row carries hidden values, such as the sale id, state and operator, and the
 * actions read these rather than the visible cells. Actions that change or print bills check the
 * operator's right before they touch a bill, then update the affected rows in place without
 * running the query again. Function members stand in for the dialogs and printing when they are
 * set.
 */
#include "BillQueryWindow.h"

#include "core/ui/FirstShow.h"
#include "core/ui/ServerListView.h"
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
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Starts from the shared settings for a paged list with check boxes and fills in what is
// particular to bills. The export right and its refusal text travel with the options, so the list
// can handle export by itself.
ServerListOptions BillListOptions()
{
    ServerListOptions options = PagedTickedListOptions();
    options.gridName = gridname::BillQuery;
    options.gridTitle = QStringLiteral("单据查询");
    options.from = kBillView;
    options.baseFields = BillBaseFields();
    options.order = kBillOrder;
    options.countOrder = kBillCountOrder;
    options.exportRight = Right::BillQueryExport;
    options.exportRefusal = BillActionRefusal(QStringLiteral("导出"));
    return options;
}

} // namespace

BillQueryWindow::BillQueryWindow(QWidget *parent) : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_SS_History"));
    sizeToMainClientArea();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 4, 6, 4);
    topLayout->addWidget(new QLabel(QStringLiteral("查询范围："), top));
    m_scopeBox = new QComboBox(top);
    // The index of the chosen entry goes straight to QueryScopeClause and ComposeQuickQuery, so
    // the captions must stay in the order those functions expect.
    m_scopeBox->addItems(QueryScopeCaptions());
    m_scopeBox->setMaxVisibleItems(12);
    topLayout->addWidget(m_scopeBox);
    topLayout->addWidget(new QLabel(QStringLiteral("字段名："), top));
    m_fieldBox = new QComboBox(top);
    // Here too the position is the value: it is compared with kQueryFieldShowAll and passed to
    // ComposeQuickQuery, so reordering the captions changes what is searched.
    m_fieldBox->addItems(QueryFieldCaptions());
    m_fieldBox->setMaxVisibleItems(QueryFieldCaptions().size());
    topLayout->addWidget(m_fieldBox);
    topLayout->addWidget(new QLabel(QStringLiteral("条件："), top));
    m_keywordEdit = new QLineEdit(top);
    m_keywordEdit->setMinimumWidth(150);
    topLayout->addWidget(m_keywordEdit);
    m_queryButton = FlatToolButton(QStringLiteral("查询"), top);
    topLayout->addWidget(m_queryButton);
    m_advancedQueryButton = FlatToolButton(QStringLiteral("高级查询"), top);
    m_advancedQueryButton->setStyleSheet(QStringLiteral("QToolButton { color: blue; font-weight: bold; }"));
    topLayout->addWidget(m_advancedQueryButton);
    topLayout->addStretch();
    m_moreActionsButton = FlatToolButton(QStringLiteral("其它操作"), top);
    topLayout->addWidget(m_moreActionsButton);
    m_exitButton = FlatToolButton(QStringLiteral("退出"), top);
    topLayout->addWidget(m_exitButton);
    layout->addWidget(top);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    m_list = new ServerListView(BillListOptions(), this);
    middle->addWidget(m_list, 1);
    auto *right = new QVBoxLayout;
    right->setContentsMargins(4, 4, 4, 4);
    m_copyBillButton = new QPushButton(QStringLiteral("复制单据"), this);
    m_deleteButton = new QPushButton(QStringLiteral("删除"), this);
    m_printButton = new QPushButton(QStringLiteral("打印"), this);
    for (QPushButton *b : {m_copyBillButton, m_deleteButton, m_printButton})
        right->addWidget(b);
    right->addStretch();
    middle->addLayout(right);
    layout->addLayout(middle, 1);

    // Makes an action owned by the window and runs the handler when it is triggered. The
    // buildPopup call below places the actions in the menu.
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
    // The four state changes share one routine and differ only in the BillStateOp they pass, which
    // brings the right, the name and the question.
    m_auditAction = action(QStringLiteral("审核"), [this] { changeBillState(BillActionAudit()); });
    m_unauditAction = action(QStringLiteral("反审核"), [this] { changeBillState(BillActionUnaudit()); });
    m_voidAction = action(QStringLiteral("作废"), [this] { changeBillState(BillActionVoid()); });
    m_unvoidAction = action(QStringLiteral("反作废"), [this] { changeBillState(BillActionUnvoid()); });
    m_singleSmsAction = action(QStringLiteral("单条短信"), [this] { sendSingleSms(); });
    m_batchSmsAction = action(QStringLiteral("批量短信"), [this] { sendBatchSms(); });
    m_modifyBillAction = action(QStringLiteral("修改单据"), [this] { modifyBill(); });
    m_operationLogAction = action(QStringLiteral("操作日志"), [this] { showOperationLog(); });
    m_list->buildPopup({separator(), m_auditAction, m_unauditAction, separator(), m_voidAction, m_unvoidAction,
                        separator(), m_singleSmsAction, m_batchSmsAction, separator(), m_modifyBillAction,
                        m_operationLogAction});
    // The button for further actions opens the list's own popup, so both places offer the same
    // items in the same enabled state.
    m_actionsMenu = m_list->popup();

    m_list->info = [this](const QString &text) { tell(text); };
    // The session is read when the list asks for the restrictions, not when the window is built,
    // so the current operator's role and rights apply.
    m_list->restrictions = [] {
        const SessionState &s = Session();
        return BillRestrictions(s.OperatorRole, s.OperatorRights, s.OperatorName, s.OperatorDepartment);
    };
    ServerListModel *model = m_list->model();
    // Keeps the hidden values beside each row. hiddenValue() later picks them by HiddenBillColumn,
    // so the order HiddenBillValues returns must match that enumeration.
    model->keyReader = [](const rpc::DataSet &row) { return HiddenBillValues(row); };
    model->rowImage = [](const ServerListModel &m, int row) {
        return BillStateImage(m.key(row, HiddenBillState).toInt(), m.key(row, HiddenPrintQty).toInt());
    };
    model->imageIcon = [](int image) {
        const SharedIcons *shared = SharedIcons::instance();
        return shared ? shared->billStateIcon(image) : QIcon();
    };
    // Pending bills in red, voided ones in blue.
    model->rowColour = [](const ServerListModel &m, int row) {
        // The state is compared as text. A value other than "0" or "2", an empty one included,
        // gives an invalid QColor, which stands for no special colour.
        const QString state = m.key(row, HiddenBillState);
        return state == QLatin1String("0") ? QColor(Qt::red) : state == QLatin1String("2") ? QColor(Qt::blue) : QColor();
    };
    m_list->rowSelected = [this](int row) { m_selectedSaleId = hiddenValue(row, HiddenSaleId).toInt(); };
    m_list->loaded = [this] {
        // An empty list has no bill to remember, so the id returns to 0 instead of keeping one
        // from an earlier result.
        if (m_list->rowCount() == 0)
            m_selectedSaleId = 0;
    };

    connect(m_queryButton, &QToolButton::clicked, this, &BillQueryWindow::runQuickQuery);
    connect(m_keywordEdit, &QLineEdit::returnPressed, this, &BillQueryWindow::runQuickQuery);
    connect(m_advancedQueryButton, &QToolButton::clicked, this, &BillQueryWindow::runAdvancedQuery);
    connect(m_moreActionsButton, &QToolButton::clicked, this, [this] { PopupBelow(m_moreActionsButton, m_actionsMenu); });
    connect(m_exitButton, &QToolButton::clicked, this, &QWidget::close);
    // The boxes are connected after they have been filled. Adding the first entry moves the index
    // from -1 to 0, which would otherwise start a query during construction.
    connect(m_scopeBox, &QComboBox::currentIndexChanged, this, &BillQueryWindow::queryNewScope);
    connect(m_fieldBox, &QComboBox::currentIndexChanged, this, &BillQueryWindow::followFieldChoice);
    connect(m_list->m_tree, &QTreeView::doubleClicked, this, [this] { modifyBill(); });
    connect(m_copyBillButton, &QPushButton::clicked, this, &BillQueryWindow::copyBill);
    connect(m_deleteButton, &QPushButton::clicked, this, &BillQueryWindow::deleteBills);
    connect(m_printButton, &QPushButton::clicked, this, &BillQueryWindow::showPrintStyles);
    m_scopeBox->installEventFilter(this);
    m_fieldBox->installEventFilter(this);

    // The columns are read before any page is loaded, because the list needs its field list for
    // the query. The first load itself waits until the window is shown.
    readBillColumns();
    RunOnFirstShow(this, [this] { loadOnFirstShow(); });
}

BillQueryWindow::~BillQueryWindow() = default;

// Sets the condition and resets the paging before loading, since loadBills() works from both.
void BillQueryWindow::loadOnFirstShow()
{
    m_list->m_where = TodayBillsWhere();
    m_list->m_paging.newQuery();
    loadBills();
    {
        // Without the blockers a change of index would call queryNewScope() or
        // followFieldChoice(), and their queries would replace the list of today's bills. The
        // signals resume at the end of the block.
        const QSignalBlocker scope(m_scopeBox);
        const QSignalBlocker field(m_fieldBox);
        m_scopeBox->setCurrentIndex(0);
        m_fieldBox->setCurrentIndex(0);
    }
    m_keywordEdit->setFocus();
}

// Lets Enter walk from the scope to the field and on to the keyword, where returnPressed starts
// the query. Returning true ends the key press here, so the combo box does not handle it as well.
bool BillQueryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_scopeBox) {
                m_fieldBox->setFocus();
                return true;
            }
            if (watched == m_fieldBox) {
                m_keywordEdit->setFocus();
                return true;
            }
        }
    }
    return MdiChildForm::eventFilter(watched, event);
}

void BillQueryWindow::tell(const QString &text) { prompts.showInfo(text); }

bool BillQueryWindow::ask(const QString &question) { return prompts.ask(question); }

// Takes the collected lines of a whole run, so the operator sees one dialog at the end rather than
// one per bill. An empty text means that nothing failed, and no dialog appears.
void BillQueryWindow::reportFailures(const QString &lines)
{
    if (lines.isEmpty())
        return;
    if (showFailures)
        showFailures(lines);
    else
        FailedRecordsDialog::showFailures(this, lines);
}

QString BillQueryWindow::hiddenValue(int row, HiddenBillColumn column) const
{
    return m_list->key(row, column);
}

int BillQueryWindow::rowImage(int row) const
{
    return m_list->model()->image(row);
}

// Returns 0 both when no row is selected and when the hidden id is not a number, so callers need
// to test for 0 alone.
int BillQueryWindow::actingSaleId() const
{
    // The bill of the row the checks look at, never a key remembered from
    // an earlier selection: Ctrl+clicks can leave another row selected.
    const int row = m_list->selectedRow();
    return row < 0 ? 0 : hiddenValue(row, HiddenSaleId).toInt();
}

bool BillQueryWindow::readBillColumns() { return m_list->readColumns(); }

bool BillQueryWindow::loadBills() { return m_list->load(); }

void BillQueryWindow::refreshBillRows(bool all)
{
    QList<int> rows;
    // Asking for all rows with none checked falls back to the selected row, just as if all were
    // false.
    if (all && m_list->checkedCount() > 0)
        rows = m_list->actingRows();
    else if (const int row = m_list->selectedRow(); row >= 0)
        rows << row;
    for (int row : rows) {
        const int saleId = hiddenValue(row, HiddenSaleId).toInt();
        // Reads by sale id alone, without the list's current condition. A bill audited from a list
        // of pending bills therefore stays in its row and shows its new state until the next
        // query.
        const std::optional<rpc::DataSet> read = ServerListView::fetchRows(
            0, kBillView, m_list->m_fields, kBillOrder, 1, QStringLiteral(" saleid=%1").arg(saleId));
        // A failed read is treated like a missing bill: the old row stays and the loop goes on
        // with the next one.
        if (!read || read->recordCount() == 0)
            continue;
        m_list->rewriteRow(row, *read);
    }
}

// Builds the condition from the scope alone, so the field and the keyword have no effect until the
// operator starts a quick query.
void BillQueryWindow::queryNewScope()
{
    m_list->runQuery(QueryScopeClause(m_scopeBox->currentIndex(), false));
    m_fieldBox->setFocus();
}

// Only the show-all entry queries at once. Any other field still needs a keyword, so the focus
// moves there and the list stays as it is.
void BillQueryWindow::followFieldChoice()
{
    if (m_fieldBox->currentIndex() == kQueryFieldShowAll)
        m_list->runQuery(QueryScopeClause(m_scopeBox->currentIndex(), false));
    m_keywordEdit->setFocus();
}

// The composer sorts the input into three outcomes: an amount that is not a number is reported,
// input that gives nothing to search for is ignored, and the rest supplies the condition for the
// list.
void BillQueryWindow::runQuickQuery()
{
    const QuickQuery q =
        ComposeQuickQuery(m_fieldBox->currentIndex(), m_scopeBox->currentIndex(), m_keywordEdit->text());
    if (q.kind == QuickQuery::Kind::NotNumber) {
        tell(kAmountNotNumber);
        m_keywordEdit->setFocus();
        return;
    }
    if (q.kind == QuickQuery::Kind::Nothing)
        return;
    m_list->runQuery(q.where);
    m_keywordEdit->setFocus();
    // Puts the cursor at the end without selecting, so further typing extends the keyword instead
    // of replacing it.
    m_keywordEdit->end(false);
}

void BillQueryWindow::runAdvancedQuery()
{
    QString where;
    if (runAdvancedQueryDialog) {
        where = runAdvancedQueryDialog();
    } else {
        AdvancedQueryDialog dialog(this);
        dialog.exec();
        where = dialog.m_resultWhere;
    }
    // An empty condition means the dialog gave no query, and the list keeps its present rows.
    if (!where.isEmpty())
        m_list->runQuery(where);
}

// Sends one request per bill and removes only the rows whose deletion succeeded. Refused and
// failed bills stay in the list and are reported together at the end.
void BillQueryWindow::deleteBills()
{
    const BillStateOp &action = BillActionDelete();
    if (!HasRight(action.right)) {
        tell(BillActionRefusal(action.name));
        return;
    }
    const QList<int> rows = m_list->actingRows();
    if (rows.isEmpty() || !ask(action.question))
        return;
    QString lines;
    {
        // The inner block ends the progress scope before reportFailures() opens its dialog.
        ProgressScope progress(int(rows.size()));
        // Rows leave the list, so the walk runs from the last to the first.
        QList<int> deleted;
        // With rows 2, 5 and 7 the walk fills the removal list as 7, 5, 2, so taking out one row
        // does not shift those still to go. Nothing is removed until the requests are done, so the
        // row numbers stay valid throughout the loop.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            const int row = *it;
            const QString billCode = hiddenValue(row, HiddenBillCode);
            // There are three outcomes: no result means the call failed, an empty reply means
            // success, and any other text is the reason for the refusal.
            const rpc::Result<QString> reply = SendBillStateChange(action, hiddenValue(row, HiddenSaleId).toInt());
            if (!reply)
                lines += ExceptionLine(action, billCode);
            else if (reply->isEmpty())
                deleted << row;
            else
                lines += RefusalLine(billCode, *reply);
            progress.step();
        }
        m_list->removeRows(deleted);
        m_list->reselectAfterRemoval();
    }
    reportFailures(lines);
}

// Works like deleteBills(), but no row leaves the list, so the walk can run forwards. One refused
// bill does not stop the others.
void BillQueryWindow::changeBillState(const BillStateOp &action)
{
    if (!HasRight(action.right)) {
        tell(BillActionRefusal(action.name));
        return;
    }
    const QList<int> rows = m_list->actingRows();
    if (rows.isEmpty() || !ask(action.question))
        return;
    QString lines;
    {
        ProgressScope progress(int(rows.size()));
        for (int row : rows) {
            const QString billCode = hiddenValue(row, HiddenBillCode);
            const rpc::Result<QString> reply = SendBillStateChange(action, hiddenValue(row, HiddenSaleId).toInt());
            if (!reply)
                lines += ExceptionLine(action, billCode);
            else if (!reply->isEmpty())
                lines += RefusalLine(billCode, *reply);
            progress.step();
        }
        // Reads the rows again even if some bills were refused, so the list shows the stored state
        // rather than an assumed one.
        refreshBillRows(true);
    }
    reportFailures(lines);
}

// The checks run from cheap to costly: selection, right, ownership, then a read from the server.
// Only after these does the editor open.
void BillQueryWindow::modifyBill()
{
    const int row = m_list->selectedRow();
    if (row < 0)
        return;
    const int saleId = hiddenValue(row, HiddenSaleId).toInt();
    if (!HasRight(Right::BillQueryModify)) {
        tell(BillActionRefusal(QStringLiteral("修改")));
        return;
    }
    const SessionState &s = Session();
    // This right restricts rather than permits: an operator who holds it may modify only bills
    // under their own name. Administrators are exempt.
    if (!isAdministrator(s.OperatorRole) && HasRight(Right::ModifyOwnBillsOnly) &&
        hiddenValue(row, HiddenOpName) != s.OperatorName) {
        tell(OwnBillRefusal());
        return;
    }
    // The print count is read afresh instead of taken from the row, so a print made since the page
    // was loaded still brings up the question. If the read fails, the editor does not open.
    const std::optional<rpc::DataSet> read = ServerListView::fetchRows(
        0, QStringLiteral("ss_sale"), QStringLiteral("printqty"), QStringLiteral("saleid asc"), 1,
        QStringLiteral("saleid=%1").arg(saleId));
    if (!read)
        return;
    if (read->recordCount() > 0 && read->integer(QStringLiteral("printqty")) >= 1 && !ask(kModifyPrintedQuestion))
        return;
    int saved = 0;
    if (editBill) {
        saved = editBill(saleId);
    } else {
        ModifyBillDialog dialog(this);
        dialog.setSaleId(saleId);
        dialog.exec();
        saved = dialog.saved();
    }
    // Editing concerns the selected row, so checked rows are not read again.
    if (saved)
        refreshBillRows(false);
}

void BillQueryWindow::copyBill()
{
    const int saleId = actingSaleId();
    if (saleId == 0)
        return;
    // The opening calls below take no sale id, so the session must hold it before either of them
    // runs.
    Session().CopySaleId = saleId;
    if (openBillEntryCopy) {
        openBillEntryCopy();
        return;
    }
    if (MainWindow *main = MainWindow::instance())
        if (MainMenuCommands *commands = MainMenuCommands::of(main))
            commands->OpenBillEntryWith(MainMenuCommands::BillEntryStart::CopyBill);
}

void BillQueryWindow::showPrintStyles()
{
    // The menu is made again on every click; the old one goes with the window.
    m_printStylesMenu = new QMenu(this);
    m_printStylesMenu->setObjectName(QStringLiteral("PM_Print"));
    try {
        const localdb::LocalRows styles = sharedResources().ConfigQuery3.query(
            QStringLiteral("select RecID,stylename from PrintConfig where type=0 order by defaultstyle asc,RecID asc"));
        for (const localdb::LocalRow &style : styles) {
            const int recId = style.value(QStringLiteral("RecID")).toInt();
            QAction *item = m_printStylesMenu->addAction(style.text(QStringLiteral("stylename")));
            // The RecID identifies the style: RecID 3 gives the object name MyItemName3. The
            // handler captures the number by value, because the loop variable is gone when the
            // item is clicked.
            item->setObjectName(QStringLiteral("MyItemName%1").arg(recId));
            item->setData(recId);
            connect(item, &QAction::triggered, this, [this, recId] { printBills(recId); });
        }
    } catch (const std::exception &) {
        // No print styles to offer: the menu stays empty.
    }
    PopupBelow(m_printButton, m_printStylesMenu);
}

// Prints in one of two ways: as a single job for all the bills when the session's PrintFixed is
// set, otherwise bill by bill.
void BillQueryWindow::printBills(int styleRecId)
{
    if (!HasRight(Right::BillQueryPrint)) {
        tell(BillActionRefusal(QStringLiteral("打印")));
        return;
    }
    const QList<int> rows = m_list->actingRows();
    if (rows.isEmpty())
        return;
    StylePrinter printer;
    printer.info = [this](const QString &text) { tell(text); };
    // A row counts as printed, with its image and its SMS, only once its
    // receipt was output; a failed print stops the run there.
    auto markPrinted = [this](int row) {
        // Only rows in state "1" switch to image 1; rows in another state keep the image that
        // shows that state.
        if (hiddenValue(row, HiddenBillState) == QLatin1String("1"))
            m_list->model()->setImage(row, 1);
    };
    if (Session().PrintFixed) {
        QVector<int> ids;
        for (int row : rows)
            ids << hiddenValue(row, HiddenSaleId).toInt();
        // One result covers the whole job, so either all the rows are marked or none.
        const bool printed = printCombined ? printCombined(ids, styleRecId) : printer.printBills(ids, styleRecId);
        if (printed) {
            for (int row : rows)
                markPrinted(row);
        }
        return;
    }
    for (int row : rows) {
        const int saleId = hiddenValue(row, HiddenSaleId).toInt();
        const bool printed =
            printBill ? printBill(saleId, styleRecId) : printer.printWithStyle(saleId, QString(), styleRecId, 1);
        // If the second of three bills fails, the first is already marked, while the second and
        // third are neither marked nor followed by an SMS.
        if (!printed)
            break;
        if (Session().SmsSendType == SmsSendMode::AfterPrint) {
            if (sendBillSms)
                sendBillSms(saleId);
            else
                SendBillSms(saleId);
        }
        markPrinted(row);
    }
}

void BillQueryWindow::sendSingleSms()
{
    if (m_list->selectedRow() < 0)
        return;
    if (!HasRight(Right::BillQuerySms)) {
        tell(BillActionRefusal(QStringLiteral("新增")));
        return;
    }
    if (openBillSms)
        openBillSms(this, m_selectedSaleId);
    else
        tell(MainMenuCommands::NotAvailableText());
}

void BillQueryWindow::sendBatchSms()
{
    if (m_list->rowCount() == 0 || m_list->actingRows().isEmpty())
        return;
    // The refusal comes before the test for an installed SMS window, so an operator without the
    // right gets the same answer either way.
    if (!HasRight(Right::BillQuerySms)) {
        tell(BillActionRefusal(QStringLiteral("新增")));
        return;
    }
    if (!openBatchSms) {
        tell(MainMenuCommands::NotAvailableText());
        return;
    }
    // The bills go over as numbers, in the list's order.
    std::vector<qint64> saleIds;
    for (const int row : m_list->actingRows()) {
        bool ok = false;
        // The hidden values are text, so an empty, non-numeric or non-positive id is left out
        // instead of reaching the SMS window as 0.
        const qint64 saleId = hiddenValue(row, HiddenSaleId).toLongLong(&ok);
        if (ok && saleId > 0)
            saleIds.push_back(saleId);
    }
    openBatchSms(this, std::move(saleIds));
}

void BillQueryWindow::showOperationLog()
{
    const int saleId = actingSaleId();
    if (saleId == 0)
        return;
    if (openOperationLog)
        openOperationLog(saleId);
    else
        ShowOperationLog(saleId, OperationLogKind::Bill);
}
