/*
 * Builds the customer window and turns every search, tree click and field choice into a where
 * clause that runQuery hands to the server list. Adding and editing open a CustomerDialog that is
 * given the same list, while deleting and moving write to the server customer by customer and then
 * bring the shown rows into line. Ids for these writes come from the row keys, so the key reader
 * is installed before the first load. The list itself is read only when the window is first shown.
 */
#include "CustomerListWindow.h"

#include "CustomerCategoriesWindow.h"
#include "CustomerDialog.h"
#include "CustomerRows.h"
#include "UnpaidConditionsDialog.h"
#include "basedata/BaseDataWrites.h"
#include "basedata/CustomerRequests.h"
#include "core/DataFetch.h"
#include "core/GridColumns.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/ui/CategoryTreeView.h"
#include "core/ui/FirstShow.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/ProgressWindow.h"
#include "queries/ui/FailedRecordsDialog.h"
#include "core/ui/ServerListView.h"
#include "core/ui/WidgetHelpers.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kModule = QStringLiteral("客户目录");
const QString kBaseFields = QStringLiteral("companyid,tablecode,companytypeid");
// Must stay above 2, or ReadCustomerKeys leaves companytypeid out of the keys.
constexpr int kKeyCount = 3;

// The export right and its refusal text travel with the options because the window has no export
// handler in which allowed() could be called.
ServerListOptions CustomerListOptions()
{
    ServerListOptions options = PagedTickedListOptions();
    options.gridName = gridname::CustomerList;
    options.gridTitle = QStringLiteral("客户目录");
    options.from = kCustomerView;
    options.baseFields = kBaseFields;
    options.order = kCustomerOrder;
    options.countOrder = kCustomerOrder;
    options.exportRight = Right::CustomersExport;
    options.exportRefusal = RightRefusalText(kModule, QStringLiteral("导出"));
    return options;
}

// A row whose key cannot be read is a write that failed.
WriteOutcome unreadableRow()
{
    WriteOutcome out;
    // deleteCustomers picks its fixed failure text by this flag; without it the line would end in
    // an empty message.
    out.failed = true;
    return out;
}

} // namespace

CustomerListWindow::CustomerListWindow(QWidget *parent) : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_AA_Company"));
    sizeToMainClientArea();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QWidget(this);
    top->setFixedHeight(50);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->addWidget(new QLabel(QStringLiteral("字段名："), top));
    m_fieldBox = new QComboBox(top);
    m_fieldBox->setObjectName(QStringLiteral("ComboBox1"));
    // In the order of CustomerSearchMode.
    m_fieldBox->addItems({QStringLiteral("按户号查询"), QStringLiteral("按户名查询"), QStringLiteral("按联系人查询"),
                          QStringLiteral("按联系电话查询"), QStringLiteral("按地址查询"), QStringLiteral("模糊查询"),
                          QStringLiteral("显示全部")});
    // Keeps the drop-down free of scrolling however many entries are added above.
    m_fieldBox->setMaxVisibleItems(m_fieldBox->count());
    topLayout->addWidget(m_fieldBox);
    topLayout->addWidget(new QLabel(QStringLiteral("条件："), top));
    m_keywordEdit = new QLineEdit(top);
    m_keywordEdit->setObjectName(QStringLiteral("Edit1"));
    m_keywordEdit->setMinimumWidth(150);
    topLayout->addWidget(m_keywordEdit);
    m_queryButton = FlatCommandButton(QStringLiteral("查询"), QStringLiteral("SpeedButton3"), top);
    topLayout->addWidget(m_queryButton);
    topLayout->addStretch();
    m_addButton = FlatCommandButton(QStringLiteral("新增"), QStringLiteral("SpBtAdd"), top);
    m_editButton = FlatCommandButton(QStringLiteral("修改"), QStringLiteral("SpBtEdit"), top);
    m_deleteButton = FlatCommandButton(QStringLiteral("删除"), QStringLiteral("SpBtDelete"), top);
    m_closeButton = FlatCommandButton(QStringLiteral("退出"), QStringLiteral("SpBtClose"), top);
    for (QPushButton *b : {m_addButton, m_editButton, m_deleteButton, m_closeButton})
        topLayout->addWidget(b);
    layout->addWidget(top);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    auto *pages = new QTabWidget(this);
    pages->setFixedWidth(160);
    m_categoryTree = new QTreeWidget(pages);
    m_categoryTree->setObjectName(QStringLiteral("TreeView1"));
    m_categoryTree->setHeaderHidden(true);
    m_categoryTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pages->addTab(m_categoryTree, QStringLiteral("类别"));
    body->addWidget(pages);
    m_list = new ServerListView(CustomerListOptions(), this);
    body->addWidget(m_list, 1);
    layout->addLayout(body, 1);

    // The window is both parent and connection context, so the action and its handler go when the
    // window goes.
    auto action = [this](const QString &text, auto handler) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // Makes a new action on each call, since a menu holds one QAction in one place only and the
    // popup needs two separators.
    auto separator = [this] {
        auto *a = new QAction(this);
        a->setSeparator(true);
        return a;
    };
    m_moveCategoryAction = action(QStringLiteral("更新客户类别"), [this] { moveToCategory(); });
    m_batchSmsAction = action(QStringLiteral("批量发送短信"), [this] { sendReminderSms(); });
    m_unpaidAction = action(QStringLiteral("未交费客户查询"), [this] { queryUnpaid(); });
    m_list->buildPopup({separator(), m_moveCategoryAction, separator(), m_batchSmsAction, m_unpaidAction});
    m_list->info = [this](const QString &text) { tell(text); };
    // Has to come before loadOnFirstShow reads any rows: deleting, moving and SMS find the
    // companyid through these keys.
    ReadCustomerKeys(*m_list, kKeyCount);
    m_list->m_tree->setToolTip(QStringLiteral("单击右键操作"));

    connect(m_queryButton, &QPushButton::clicked, this, &CustomerListWindow::search);
    connect(m_keywordEdit, &QLineEdit::returnPressed, this, &CustomerListWindow::search);
    // Connected after addItems, which moves the index from -1 to 0 and would otherwise call
    // followFieldChoice during construction. The signal comes only on a change, so 显示全部 chosen
    // twice in a row is read once; 查询 reads it again.
    connect(m_fieldBox, &QComboBox::currentIndexChanged, this, &CustomerListWindow::followFieldChoice);
    // itemClicked answers a second click on the same node too, which makes a click a way to read
    // the category again.
    connect(m_categoryTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { selectCategory(node); });
    connect(m_addButton, &QPushButton::clicked, this, &CustomerListWindow::addCustomer);
    connect(m_editButton, &QPushButton::clicked, this, &CustomerListWindow::editCustomer);
    connect(m_deleteButton, &QPushButton::clicked, this, &CustomerListWindow::deleteCustomers);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    // A double-click takes the same path as 修改, so the right is checked here as well.
    connect(m_list->m_tree, &QTreeView::doubleClicked, this, [this] { editCustomer(); });
    m_fieldBox->installEventFilter(this);

    LoadTree(true, m_categoryTree, QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"));
    RunOnFirstShow(this, [this] { loadOnFirstShow(); });
}

CustomerListWindow::~CustomerListWindow() = default;

void CustomerListWindow::loadOnFirstShow()
{
    // Read here, where a failure can be told: without its columns the list
    // shows nothing.
    if (m_list->readColumns())
        runQuery(QString());
    {
        // Resetting the box is not an operator's choice, so followFieldChoice must not hear it.
        // The braces lift the block before the focus moves, and later choices are followed again.
        const QSignalBlocker block(m_fieldBox);
        m_fieldBox->setCurrentIndex(0);
    }
    m_keywordEdit->setFocus();
}

bool CustomerListWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fieldBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and the keypad's Enter are separate keys in Qt. Returning true ends the event
        // here, so the box does not handle the key after the focus has moved on.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_keywordEdit->setFocus();
            return true;
        }
    }
    return MdiChildForm::eventFilter(watched, event);
}

void CustomerListWindow::tell(const QString &text) { prompts.showInfo(text); }

bool CustomerListWindow::ask(const QString &question) { return prompts.ask(question); }

// Tells the refusal itself, so a caller only has to return on false.
bool CustomerListWindow::allowed(const QString &right, const QString &action)
{
    if (HasRight(right))
        return true;
    tell(RightRefusalText(kModule, action));
    return false;
}

void CustomerListWindow::reportFailures(const QString &lines)
{
    // Callers may pass their collected lines unchecked: empty text means that no row failed, and
    // no dialog opens.
    if (lines.isEmpty())
        return;
    if (showFailures)
        showFailures(lines);
    else
        FailedRecordsDialog::showFailures(this, lines);
}

std::optional<CompanyTypeNode> CustomerListWindow::selectedCategory() const { return SelectedCategory(m_categoryTree); }

// Reads again with the clause the list already holds, where runQuery starts a new selection.
bool CustomerListWindow::loadCustomers()
{
    return m_list->load();
}

void CustomerListWindow::runQuery(const QString &where)
{
    m_list->runQuery(where);
}

void CustomerListWindow::search()
{
    const auto category = selectedCategory();
    // The box index is cast straight to the mode, so entries and enum have to change together:
    // index 0 is 按户号查询 and index 6 is 显示全部.
    const auto where = CustomerSearchWhere(static_cast<CustomerSearchMode>(m_fieldBox->currentIndex()),
                                           m_keywordEdit->text(), category ? &*category : nullptr);
    // Tests for a missing clause, not for an empty one. Without a clause nothing is read, and the
    // rows and the focus stay as they are.
    if (!where)
        return;
    runQuery(*where);
    m_keywordEdit->setFocus();
    // Puts the cursor behind the text without selecting it, so further typing extends the keyword.
    m_keywordEdit->end(false);
}

void CustomerListWindow::selectCategory(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // The clause is built from the node alone; the field choice and the keyword play no part in
    // it.
    runQuery(CategoryClickWhere(CategoryNodeOf(node)));
}

void CustomerListWindow::followFieldChoice()
{
    // 显示全部 needs no keyword and is read at once, within the selected category. The other modes
    // only move the focus and wait for search().
    if (static_cast<CustomerSearchMode>(m_fieldBox->currentIndex()) == CustomerSearchMode::ShowAll) {
        const auto category = selectedCategory();
        runQuery(ShowAllWhere(category ? &*category : nullptr));
    }
    m_keywordEdit->setFocus();
}

void CustomerListWindow::openEditor(CustomerDialog &editor)
{
    // Set before the editor runs, because it is modal and control comes back only after it has
    // closed.
    editor.m_ownerList = m_list;
    if (runEditor)
        runEditor(editor);
    else
        editor.exec();
}

void CustomerListWindow::addCustomer()
{
    if (!allowed(Right::CustomersAdd, QStringLiteral("新增")))
        return;
    CustomerDialog editor(this);
    editor.m_mode = BaseDataEditor::Mode::Add;
    // A node with an id of 0 or below is no category a customer can be given; the preset then
    // stays 0 with an empty name.
    if (const auto category = selectedCategory(); category && category->id > 0) {
        editor.m_presetTypeId = category->id;
        editor.m_presetTypeName = category->name;
    }
    openEditor(editor);
}

void CustomerListWindow::editCustomer()
{
    if (!allowed(Right::CustomersModify, QStringLiteral("修改")))
        return;
    // Editing follows the one selected row, while deleting and moving take actingRows(). As the
    // right is checked first, a refusal is told even when no row is selected.
    if (m_list->selectedRow() < 0)
        return;
    CustomerDialog editor(this);
    editor.m_mode = BaseDataEditor::Mode::Modify;
    openEditor(editor);
}

void CustomerListWindow::deleteCustomers()
{
    const QList<int> rows = m_list->actingRows();
    if (rows.isEmpty())
        return;
    // The question is asked only once the right is there, since || stops at the first refusal.
    if (!allowed(Right::CustomersDelete, QStringLiteral("删除")) || !ask(QStringLiteral("是否确定删除？")))
        return;
    QString lines;
    {
        ProgressScope progress(int(rows.size()));
        // Rows are gathered here and removed after the walk, because removing one inside the loop
        // would shift the numbers still to come. With rows 2, 5 and 7 the walk goes 7, 5, 2; if 5
        // fails, this holds 7 and 2, and row 5 stays in the list.
        QList<int> deleted;
        // The walk runs from the last to the first, as the rows are shown.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            const int row = *it;
            const QString code = CustomerRowKey(*m_list, row, CustomerKey::Tablecode);
            const int id = CustomerRowId(*m_list, row, CustomerKey::CompanyId);
            // An id of 0 means an unreadable key, and such a row never reaches a request.
            const WriteOutcome out = id > 0 ? DeleteRows(kCustomerTable, CustomerKeyWhere(id)) : unreadableRow();
            if (out.done)
                deleted << row;
            else
                lines += code + QStringLiteral("：") + (out.failed ? QStringLiteral("删除失败！") : out.message) + QStringLiteral("\r\n");
            progress.step();
        }
        m_list->removeRows(deleted);
        m_list->reselectAfterRemoval();
    }
    // Runs after the block above, so the progress scope has ended before the failure dialog opens.
    reportFailures(lines);
}

void CustomerListWindow::moveToCategory()
{
    const QList<int> rows = m_list->actingRows();
    if (rows.isEmpty() || !allowed(Right::CustomersModify, QStringLiteral("修改")))
        return;
    // Empty means cancelled. It is kept apart from the ids because -1, for 全部, is a valid answer
    // and goes on to the request.
    std::optional<int> picked;
    if (pickCategory) {
        picked = pickCategory();
    } else {
        CustomerCategoriesWindow window(this);
        window.setWindowTitle(QStringLiteral("客户分类"));
        window.m_mode = CustomerCategoriesWindow::Mode::Pick;
        window.exec();
        if (window.m_picked)
            picked = window.pickedId();
    }
    if (!picked)
        return;
    QString lines;
    {
        ProgressScope progress(int(rows.size()));
        // Stops repainting while rows are rewritten one by one. It must be switched on again
        // below, so an early return added in between would leave the list frozen.
        m_list->m_tree->setUpdatesEnabled(false);
        for (const int row : rows) {
            const QString code = CustomerRowKey(*m_list, row, CustomerKey::Tablecode);
            const int id = CustomerRowId(*m_list, row, CustomerKey::CompanyId);
            const WriteOutcome out = id > 0 ? UpdateRow(CustomerCategoryMoveRequest(id, *picked)) : unreadableRow();
            if (out.done) {
                // The row shows the customer as the server now has it.
                const auto read = FetchDataSet(0, kCustomerView, m_list->m_fields, kCustomerOrder, 1, CustomerKeyWhere(id));
                // When the read-back brings nothing, the row keeps its old text and is not listed
                // as failed, since the move itself was done.
                if (read && read->recordCount() > 0)
                    m_list->rewriteRow(row, *read);
            } else {
                lines += code + QStringLiteral("：修改失败！\r\n");
            }
            progress.step();
        }
        m_list->m_tree->setUpdatesEnabled(true);
    }
    // No lines means that each row was moved; a single failure replaces the success message with
    // the list of failures.
    if (lines.isEmpty())
        tell(QStringLiteral("修改成功！"));
    else
        reportFailures(lines);
}

void CustomerListWindow::sendReminderSms()
{
    const QList<int> rows = m_list->actingRows();
    if (rows.isEmpty() || !allowed(Right::CustomersAdd, QStringLiteral("新增")))
        return;
    // Rows without a readable companyid are dropped by CustomerIdsOf, so the sender may get fewer
    // ids than there are rows. With no sender set, the operator is told that the function is not
    // available.
    if (sendBatchSms)
        sendBatchSms(CustomerIdsOf(*m_list, rows));
    else
        tell(MainMenuCommands::NotAvailableText());
}

void CustomerListWindow::queryUnpaid()
{
    const QString condition = askUnpaid ? askUnpaid() : UnpaidConditionsDialog::Ask(this);
    // An empty condition leaves the list as it is; otherwise the selected category narrows it.
    if (!condition.isEmpty())
        QueryUnpaid(*m_list, condition, selectedCategory());
}
