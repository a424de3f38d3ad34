#include "SessionPrompts.h"

#include "MessageBoxes.h"

void SessionPrompts::showInfo(const QString &text) const
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

bool SessionPrompts::ask(const QString &question) const
{
    return confirm ? confirm(question) : ConfirmBox(question);
}
