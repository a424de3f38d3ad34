#include "core/ui/MainMenuCommands.h"

#include "FakeSntpServer.h"
#include "LoginSession.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/BusyWindow.h"
#include "core/ui/MainWindow.h"
#include "platform/system/AppPaths.h"
#include "platform/system/Sntp.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// Takes the place of the system clock, so that a time sync can succeed without changing the time
// of the machine the tests run on.
class RecordingClock : public sys::ClockSetter
{
public:
    bool setClock(sys::WallClock::time_point time) override
    {
        set = time;
        ++calls;
        // Reports success, so the command goes on to its success message.
        return true;
    }
    sys::WallClock::time_point set{};
    int calls = 0;
};

class MainMenuTest : public LoginSession
{
protected:
    void SetUp() override
    {
        // The base class must come first: it creates the shared resources and fills in the server
        // address that the second ConnectServer below relies on.
        LoginSession::SetUp();
        client->login(1);
        // The proxy is dropped and the connection made again after the login, so the main window
        // is built on a fresh, working connection.
        Session().Proxy.reset();
        ASSERT_TRUE(ConnectServer(sharedResources().ShareConn).ok);
        main = std::make_unique<MainWindow>();
        session = new MainSessionCommands(main.get());
        session->prompts.info = [this](const QString &t) { infos << t; };
        commands = new MainMenuCommands(main.get());
        commands->prompts.info = [this](const QString &t) { infos << t; };
        // Returning true tells the command that the address was opened, so it has no failure to
        // report.
        commands->openUrl = [this](const QString &url) {
            urls << url;
            return true;
        };
        // The call is recorded before startResult is returned, so a start that fails still shows
        // up in programs and arguments.
        commands->startProgram = [this](const QString &program, const QStringList &args) {
            programs << program;
            arguments << args;
            return startResult;
        };
        // The commands keep a pointer to a member of this fixture, so they must not be used once
        // the fixture is gone.
        commands->clock = &clock;
    }

    void TearDown() override
    {
        main->UpgradeStarted = true;
        // The window goes before the base class destroys the shared resources and the connection,
        // and while the recording clock still exists.
        main.reset();
        LoginSession::TearDown();
    }

    // Records which windows were asked for, instead of opening them.
    void recordOpeners(const QStringList &items, int result = 0)
    {
        // The result is handed back to the command as if the window had returned it. For the
        // settings windows 0 leaves the account settings alone and 1 makes the main window reload
        // them. Calling this again for an item replaces its opener.
        for (const QString &item : items)
            commands->setOpener(item, [this, item, result](MainWindow &) {
                opened << item;
                // True if either timer is still running, so a false value proves that both were
                // stopped while the window was open.
                timersDuringOpen = main->m_heartbeatTimer->isActive() || main->m_idleLockTimer->isActive();
                return result;
            });
    }

    void setIni(const QString &key, const QVariant &value)
    {
        QSettings ini(client->configIni(), QSettings::IniFormat);
        // Written out when ini is destroyed at the end of the call, in time for the next command
        // to read it.
        ini.setValue(key, value);
    }

    // Gives nullptr for an unknown name, so tests assert the button before using it.
    QToolButton *button(const QString &name) const { return main->findChild<QToolButton *>(name); }

    // Separators become "-", so one list comparison checks texts, order and grouping together.
    QStringList captions(const QString &menu) const
    {
        QStringList out;
        for (QAction *a : commands->menu(menu)->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    std::unique_ptr<MainWindow> main;
    // session and commands are given the main window when they are made, and the fixture does not
    // delete them itself. Do not use them after main has been reset.
    MainSessionCommands *session = nullptr;
    MainMenuCommands *commands = nullptr;
    RecordingClock clock;
    QStringList opened;
    QStringList urls;
    QStringList programs;
    QList<QStringList> arguments;
    bool startResult = true;
    // Starts as true, so a test that expects stopped timers fails if its opener was never called.
    bool timersDuringOpen = true;
};

TEST_F(MainMenuTest, MenusToolBarAndShortcutsAreInPlace)
{
    QStringList menus;
    for (QAction *a : main->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"系统(&S)", "基础数据(&J)", "业务(&Y)", "工具(&G)", "帮助(&H)"}));
    EXPECT_EQ(captions("system"), (QStringList{"系统设置", "系统日志", "数据导入", "-", "服务器配置", "-",
                                               "更改登陆密码", "更换操作员", "更换帐套", "离开锁定", "-", "退出系统"}));
    EXPECT_EQ(captions("business"), (QStringList{"单据录入", "单据查询", "-", "单据汇总", "单据明细"}));
    EXPECT_EQ(captions("help"), (QStringList{"在线升级", "-", "帮助文件", "每日一贴", "常见问题", "-", "自述文件",
                                             "最新功能", "升级日志", "-", "官方网站", "在线反馈", "-", "关于..."}));
    // The session's own actions are placed, not copied.
    EXPECT_EQ(commands->action("system.lock"), main->m_lockAction);
    // Separators count as positions too: three entries, a separator, the server entry, another
    // separator and three more entries put the lock at index 9.
    EXPECT_EQ(commands->menu("system")->actions().at(9), main->m_lockAction);

    // F12 is the only shortcut.
    int shortcuts = 0;
    // findChildren searches the whole tree below the window, so actions in menus and on the tool
    // bar are counted as well.
    for (QAction *a : main->findChildren<QAction *>())
        shortcuts += a->shortcut().isEmpty() ? 0 : 1;
    EXPECT_EQ(shortcuts, 1);

    QStringList buttons;
    // Separators are sorted out first, because the tool bar makes a widget for them too and its
    // name is not what is compared here.
    for (QAction *a : main->toolBar()->actions())
        buttons << (a->isSeparator() ? QStringLiteral("-") : main->toolBar()->widgetForAction(a)->objectName());
    EXPECT_EQ(buttons, (QStringList{"-", "ToolButton2", "ToolButton3", "ToolButton1", "ToolButton11", "-", "ToolButton14",
                                    "-", "ToolButton13", "ToolButton10", "-", "ToolButton5", "-"}));
    auto *reminder = button(QStringLiteral("ToolButton14"));
    ASSERT_TRUE(reminder);
    // No count has been fetched from the server yet, so the button shows 0.
    EXPECT_EQ(reminder->text(), QStringLiteral("交费提醒(0)"));
    EXPECT_EQ(commands->menu("toolBarPopup")->actions().value(0)->text(), QStringLiteral("刷新"));
    EXPECT_TRUE(button(QStringLiteral("ToolButton13"))->toolTip().startsWith(QStringLiteral("自定义打印样式")));
}

// Who may run what: the refusal texts and the windows asked for.
TEST_F(MainMenuTest, RightsAndAdministratorChecksGuardTheCommands)
{
    // system.dataImport is left out on purpose: the end of this test needs a command without an
    // opener.
    const QStringList windows{"system.settings",     "system.log",
                              "basedata.dictionary", "basedata.customerCategories",
                              "basedata.customers",  "basedata.departments",
                              "basedata.staff",      "billing.entry",
                              "queries.billQuery",   "queries.billSummary",
                              "queries.billDetail",  "tools.printStyles",
                              "sms.settings",        "sms.send",
                              "sms.query",           "help.tipOfTheDay",
                              "help.releaseNotes",   "billing.paymentReminders"};
    recordOpeners(windows);
    const QString admin = MainMenuCommands::AdministratorRefusal();
    // Rights are codes joined by commas. 系统管理员 opens the bill query without any code, while 收款人
    // with two codes is still refused the system settings, because that command asks for the role
    // and not for a right. The customers row shows that holding some code is not enough: 01003020
    // does not open the customer list. Bill entry, the tip of the day and the payment reminders
    // open with no rights at all.
    const struct {
        const char *item;
        const char *role;
        const char *rights;
        QString refusal;   // empty: the window opens
    } cases[] = {
        {"queries.billQuery", "收款人", "", MainMenuCommands::RightRefusal(QStringLiteral("单据查询"))},
        {"queries.billQuery", "收款人", "0100701,0100702", {}},
        {"queries.billQuery", "系统管理员", "", {}},
        {"basedata.dictionary", "收款人", "0100102", {}},
        {"basedata.customers", "收款人", "01003020", MainMenuCommands::RightRefusal(QStringLiteral("客户目录"))},
        {"basedata.staff", "会计", "", MainMenuCommands::RightRefusal(QStringLiteral("员工目录"))},
        {"sms.send", "收款人", "0101002", {}},
        {"sms.query", "收款人", "", MainMenuCommands::RightRefusal(QStringLiteral("短信查询"))},
        {"system.settings", "收款人", "0100102,0100702", admin},
        {"system.settings", "系统管理员", "", {}},
        {"system.log", "会计", "", admin},
        {"tools.printStyles", "收款人", "", admin},
        {"sms.settings", "管理员", "", {}},
        {"billing.entry", "收款人", "", {}},
        {"help.tipOfTheDay", "收款人", "", {}},
        {"billing.paymentReminders", "收款人", "", {}},
    };
    for (const auto &c : cases) {
        // Role and rights change under the same commands object, so the check has to look at the
        // session on every run and not remember an earlier answer.
        Session().OperatorRole = QString::fromUtf8(c.role);
        Session().OperatorRights = QString::fromUtf8(c.rights);
        infos.clear();
        opened.clear();
        commands->run(QLatin1String(c.item));
        // Both outcomes are checked from both sides: either just this window is asked for and
        // nothing is said, or nothing opens and the refusal is the only message.
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(opened, QStringList{QLatin1String(c.item)}) << c.item << " " << c.role;
            EXPECT_TRUE(infos.isEmpty()) << c.item << " " << infos.join('|').toStdString();
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.item << " " << c.role;
            EXPECT_EQ(infos, QStringList{c.refusal}) << c.item << " " << c.role;
        }
    }
    // The table compares with the same function that builds the refusal, so a wrong text would
    // pass there. Here it is spelled out in full once.
    EXPECT_EQ(MainMenuCommands::RightRefusal(QStringLiteral("单据查询")),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据查询中添加【浏览】权限！"));

    // A window that is not attached says so instead of doing nothing.
    Session().OperatorRole = QStringLiteral("系统管理员");
    // The administrator role was set just before, so the message can only come from the missing
    // opener and not from a refused right.
    infos.clear();
    commands->run(QStringLiteral("system.dataImport"));
    EXPECT_EQ(infos, QStringList{MainMenuCommands::NotAvailableText()});
}

TEST_F(MainMenuTest, DataImportStopsBothTimersAndStartsThemAgain)
{
    recordOpeners({"system.dataImport"});
    // The timers must be running first, or finding them stopped during the import would prove
    // nothing.
    main->startTimers();
    commands->run(QStringLiteral("system.dataImport"));
    EXPECT_EQ(opened, QStringList{"system.dataImport"});
    EXPECT_FALSE(timersDuringOpen);
    // The opener returned 0 here, so the timers come back whatever the import window did.
    EXPECT_TRUE(main->m_heartbeatTimer->isActive());
    EXPECT_TRUE(main->m_idleLockTimer->isActive());
}

TEST_F(MainMenuTest, SavedSettingsReloadTheAccountSettings)
{
    recordOpeners({"system.settings"}, 0);
    // A title the program would not set by itself: if it is still there, no reload took place; if
    // it is gone, the reload wrote a new one.
    main->setWindowTitle(QStringLiteral("untouched"));
    commands->run(QStringLiteral("system.settings"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("untouched"));
    // The second half uses another settings window, with result 1, to show that both kinds lead to
    // the same reload.
    recordOpeners({"sms.settings"}, 1);
    commands->run(QStringLiteral("sms.settings"));
    EXPECT_NE(main->windowTitle(), QStringLiteral("untouched"));
    EXPECT_EQ(main->statusPanel(4)->text(), Session().OperatorName + "(" + Session().OperatorRole + ")");
}

TEST_F(MainMenuTest, RefreshBackupAndReminderCountTalkToTheServer)
{
    // The window is not passed to the commands. After three refreshes it must be hidden and hold
    // its default text again, with nothing left over from the work in between.
    BusyWindow hint;
    commands->RefreshServerData(MainMenuCommands::ServerRefresh::Views);
    commands->RefreshServerData(MainMenuCommands::ServerRefresh::Keys);
    commands->RefreshServerData(MainMenuCommands::ServerRefresh::Pinyin);
    EXPECT_EQ(infos, (QStringList{"刷新成功！", "刷新成功！", "刷新成功！"}));
    EXPECT_FALSE(hint.isVisible());
    EXPECT_EQ(hint.m_textLabel->text(), BusyWindow::defaultText());

    infos.clear();
    commands->run(QStringLiteral("tools.backup"));
    // An ASSERT, because the checks that follow read infos[0] and must not run on an empty list.
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].startsWith(QStringLiteral("备份成功！已备份到服务器电脑上："))) << infos[0].toStdString();
    EXPECT_TRUE(infos[0].contains(QStringLiteral("account_"))) << infos[0].toStdString();

    // The counter takes the server's count; a failed refresh keeps it.
    commands->run(QStringLiteral("billing.refreshReminderCount"));
    auto *reminder = button(QStringLiteral("ToolButton14"));
    // The number depends on the server's data, so the text is kept as it is and compared with
    // itself after the failed refresh.
    const QString counted = reminder->text();
    EXPECT_TRUE(counted.startsWith(QStringLiteral("交费提醒("))) << counted.toStdString();
    // Without the proxy the calls below cannot reach the server. The counter keeps its old text,
    // and the view refresh and the backup each report their own failure.
    Session().Proxy.reset();
    commands->RefreshReminderCount();
    EXPECT_EQ(reminder->text(), counted);

    infos.clear();
    commands->RefreshServerData(MainMenuCommands::ServerRefresh::Views);
    commands->BackupData();
    EXPECT_EQ(infos, (QStringList{"刷新失败！", "备份失败！"}));
}

TEST_F(MainMenuTest, StandardTimeComesFromTheConfiguredServer)
{
    {
        // The server lives only in this block, so the sync has to finish inside it. Its port is
        // known once it runs and is therefore written to the settings afterwards.
        FakeSntpServer server(1797465600);
        setIni(QStringLiteral("Net/TimeServer"), QStringLiteral("127.0.0.1"));
        setIni(QStringLiteral("Net/TimePort"), server.port());
        EXPECT_TRUE(commands->SyncStandardTime());
    }
    // One call means the fetched time was handed on exactly once, to the recorder and not to the
    // machine's clock.
    EXPECT_EQ(clock.calls, 1);
    EXPECT_EQ(infos, QStringList{"同步成功！"});
    EXPECT_EQ(commands->action("tools.syncTime")->toolTip(), QStringLiteral("此功能需连接上互联网"));
}

TEST_F(MainMenuTest, FilesLinksAndProgramsOpenOnlyWhatTheyShould)
{
    // Help and readme live in the installation folder; a missing one is told.
    qputenv("LANLI_INSTALL_DIR", client->home.path().toLocal8Bit());
    // The test's own folder now counts as the installation folder and holds no help file yet, so
    // the command names the missing file and opens nothing.
    commands->run(QStringLiteral("help.helpFile"));
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].startsWith(QStringLiteral("文件不存在："))) << infos[0].toStdString();
    // An empty file is enough, since the command only has to find it and pass on its address.
    QFile readme(client->path(QStringLiteral("自述文件.txt")));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.close();
    commands->run(QStringLiteral("help.readme"));
    // The variable belongs to the whole process. Left set, it would make later tests look for the
    // installed help in this test's folder.
    qunsetenv("LANLI_INSTALL_DIR");
    ASSERT_EQ(urls.size(), 1);
    EXPECT_TRUE(urls[0].startsWith(QStringLiteral("file://"))) << urls[0].toStdString();
    // The address may carry the Chinese name as it is or percent-encoded; %E8%87%AA is the UTF-8
    // form of its first character, 自.
    EXPECT_TRUE(urls[0].endsWith(QStringLiteral("自述文件.txt")) || urls[0].contains(QStringLiteral("%E8%87%AA")));

    // Web links: only web addresses from the settings.
    urls.clear();
    infos.clear();
    setIni(QStringLiteral("Net/WebSite"), QStringLiteral("https://www.example.com/"));
    // A local file is set as the feedback page to show that it is turned down. The FAQ page is not
    // set here at all, so two of the three commands end in a message and only the website is
    // opened.
    setIni(QStringLiteral("Net/FeedbackPage"), QStringLiteral("file:///bin/sh"));
    commands->run(QStringLiteral("help.website"));
    commands->run(QStringLiteral("help.feedback"));
    commands->run(QStringLiteral("help.faq"));
    EXPECT_EQ(urls, QStringList{"https://www.example.com/"});
    EXPECT_EQ(infos.size(), 2);

    // The calculator is the configured program, started without a shell.
    setIni(QStringLiteral("Tools/Calculator"), QStringLiteral("/usr/bin/galculator"));
    commands->run(QStringLiteral("tools.calculator"));
    EXPECT_EQ(programs, QStringList{"/usr/bin/galculator"});
    // One start with an empty argument list: the configured path goes over whole as the program.
    EXPECT_EQ(arguments, QList<QStringList>{{}});
}

// A folder of stand-in programs that is the whole PATH while it lives.
class StandInPath
{
public:
    // An unset variable and an empty one both read as an empty byte array, so whether PATH was set
    // is kept separately for the destructor.
    StandInPath() : m_saved(qgetenv("PATH")), m_wasSet(qEnvironmentVariableIsSet("PATH"))
    {
        // PATH is replaced and not extended, so a viewer installed on the machine cannot change
        // the outcome of a case.
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    }
    ~StandInPath()
    {
        // Runs before the members are destroyed, so PATH no longer points to the folder when m_dir
        // removes it.
        if (m_wasSet)
            qputenv("PATH", m_saved);
        else
            qunsetenv("PATH");
    }
    // A shell script called name that runs body; its full path.
    QString add(const QString &name, const QByteArray &body)
    {
        const QString path = m_dir.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        // Without the execute permission the script would neither be found as a program nor start.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Only builds the path; the file need not exist yet.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_wasSet;
};

// Opens a menu of the menu bar and clicks one of its items, as an operator does.
void ClickMenuItem(MainWindow &main, QMenu *menu, QAction *item)
{
    QMenuBar *bar = main.menuBar();
    // A menu title has no widget of its own to click, so the click goes to the middle of its area
    // on the bar.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    // The position of an item is asked for only once the menu is showing. A failed ASSERT leaves
    // this function but not the test that called it, whose own checks then fail on what did not
    // happen.
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000)) << "the menu did not open";
    const QRect at = menu->actionGeometry(item);
    ASSERT_FALSE(at.isEmpty());
    QTest::mouseClick(menu, Qt::LeftButton, {}, at.center());
}

TEST_F(MainMenuTest, TheHelpOpensInAViewerThatShowsItOrSaysWhatToInstall)
{
    const QString help = QDir(sys::InstallDir()).filePath(QStringLiteral("帮助.CHM"));
    // Stops here if the help file is not there, because every case below would otherwise fail for
    // that reason alone.
    ASSERT_TRUE(QFileInfo(help).isFile()) << "the build compiles the help into the installation folder";
    main->show();
    // Mouse events need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    const auto clickHelpFile = [this] {
        ClickMenuItem(*main, commands->menu(QStringLiteral("help")), commands->action(QStringLiteral("help.helpFile")));
    };
    // The start of the xdg-mime script. It answers only when its first two arguments are "query
    // default", so with "xchm.desktop" added it prints that name for such a query and nothing for
    // any other call.
    const QByteArray desktopNames = "[ \"$1 $2\" = \"query default\" ] && echo ";
    struct Case {
        const char *what;
        bool viewer;            // kchmviewer on PATH
        const char *desktop;    // what xdg-mime names, nullptr for no xdg-mime
        bool starts;            // whether the start succeeds
        const char *expected;   // "program", "desktop", "none" or "failed"
    };
    // Together the rows fix the order: kchmviewer if it is on PATH, else the program the desktop
    // names, else the advice to install one. xchm as the desktop's choice counts as no viewer. If
    // kchmviewer is found but does not start, the failure is told and the desktop's choice is not
    // tried.
    const Case cases[] = {
        {"nothing on PATH", false, nullptr, true, "none"},
        {"the desktop knows only xchm", false, "xchm.desktop", true, "none"},
        {"the desktop names nothing", false, "", true, "none"},
        {"another viewer is the desktop's", false, "okular_chm.desktop", true, "desktop"},
        {"kchmviewer comes before the desktop's", true, "okular_chm.desktop", true, "program"},
        {"kchmviewer does not start", true, nullptr, false, "failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and undone at the end of it, so scripts of one case are not
        // found in the next.
        StandInPath path;
        QString viewer;
        if (c.viewer)
            viewer = path.add(QStringLiteral("kchmviewer"), "exit 0");
        // Tests for nullptr only: an empty name still creates xdg-mime, which then answers with an
        // empty line.
        if (c.desktop) {
            // xchm is put on PATH in every case with a desktop answer, so the row that refuses it
            // does so although the program could be found.
            path.add(QStringLiteral("xchm"), "exit 0");
            path.add(QStringLiteral("xdg-mime"), desktopNames + c.desktop);
        }
        startResult = c.starts;
        infos.clear();
        urls.clear();
        programs.clear();
        arguments.clear();
        clickHelpFile();
        const QString expected = QLatin1String(c.expected);
        // A failed start looks the same up to here, because the hook records the call before it
        // returns false.
        if (expected == QLatin1String("program") || expected == QLatin1String("failed")) {
            EXPECT_EQ(programs, QStringList{viewer});
            // One start with one argument, the full path of the help file.
            EXPECT_EQ(arguments, QList<QStringList>{{help}});
            EXPECT_TRUE(urls.isEmpty());
        } else {
            EXPECT_TRUE(programs.isEmpty()) << programs.join(QLatin1Char('|')).toStdString();
        }
        if (expected == QLatin1String("desktop"))
            EXPECT_EQ(urls, QStringList{QUrl::fromLocalFile(help).toString()});
        else
            EXPECT_TRUE(urls.isEmpty()) << urls.join(QLatin1Char('|')).toStdString();
        if (expected == QLatin1String("none")) {
            EXPECT_EQ(infos, QStringList{MainMenuCommands::NoHelpViewerText()});
            EXPECT_TRUE(infos.value(0).contains(QLatin1String("apt-get install kchmviewer")));
        } else if (expected == QLatin1String("failed")) {
            EXPECT_EQ(infos, QStringList{QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(help)});
        } else {
            EXPECT_TRUE(infos.isEmpty()) << infos.join(QLatin1Char('|')).toStdString();
        }
    }

    // The viewer really starts, with the help as its one argument and no shell between.
    StandInPath path;
    const QString seen = path.filePath(QStringLiteral("arguments"));
    const QByteArray to = QFile::encodeName(seen);
    // Written aside and moved in place, so the file appears whole.
    path.add(QStringLiteral("kchmviewer"),
             "printf '%s\\n' \"$#\" \"$@\" > '" + to + ".part' && /bin/mv '" + to + ".part' '" + to + "'");
    // Takes the recorder away, so this time the command starts the program itself.
    commands->startProgram = nullptr;
    infos.clear();
    clickHelpFile();
    EXPECT_TRUE(infos.isEmpty()) << infos.join(QLatin1Char('|')).toStdString();
    // The viewer runs as a process of its own, so its file may appear well after the click has
    // returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(seen); }, 30000)) << "the viewer was not started";
    QFile args(seen);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The leading 1 proves that the path arrived as a single argument; a path split on the way
    // would raise the count and add lines.
    EXPECT_EQ(QString::fromUtf8(args.readAll()), QStringLiteral("1\n") + help + QLatin1Char('\n'));
}

TEST_F(MainMenuTest, BillEntryOpensThroughItsOpenerAndTheHandOverReachesIt)
{
    using Start = MainMenuCommands::BillEntryStart;
    int made = 0;
    QList<Start> handed;
    // The lambdas hold local variables of this test by reference, so the opener may run only while
    // the test body is active.
    commands->setOpener(QStringLiteral("billing.entry"), [&](MainWindow &m) {
        m.OpenChild(BillEntryCaption(), [&]() -> QWidget * {
            ++made;
            auto *w = new QWidget;
            w->setWindowTitle(BillEntryCaption());
            // Registers the new window with the main window; the hand-over below is expected to
            // receive exactly this one.
            m.billEntryChild = w;
            return w;
        });
        return 0;
    });
    commands->setBillEntryHandOver([&](QWidget *entry, Start start) {
        EXPECT_EQ(entry, main->billEntryChild.data());
        handed << start;
    });
    main->show();
    commands->OpenBillEntryWith(Start::NewBillForCustomer);
    commands->OpenBillEntryWith(Start::CopyBill);
    // Two requests but one window: the second finds the entry already open, and its start value
    // still reaches the hand-over.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(handed, (QList<Start>{Start::NewBillForCustomer, Start::CopyBill}));
    // The first show of the main window opens it through the same command.
    ASSERT_TRUE(session->openBillEntry);
}

} // namespace

namespace {

TEST_F(MainMenuTest, TheFirstShowOpensTheTipOfTheDayUnlessSwitchedOff)
{
    // Both windows are recorded in one list, so their order can be checked as well.
    recordOpeners({"help.tipOfTheDay", "billing.entry"});
    setIni(QStringLiteral("Cfg/KnowsFlag"), 0);
    // Calls the steps of the first show directly, which lets one window go through them twice with
    // different settings.
    session->runFirstShowSteps();
    EXPECT_EQ(opened, QStringList{"billing.entry"});
    opened.clear();
    setIni(QStringLiteral("Cfg/KnowsFlag"), 1);
    session->runFirstShowSteps();
    // With the flag at 1 the tip comes before the bill entry; with 0 only the tip falls away.
    EXPECT_EQ(opened, (QStringList{"help.tipOfTheDay", "billing.entry"}));
}

} // namespace
