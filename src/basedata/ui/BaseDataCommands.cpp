/*
 * Gives each base-data command its opener, a lambda that runs when the command is chosen.
 * Dictionary, departments and customer categories run as modal dialogs on the stack; customers and
 * staff go through the main window's OpenChild with a factory; payment reminders get a heap window
 * of their own. The customer list and the reminders also receive a hook to one shared SMS sender,
 * which SetCustomerBatchSms stores.
 */
#include "BaseDataCommands.h"

#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"
#include "CustomerCategoriesWindow.h"
#include "CustomerListWindow.h"
#include "DepartmentsWindow.h"
#include "DictionaryWindow.h"
#include "PaymentRemindersWindow.h"
#include "StaffListWindow.h"

#include <QPointer>

namespace {
CustomerBatchSms &customerBatchSms()
{
    static CustomerBatchSms send;
    return send;
}

// The hook of a window that sends the batch, when one is attached.
std::function<void(const std::vector<qint64> &)> batchSmsFor(QWidget *owner)
{
    // With no sender stored yet the window gets an empty hook and keeps it, so SetCustomerBatchSms
    // has to run before the window is opened.
    if (!customerBatchSms())
        return {};
    QPointer<QWidget> guard(owner);
    // The sender is looked up again at each call, so a later replacement reaches windows already
    // open; a destroyed owner turns the guard null and the call does nothing.
    return [guard](const std::vector<qint64> &ids) {
        if (guard && customerBatchSms())
            customerBatchSms()(guard, ids);
    };
}
} // namespace

void SetCustomerBatchSms(CustomerBatchSms send)
{
    customerBatchSms() = std::move(send);
}

void ConnectBaseDataCommands(MainMenuCommands &commands)
{
    QPointer<MainMenuCommands> menu(&commands);
    commands.setOpener(QStringLiteral("basedata.dictionary"), [](MainWindow &main) {
        DictionaryWindow window(&main);
        window.exec();
        return 0;
    });
    commands.setOpener(QStringLiteral("basedata.departments"), [](MainWindow &main) {
        DepartmentsWindow window(&main);
        window.exec();
        return 0;
    });
    commands.setOpener(QStringLiteral("basedata.customerCategories"), [](MainWindow &main) {
        CustomerCategoriesWindow window(&main);
        window.setWindowTitle(QStringLiteral("客户分类"));
        // Mode, table and key column must be set before exec, which returns when the window
        // closes.
        window.m_mode = CustomerCategoriesWindow::Mode::Manage;
        window.m_table = QStringLiteral("aa_companytype");
        window.m_keyColumn = QStringLiteral("companytypeid");
        window.exec();
        return 0;
    });
    commands.setOpener(QStringLiteral("basedata.customers"), [](MainWindow &main) {
        main.OpenChild(CustomerListWindow::Caption(), []() -> QWidget * {
            auto *window = new CustomerListWindow;
            window->sendBatchSms = batchSmsFor(window);
            return window;
        });
        return 0;
    });
    // A new window at every click, beside the main window rather than in it.
    commands.setOpener(QStringLiteral("billing.paymentReminders"), [menu](MainWindow &main) {
        // showMaximized returns at once, so the window lives on the heap with the main window as
        // parent.
        auto *window = new PaymentRemindersWindow(&main);
        window->startBill = [menu] {
            if (menu)
                menu->OpenBillEntryWith(MainMenuCommands::BillEntryStart::NewBillForCustomer);
        };
        window->sendBatchSms = batchSmsFor(window);
        window->showMaximized();
        return 0;
    });
    commands.setOpener(QStringLiteral("basedata.staff"), [](MainWindow &main) {
        main.OpenChild(StaffListWindow::Caption(), []() -> QWidget * { return new StaffListWindow; });
        return 0;
    });
}
