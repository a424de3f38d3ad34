/*
 * Shows customers whose payment is due within the session's reminder period and passes the chosen
 * ones on to billing or text messages. The list is built in the constructor but read only on first
 * show, columns first and then rows. The two commands take customer keys from the list and call
 * startBill or sendBatchSms, which are supplied from outside; where one is not set, the operator
 * gets the "not available" text. Messages from the list and from the window both go through tell.
 */
#include "PaymentRemindersWindow.h"

#include "CustomerRows.h"
#include "basedata/CustomerFilters.h"
#include "core/GridColumns.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/ui/FirstShow.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/ServerListView.h"
#include "core/ui/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Must equal the number of names in baseFields below, since ReadCustomerKeys is told to read this
// many keys.
constexpr int kKeyCount = 2;   // companyid, tablecode

ServerListOptions ReminderListOptions()
{
    ServerListOptions options;
    options.checkBoxes = true;
    options.multiSelect = true;
    options.statusBar = ListStatusBar::TotalRowAndChecked;
    options.initialSortOrder = SortOrder::Plain;
    options.gridName = gridname::PaymentReminders;
    options.gridTitle = QStringLiteral("交费提醒");
    // The list reads from the customer view; the reminder condition is added only when
    // loadReminders runs the query.
    options.from = kCustomerView;
    options.baseFields = QStringLiteral("companyid,tablecode");
    options.order = kReminderOrder;
    // Every operator may export the reminders.
    return options;
}

} // namespace

PaymentRemindersWindow::PaymentRemindersWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form_AA_Company_Edit2"));
    setWindowTitle(QStringLiteral("交费提醒"));
    // Closing also deletes the window, so it must be created with new, and a pointer to it is no
    // longer valid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // CustomizeWindowHint switches off the default title bar controls, so each wanted one is
    // named. There is no minimize button among them.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(6, 4, 6, 4);
    m_startBillButton = FlatCommandButton(QStringLiteral("转入开单"), QStringLiteral("SpeedButton3"), this);
    m_smsButton = FlatCommandButton(QStringLiteral("交费提醒短信"), QStringLiteral("SpeedButton1"), this);
    m_closeButton = FlatCommandButton(QStringLiteral("退出"), QStringLiteral("SpBtClose"), this);
    top->addWidget(m_startBillButton);
    top->addWidget(m_smsButton);
    top->addStretch();
    top->addWidget(m_closeButton);
    layout->addLayout(top);
    m_list = new ServerListView(ReminderListOptions(), this);
    layout->addWidget(m_list, 1);

    m_list->buildPopup({});
    m_list->info = [this](const QString &text) { tell(text); };
    // Has to be in place before the first query, because both commands find their customers
    // through these keys.
    ReadCustomerKeys(*m_list, kKeyCount);
    m_list->m_tree->setToolTip(QStringLiteral("单击右键操作"));

    connect(m_startBillButton, &QPushButton::clicked, this, &PaymentRemindersWindow::startBillForSelected);
    connect(m_smsButton, &QPushButton::clicked, this, &PaymentRemindersWindow::sendReminderSms);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    // The clicked index is dropped; the bill starts for the list's selected row, just as with the
    // button.
    connect(m_list->m_tree, &QTreeView::doubleClicked, this, [this] { startBillForSelected(); });
    // Puts off the reading until the window is visible, so building it runs no query.
    RunOnFirstShow(this, [this] { loadOnFirstShow(); });
}

PaymentRemindersWindow::~PaymentRemindersWindow() = default;

void PaymentRemindersWindow::loadOnFirstShow()
{
    // The list takes the keys from the start, so that Esc reaches this
    // window rather than whatever had the focus before it opened.
    m_list->m_tree->setFocus(Qt::OtherFocusReason);
    // Read here, where a failure can be told: without its columns the list
    // shows nothing.
    if (m_list->readColumns())
        loadReminders();
}

void PaymentRemindersWindow::keyPressEvent(QKeyEvent *event)
{
    // Reaches the window only when no control took it, as in the main
    // window's children: an open drop-down list closes only itself.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc without modifiers acts like the close button; other keys go on to QWidget.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PaymentRemindersWindow::tell(const QString &text) { prompts.showInfo(text); }

bool PaymentRemindersWindow::loadReminders()
{
    // The condition is fixed per showing: 刷新 keeps the days of this one.
    return m_list->runQuery(ReminderWhere(Session().ReminderDaysAhead));
}

void PaymentRemindersWindow::startBillForSelected()
{
    // Without a usable row the code is empty, and the window stays open with nothing started.
    const QString code = CustomerRowKey(*m_list, m_list->selectedRow(), CustomerKey::Tablecode);
    if (code.isEmpty())
        return;
    // startBill takes no argument, so the customer's code travels through the session and must be
    // stored before the call.
    Session().NewBillCustomerCode = code;
    if (startBill)
        startBill();
    else
        tell(MainMenuCommands::NotAvailableText());
    // Runs in both cases, even after the "not available" message. It stays last because closing
    // also leads to the window's deletion.
    close();
}

void PaymentRemindersWindow::sendReminderSms()
{
    // The rows are fetched before the right is checked, so with nothing to act on the command ends
    // without a refusal message.
    const QList<int> rows = m_list->actingRows();
    if (rows.isEmpty())
        return;
    // Sending reminders is tied to the right to add customers, and the refusal names that right.
    if (!HasRight(Right::CustomersAdd)) {
        tell(RightRefusalText(QStringLiteral("客户目录"), QStringLiteral("新增")));
        return;
    }
    // The ids are collected from the list at this moment and handed over together; the window
    // stays open afterwards, unlike when a bill is started.
    if (sendBatchSms)
        sendBatchSms(CustomerIdsOf(*m_list, rows));
    else
        tell(MainMenuCommands::NotAvailableText());
}
