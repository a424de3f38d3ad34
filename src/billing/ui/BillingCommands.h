#pragma once

class MainMenuCommands;

// Attaches the bill windows to the main window's commands: 单据录入 (the
// one bill-entry child, kept in the main window), 打印配置, the bill entry's
// link to 录入费用配置, and the hand-over of OpenBillEntryWith.
void ConnectBillingCommands(MainMenuCommands &commands);

#include <functional>

class QWidget;

// The bill import wizard behind bill entry's 批量导入收据, attached by the
// import's owner; the button stays disabled without it. Takes effect for
// bill entry windows made afterwards.
void SetBillImportOpener(std::function<void(QWidget *owner)> open);
