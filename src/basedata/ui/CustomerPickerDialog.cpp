/*
 * Lets the operator find customers by keyword, category or unpaid condition, tick them and take
 * them over. Each way of searching replaces the list's where clause and reads from the server, the
 * first time when the dialog is shown. confirm() records whether there were rows and closes the
 * dialog; the caller then reads the ticks from the list model, so the dialog has to live until
 * pickedCustomers() has been called.
 */
#include "CustomerPickerDialog.h"

#include "CustomerRows.h"
#include "UnpaidConditionsDialog.h"
#include "basedata/CustomerFilters.h"
#include "core/GridColumns.h"
#include "core/ui/CategoryTreeView.h"
#include "core/ui/FirstShow.h"
#include "core/ui/MainWindow.h"
#include "platform/rpc/DataSet.h"
#include "core/ui/ServerListView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Names no grid and no base fields: the constructor sets fixed columns and asks for all fields
// instead.
ServerListOptions PickerListOptions()
{
    ServerListOptions options = PagedTickedListOptions();
    options.from = kCustomerView;
    options.order = kCustomerOrder;
    options.countOrder = kCustomerOrder;
    return options;
}
} // namespace

CustomerPickerDialog::CustomerPickerDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_AA_Company_Select1"));
    setWindowTitle(QStringLiteral("选择客户"));
    // Replaces the dialog's default flags, so each wanted title bar button has to be named, the
    // maximise button among them.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
    // The size the dialog returns to when it is no longer maximised; the minimum set above wins
    // where it is larger.
    resize(827, 466);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(6, 4, 6, 4);
    m_okButton = new QPushButton(QStringLiteral("确定"), this);
    m_closeButton = new QPushButton(QStringLiteral("退出"), this);
    m_keywordEdit = new QLineEdit(this);
    m_keywordEdit->setMinimumWidth(150);
    m_queryButton = new QPushButton(QStringLiteral("查询"), this);
    for (QPushButton *b : {m_okButton, m_closeButton, m_queryButton}) {
        b->setFlat(true);
        // Push buttons in a QDialog are auto-default, so Enter in the keyword box would also press
        // one of them and could close the dialog instead of just searching.
        b->setAutoDefault(false);
    }
    top->addWidget(m_okButton);
    top->addWidget(m_closeButton);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("关键词："), this));
    top->addWidget(m_keywordEdit);
    top->addWidget(m_queryButton);
    top->addStretch();
    layout->addLayout(top);

    auto *body = new QHBoxLayout;
    auto *pages = new QTabWidget(this);
    pages->setFixedWidth(160);
    m_categoryTree = new QTreeWidget(pages);
    m_categoryTree->setHeaderHidden(true);
    m_categoryTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pages->addTab(m_categoryTree, QStringLiteral("标志"));
    body->addWidget(pages);
    m_list = new ServerListView(PickerListOptions(), this);
    // With its columns fixed here the list needs no readColumns(), so loadOnFirstShow can query
    // straight away.
    m_list->setFixedColumns({{QStringLiteral("tablecode"), QStringLiteral("客户户号"), 130, 0},
                             {QStringLiteral("name"), QStringLiteral("户名"), 120, 0},
                             {QStringLiteral("namecode"), QStringLiteral("助记码"), 80, 0},
                             {QStringLiteral("linkman"), QStringLiteral("联系人"), 80, 0},
                             {QStringLiteral("idcard"), QStringLiteral("身份证号"), 140, 0},
                             {QStringLiteral("phone"), QStringLiteral("联系电话"), 120, 0},
                             {QStringLiteral("adr"), QStringLiteral("地址"), 120, 0},
                             {QStringLiteral("by_chargetype"), QStringLiteral("交费方式"), 80, 0},
                             {QStringLiteral("cycledays"), QStringLiteral("天数/日期"), 80, 1},
                             {QStringLiteral("newdate"), QStringLiteral("最新交费"), 85, 0},
                             {QStringLiteral("nextdate"), QStringLiteral("下次交费"), 85, 0},
                             {QStringLiteral("remark"), QStringLiteral("备注"), 200, 0}});
    // The key reader needs companyid, which is not among the columns above; asking for all fields
    // brings it along.
    m_list->m_fields = QStringLiteral("*");
    // The order of the two texts is that of PickerKey: companyid at 0, tablecode at 1.
    m_list->model()->keyReader = [](const rpc::DataSet &row) {
        return QStringList{row.text(QStringLiteral("companyid")), row.text(QStringLiteral("tablecode"))};
    };
    body->addWidget(m_list, 1);
    layout->addLayout(body, 1);

    auto *separator = new QAction(this);
    separator->setSeparator(true);
    m_unpaidAction = new QAction(QStringLiteral("未交费客户查询"), this);
    m_list->buildPopup({separator, m_unpaidAction});
    // The picker exports nothing.
    m_list->m_exportAction->setVisible(false);
    m_list->m_tree->setToolTip(QStringLiteral("单击右键操作"));

    connect(m_unpaidAction, &QAction::triggered, this, &CustomerPickerDialog::queryUnpaid);
    connect(m_okButton, &QPushButton::clicked, this, &CustomerPickerDialog::confirm);
    // Leaving this way never passes through confirm(), so confirmed() stays false whatever has
    // been ticked.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_queryButton, &QPushButton::clicked, this, &CustomerPickerDialog::search);
    connect(m_keywordEdit, &QLineEdit::returnPressed, this, &CustomerPickerDialog::search);
    connect(m_categoryTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { selectCategory(node); });

    // The tree is filled before the dialog is shown, so a category can be selected from the start.
    LoadTree(true, m_categoryTree, QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"));
    RunOnFirstShow(this, [this] { loadOnFirstShow(); });
}

CustomerPickerDialog::~CustomerPickerDialog() = default;

void CustomerPickerDialog::loadOnFirstShow()
{
    // Adds the maximised flag to the present state instead of replacing the other flags.
    setWindowState(windowState() | Qt::WindowMaximized);
    // An empty clause sets no condition, so the first page is drawn from all customers.
    m_list->runQuery(QString());
    m_keywordEdit->setFocus();
}

std::optional<CompanyTypeNode> CustomerPickerDialog::selectedCategory() const { return SelectedCategory(m_categoryTree); }

// Repeats the read with the list's present clause and does not look at the keyword box.
bool CustomerPickerDialog::loadCustomers()
{
    return m_list->load();
}

void CustomerPickerDialog::search()
{
    const auto category = selectedCategory();
    // Keyword and selected category are combined into one clause. An empty keyword is passed on
    // too, so 查询 always leads to a read.
    m_list->runQuery(PickerSearchWhere(m_keywordEdit->text(), category ? &*category : nullptr));
    m_keywordEdit->setFocus();
    m_keywordEdit->end(false);
}

void CustomerPickerDialog::selectCategory(QTreeWidgetItem *node)
{
    // The node alone makes the clause, so text left in the keyword box has no effect on a tree
    // click.
    if (node)
        m_list->runQuery(CategoryClickWhere(CategoryNodeOf(node)));
}

void CustomerPickerDialog::queryUnpaid()
{
    // A set askUnpaid takes the place of the dialog. Cancelling gives an empty condition, and the
    // list keeps its rows.
    const QString condition = askUnpaid ? askUnpaid() : UnpaidConditionsDialog::Ask(this);
    if (!condition.isEmpty())
        QueryUnpaid(*m_list, condition, selectedCategory());
}

// The flag is set before accept(), which ends exec(). On an empty list the dialog still closes as
// accepted, so a caller has to ask confirmed() and not rely on the result of exec(). Rows without
// a tick also count as confirmed, and pickedCustomers() is then empty.
void CustomerPickerDialog::confirm()
{
    if (m_list->rowCount() > 0)
        m_confirmed = true;
    accept();
}

std::vector<PickedCustomer> CustomerPickerDialog::pickedCustomers() const
{
    std::vector<PickedCustomer> picked;
    const ServerListModel *rows = m_list->model();
    // Walks the rows in list order, not in the order of ticking. A ticked customer without a phone
    // number is returned too, with an empty phone.
    for (const int row : m_list->rowsInOrder())
        if (rows->isChecked(row))
            picked.push_back({rows->value(row, QStringLiteral("phone")).toString(),
                              rows->value(row, QStringLiteral("linkman")).toString()});
    return picked;
}
