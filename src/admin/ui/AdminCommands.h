#pragma once

class MainMenuCommands;

// Attaches the windows of settings, logs and SMS that exist to the main
// window's commands: 每日一贴, 升级日志, 系统日志, 系统设置, 短信参数设置, 发送短信 and
// 短信查询, and the bill query's two SMS items.
void ConnectAdminCommands(MainMenuCommands &commands);
