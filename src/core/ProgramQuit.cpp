/*
 * Ends the program through a replaceable handler, or through QCoreApplication::exit when none is
 * set, and keeps the flag that tells callers so.
 */
#include "ProgramQuit.h"

#include <QCoreApplication>

namespace {

bool g_quitting = false;
std::function<void(int)> g_handler;

} // namespace

void QuitProgram(int exitCode)
{
    // Set before the handler or exit runs, so code they reach already sees it.
    g_quitting = true;
    if (g_handler)
        g_handler(exitCode);
    else
        QCoreApplication::exit(exitCode);
}

bool ProgramQuitting()
{
    return g_quitting;
}

void SetQuitHandler(std::function<void(int)> handler)
{
    g_handler = std::move(handler);
    g_quitting = false;
}
