#pragma once

// Scripted runs (tests, headless demos) cannot click. When the environment
// variable LANLI_AUTOCLOSE_DIALOGS is 1, every dialog is closed as soon as
// it shows, as if the user had cancelled it; a message box first writes its
// title and text to stderr, so the outcome can be read from there and from
// the exit code.
bool DialogAutoCloseEnabled();

// Installs the closing filter on the application when the variable asks for
// it; does nothing otherwise. Call once, after the application object exists.
void InstallDialogAutoClose();
