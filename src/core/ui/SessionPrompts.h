#pragma once

#include <QString>
#include <functional>

namespace rpc {
class RpcError;
}

// The information box and the Yes/No question of the session windows.
// Scripted runs and tests put recorders in their place; unset, they are
// ShowInfo and ConfirmBox.
struct SessionPrompts {
    std::function<void(const QString &)> info;
    std::function<bool(const QString &)> confirm;

    void showInfo(const QString &text) const;
    bool ask(const QString &question) const;
    // A failed server call, as the window shows it: the error's own text.
    void showError(const rpc::RpcError &error) const;
};
