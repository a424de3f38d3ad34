#pragma once

#include <functional>

// The one way the session windows end the program (an exit chosen in the
// login or reconnection dialog, a failed reconnection). It marks the program
// as quitting and leaves every running event loop, the nested ones of modal
// dialogs included; code after a dialog's exec() checks ProgramQuitting()
// and goes no further.
void QuitProgram(int exitCode = 0);
bool ProgramQuitting();

// Tests put a recorder in place of leaving the event loops; {} restores
// the default. Also clears the quitting mark.
void SetQuitHandler(std::function<void(int exitCode)> handler);
