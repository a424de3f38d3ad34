#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;
class MainWindow;

namespace sys {
class ClockSetter;
}

// The main window's menu MainMenu1 and tool bar ToolBar1 with every command:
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
    // Attaches the window of a menu or tool-bar item, by the item's name
    // ("N19", "N20", "ToolButton14" ...).
    void setOpener(const QString &item, Opener open);
    bool hasOpener(const QString &item) const;

    // The item of that name, null when there is none.
    QAction *action(const QString &name) const;
    QMenu *menu(const QString &name) const;

    // Runs an item as a click would.
    void run(const QString &item);

    // The hand-over to bill entry: 0 copies the bill Session().CopySaleId,
    // 1 starts a bill for the customer Session().NewBillCustomerCode. Opens
    // the bill entry first when needed. What it runs on the bill entry is
    // attached by the bill entry's owner.
    void OpenBillEntryWith(int action);
    void setBillEntryHandOver(std::function<void(QWidget *billEntry, int action)> handOver);

    void RefreshServerData(int kind);
    void BackupData();
    bool SyncStandardTime();
    void RefreshReminderCount();

    // The texts of a refused command.
    static QString RightRefusal(const QString &module);
    static QString AdministratorRefusal();
    static QString NotAvailableText();

    // What the commands touch outside the program, replaceable for
    // scripted runs. Unset: ShowInfo, QDesktopServices, QProcess, the
    // system clock.
    std::function<void(const QString &)> info;
    std::function<bool(const QString &url)> openUrl;
    std::function<bool(const QString &program)> startProgram;
    sys::ClockSetter *clock = nullptr;

    struct Item;

private:
    void build();
    void buildToolBar();
    bool passes(const Item &item);
    void execute(const QString &name);
    void tell(const QString &text);
    bool open(const QString &url);
    void openFile(const QString &path);
    void openWebLink(const QString &settingKey);
    void startCalculator();
    int runOpener(const QString &name);

    MainWindow *m_main;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QHash<QString, Opener> m_openers;
    QHash<QString, const Item *> m_items;
    std::function<void(QWidget *, int)> m_handOver;
    std::unique_ptr<sys::ClockSetter> m_systemClock;
};
