#pragma once

#include <QtGlobal>
#include <functional>
#include <vector>

class MainMenuCommands;
class QWidget;

// Attaches the base-data windows (dictionary, customer categories,
// customers, departments, staff, payment reminders) to the main window's
// commands.
void ConnectBaseDataCommands(MainMenuCommands &commands);

// The batch reminder SMS of 客户目录 and 交费提醒 for the given customers
// (companyid, in list order); until it is set they say the function is not
// available.
using CustomerBatchSms = std::function<void(QWidget *owner, const std::vector<qint64> &companyIds)>;
void SetCustomerBatchSms(CustomerBatchSms send);
