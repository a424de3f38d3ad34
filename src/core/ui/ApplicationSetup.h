#pragma once

class QApplication;

// What every window of the program shares, set once before the first one:
// the program's name without a display name, so each window title is its
// caption and nothing more; Enter on a focused button presses it; the wheel
// changes only a focused drop-down; the locale zh_CN for every date, number
// and calendar whatever the desktop's locale is; and Qt's
// own texts (the standard buttons, the file, print and colour dialogs, the
// text-edit menus) in Chinese from the translations Debian installs with Qt.
// false when those were not found: the program then runs with Qt's English
// texts.
bool SetUpApplication(QApplication &app);

// Enter on a focused push button presses it, as Space does; dialogs walked
// with Enter end on their save button. Part of SetUpApplication, and on its
// own for tests of such dialogs.
void PressFocusedButtonOnEnter(QApplication &app);

// A drop-down in a grid or form changes with the wheel only while it has the
// focus; over an unfocused one the wheel scrolls the grid or form. Part of
// SetUpApplication, and on its own for tests.
void ChangeDropDownsOnlyWhenFocused(QApplication &app);

// zh_CN as the default locale (calendars, month and day names, numbers) and
// the file dialogs' dates in the program's format. Part of SetUpApplication.
void UseProgramLocale(QApplication &app);
