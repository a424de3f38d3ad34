#pragma once

class MainMenuCommands;

// Attaches the bill query and report windows to the main window's commands.
void ConnectQueryCommands(MainMenuCommands &commands);
