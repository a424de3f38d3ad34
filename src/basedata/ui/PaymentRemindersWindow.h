#pragma once

#include "core/ui/SessionPrompts.h"

#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QPushButton;
class ServerListView;

// 交费提醒: the customers whose next payment is due within the account
// set's look-ahead days or already past, earliest first. A window of its
// own (not a child of the main window), a new one for every opening;
// closing frees it.
class PaymentRemindersWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PaymentRemindersWindow(QWidget *parent = nullptr);
    ~PaymentRemindersWindow() override;

    ServerListView *m_list = nullptr;
    QPushButton *m_startBillButton = nullptr;  // 转入开单
    QPushButton *m_smsButton = nullptr;        // 交费提醒短信
    QPushButton *m_closeButton = nullptr;      // 退出

    // What the window hands over; the main window sets them. startBill
    // starts a bill for Session().NewBillCustomerCode; sendBatchSms gets
    // the customers' companyid in list order.
    std::function<void()> startBill;
    std::function<void(const std::vector<qint64> &companyIds)> sendBatchSms;
    SessionPrompts prompts;   // the information box and the Yes/No question

    // The due customers with the look-ahead days in force now.
    bool loadReminders();
    // 转入开单: a bill for the selected customer, then the window closes.
    void startBillForSelected();
    void sendReminderSms();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The reads the window makes when it first opens.
    void loadOnFirstShow();
    void tell(const QString &text);
};
