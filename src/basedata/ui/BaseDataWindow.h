#pragma once

#include "core/ui/SessionPrompts.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QHBoxLayout;
class QMenu;
class QPushButton;
class ServerListView;
struct WriteOutcome;

// What the base-data management windows share: flat command buttons along
// the top with 退出 set apart at the right, the right checks that refuse
// with the module's own text, the context menu headed by 刷新 (F5) and
// 全部删除, and the boxes tests replace.
class BaseDataWindow : public QDialog
{
    Q_OBJECT

public:
    BaseDataWindow(const QString &objectName, const QString &module, QWidget *parent = nullptr);

    QPushButton *m_closeButton = nullptr;  // 退出
    QMenu *m_listMenu = nullptr;
    QAction *m_refreshAction = nullptr;    // 刷新
    QAction *m_deleteAllAction = nullptr;  // 全部删除

    // The boxes; tests replace them.
    SessionPrompts prompts;

protected:
    QPushButton *commandButton(const QString &text, const QString &name);
    // The commands in a row, then 退出 (which closes the window) at the end.
    QHBoxLayout *commandBar(const QList<QPushButton *> &commands);
    // 刷新 and 全部删除, then a separator and the window's own entries.
    void buildMenu(const QList<QAction *> &more);
    // A list's rows: right click opens the menu, a double click edits.
    void attachList(ServerListView *list, const std::function<void()> &edit);
    // Whether the operator holds the right; otherwise says which action of
    // this module is refused.
    bool allowed(const QString &right, const QString &action);
    // Whether the server did the delete; otherwise tells why not.
    bool deleted(const WriteOutcome &out);

private:
    QString m_module;
};
