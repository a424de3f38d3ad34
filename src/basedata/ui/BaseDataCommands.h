#pragma once

class MainMenuCommands;

// Attaches the base-data windows (dictionary, customer categories,
// customers, departments, staff, payment reminders) to the main window's
// commands.
void ConnectBaseDataCommands(MainMenuCommands &commands);
