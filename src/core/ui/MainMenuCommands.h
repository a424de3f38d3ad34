#pragma once

#include "SessionPrompts.h"
#include "platform/system/ClientSettings.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;
class MainWindow;

namespace sys {
class ClockSetter;
}

// The main window's menu bar and tool bar with every command:
// its check (a right code or administrators only), how it opens its window,
// and the commands the main window carries out itself (server refreshes,
// backup, clock synchronisation, the payment-reminder counter, help and
// web links). Windows that live in other subsystems are attached with
// setOpener(); until then their command says that it is not available.
// Lives as the main window's child; needs MainSessionCommands to exist
// first, whose four session actions the 系统 menu places.
class MainMenuCommands : public QObject
{
    Q_OBJECT

public:
    explicit MainMenuCommands(MainWindow *main);
    ~MainMenuCommands() override;

    static MainMenuCommands *of(const MainWindow *main);

    // Opens a command's window, once its check passed. The result is what
    // the window reports back: SettingsSaved for 系统设置 and 短信参数设置
    // (1 reloads the account settings), 0 for every other one.
    using Opener = std::function<int(MainWindow &)>;
    // Attaches the window of a command, by the command's dotted id
    // ("billing.entry", "queries.billQuery", "billing.paymentReminders" ...).
    void setOpener(const QString &command, Opener open);
    bool hasOpener(const QString &command) const;

    // The action of a command, null when there is none.
    QAction *action(const QString &command) const;
    // A menu by its id: "system", "basedata", "business", "tools", "help",
    // and the tool bar's right-click menu "toolBarPopup".
    QMenu *menu(const QString &id) const;

    // Runs a command as a click would.
    void run(const QString &command);

    // What the bill entry does when another window hands over to it.
    enum class BillEntryStart {
        CopyBill,             // copies the bill Session().CopySaleId
        NewBillForCustomer,   // starts a bill for Session().NewBillCustomerCode
    };
    // Opens the bill entry first when needed. What it runs on the bill
    // entry is attached by the bill entry's owner.
    void OpenBillEntryWith(BillEntryStart start);
    void setBillEntryHandOver(std::function<void(QWidget *billEntry, BillEntryStart start)> handOver);

    // What 刷新视图, 刷新主键值 and 刷新首拼码 ask the server to rebuild.
    enum class ServerRefresh { Views, Keys, Pinyin };
    void RefreshServerData(ServerRefresh what);
    void BackupData();
    bool SyncStandardTime();
    void RefreshReminderCount();

    // The texts of a refused command.
    static QString RightRefusal(const QString &module);
    static QString AdministratorRefusal();
    static QString NotAvailableText();
    // What 帮助文件 says when nothing on this machine can show the help.
    static QString NoHelpViewerText();

    // The object name of the payment-reminder button and of its action,
    // by which the account settings find them to show the counter.
    static QString ReminderButtonName();

    // What the commands touch outside the program, replaceable for
    // scripted runs. Unset: ShowInfo, QDesktopServices, QProcess (started
    // detached, without a shell), the system clock.
    SessionPrompts prompts;
    std::function<bool(const QString &url)> openUrl;
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;
    sys::ClockSetter *clock = nullptr;

    struct Item;

private:
    void build();
    void buildToolBar();
    bool passes(const Item &item);
    void execute(const QString &command);
    bool open(const QString &url);
    void openFile(const QString &path);
    void openHelp(const QString &path);
    bool start(const QString &program, const QStringList &arguments);
    void openWebLink(sys::ClientSettings::WebPage page);
    void startCalculator();
    int runOpener(const QString &command);

    MainWindow *m_main;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QHash<QString, Opener> m_openers;
    QHash<QString, const Item *> m_items;
    std::function<void(QWidget *, BillEntryStart)> m_handOver;
    std::unique_ptr<sys::ClockSetter> m_systemClock;
};
