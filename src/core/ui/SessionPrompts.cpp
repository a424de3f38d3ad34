/*
 * Chooses between callback and standard box at each call, so a hook set later still takes effect.
 */
#include "SessionPrompts.h"

#include "MessageBoxes.h"
#include "platform/rpc/RpcError.h"

void SessionPrompts::showInfo(const QString &text) const
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

// Goes through showInfo, so a recorder in info receives errors too.
void SessionPrompts::showError(const rpc::RpcError &error) const { showInfo(error.message()); }

bool SessionPrompts::ask(const QString &question) const
{
    return confirm ? confirm(question) : ConfirmBox(question);
}
