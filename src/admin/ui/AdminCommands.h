#pragma once

class MainMenuCommands;

// Attaches the windows of settings, logs and SMS that exist to the main
// window's commands: 每日一贴.
void ConnectAdminCommands(MainMenuCommands &commands);
