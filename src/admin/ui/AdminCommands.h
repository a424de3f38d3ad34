#pragma once

class MainMenuCommands;

// Attaches the windows of settings, logs and SMS that exist to the main
// window's commands: 每日一贴, 升级日志, 系统日志, 系统设置 and 短信参数设置.
void ConnectAdminCommands(MainMenuCommands &commands);
