#pragma once

class QApplication;

// What every window of the program shares, set once before the first one:
// the program's name without a display name, so each window title is its
// caption and nothing more; Enter on a focused button presses it; and Qt's
// own texts (the standard buttons, the file, print and colour dialogs, the
// text-edit menus) in Chinese from the translations Debian installs with Qt.
// false when those were not found: the program then runs with Qt's English
// texts.
bool SetUpApplication(QApplication &app);

// Enter on a focused push button presses it, as Space does; dialogs walked
// with Enter end on their save button. Part of SetUpApplication, and on its
// own for tests of such dialogs.
void PressFocusedButtonOnEnter(QApplication &app);
