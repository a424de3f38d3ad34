#pragma once

class MainMenuCommands;

// Attaches the Excel import wizards: 数据导入 (customers) to the main
// window's menu and 导入收据 (bills) to bill entry's 批量导入收据.
void ConnectImportCommands(MainMenuCommands &commands);
