/*
 * Builds the main window's menus and tool bar from one command table and runs commands by their
 * dotted id. run() looks the id up, passes() checks the right and tells a refusal, and execute()
 * handles the command here or gives it to the opener registered for it. The four session commands
 * differ: their actions belong to the main window, and a menu click on them does not pass through
 * run(). The menus must be built before the tool bar, which takes actions from m_actions.
 * Replaceable hooks stand in front of the desktop, program starts and the clock.
 */
#include "MainMenuCommands.h"

#include "MainSessionCommands.h"
#include "ManualUpgrade.h"
#include "GridColumnsDialog.h"
#include "PersonalSettingsDialog.h"
#include "BusyWindow.h"
#include "ChangePasswordDialog.h"
#include "MainWindow.h"
#include "AboutDialog.h"
#include "core/ErrorLog.h"
#include "core/GridColumns.h"
#include "core/Rights.h"
#include "core/ReplyText.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "core/WholeNumber.h"
#include "platform/system/AppPaths.h"
#include "platform/system/HelpViewer.h"
#include "platform/system/Sntp.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

// One row of the command table. The ids are read as Latin-1 and must stay plain ASCII, while the
// captions are read as UTF-8. module is looked at only when check is Right, so the other rows
// leave it at its default.
struct MainMenuCommands::Item {
    enum class Check { None, Right, Administrator };
    const char *menu;   // the menu's id, "" for tool-bar only
    const char *id;     // the command's dotted id, "-" for a separator
    const char *caption;
    Check check;
    RightModule module;   // for Check::Right: its 浏览 right, and its word in the refusal text
};

namespace {

// Used when the settings name no port; 123 is the standard NTP port.
constexpr int kSntpPort = 123;
constexpr int kSntpTimeoutMs = 10000;

const QString kPrintStyleHint = QStringLiteral(
    "自定义打印样式，若我们提供的打印样式不符合您的需求，可联系我们免费为您修改定制打印样式。");

struct MenuSpec {
    const char *id;
    const char *caption;
};

// These ids are the keys of m_menus, and the menu column of kItems refers to them. A row naming an
// id that is not listed here gets an action but no place in the menu bar.
const MenuSpec kMenus[] = {
    {"system", "系统(&S)"}, {"basedata", "基础数据(&J)"}, {"business", "业务(&Y)"},
    {"tools", "工具(&G)"},  {"help", "帮助(&H)"},
};

} // namespace

namespace {
using C = MainMenuCommands::Item::Check;
}

// The whole menu, in order; a "-" id is a separator.
static const MainMenuCommands::Item kItems[] = {
    {"system", "system.settings", "系统设置", C::Administrator, {}},
    {"system", "system.log", "系统日志", C::Administrator, {}},
    {"system", "system.dataImport", "数据导入", C::Administrator, {}},
    {"system", "-", "", C::None, {}},
    {"system", "system.serverConfig", "服务器配置", C::None, {}},
    {"system", "-", "", C::None, {}},
    {"system", "system.changePassword", "更改登陆密码", C::None, {}},
    {"system", "system.changeOperator", "更换操作员", C::None, {}},
    {"system", "system.changeAccountSet", "更换帐套", C::None, {}},
    {"system", "system.lock", "离开锁定", C::None, {}},
    {"system", "-", "", C::None, {}},
    {"system", "system.exit", "退出系统", C::None, {}},
    {"basedata", "basedata.dictionary", "系统字典", C::Right, RightModule::Dictionary},
    {"basedata", "-", "", C::None, {}},
    {"basedata", "basedata.customerCategories", "客户分类", C::Right, RightModule::CustomerCategories},
    {"basedata", "basedata.customers", "客户目录", C::Right, RightModule::Customers},
    {"basedata", "-", "", C::None, {}},
    {"basedata", "basedata.departments", "部门目录", C::Right, RightModule::Departments},
    {"basedata", "basedata.staff", "员工目录", C::Right, RightModule::Staff},
    {"business", "billing.entry", "单据录入", C::None, {}},
    {"business", "queries.billQuery", "单据查询", C::Right, RightModule::BillQuery},
    {"business", "-", "", C::None, {}},
    {"business", "queries.billSummary", "单据汇总", C::Right, RightModule::BillSummary},
    {"business", "queries.billDetail", "单据明细", C::Right, RightModule::BillDetail},
    {"tools", "tools.personalSettings", "我的设置", C::None, {}},
    {"tools", "tools.printStyles", "打印配置", C::Administrator, {}},
    {"tools", "tools.entryColumns", "录入列配置", C::Administrator, {}},
    {"tools", "tools.entryFees", "录入费用配置", C::Administrator, {}},
    {"tools", "-", "", C::None, {}},
    {"tools", "sms.settings", "短信参数设置", C::Administrator, {}},
    {"tools", "sms.send", "发送短信", C::Right, RightModule::SmsSend},
    {"tools", "sms.query", "短信查询", C::Right, RightModule::SmsQuery},
    {"tools", "-", "", C::None, {}},
    {"tools", "tools.backup", "备份数据", C::None, {}},
    {"tools", "-", "", C::None, {}},
    {"tools", "tools.refreshViews", "刷新视图", C::None, {}},
    {"tools", "tools.refreshKeys", "刷新主键值", C::None, {}},
    {"tools", "tools.refreshPinyin", "刷新首拼码", C::None, {}},
    {"tools", "tools.syncTime", "同步标准时间", C::None, {}},
    {"tools", "-", "", C::None, {}},
    {"tools", "tools.installFolder", "安装目录", C::None, {}},
    {"tools", "tools.calculator", "计算器", C::None, {}},
    {"help", "help.onlineUpgrade", "在线升级", C::None, {}},
    {"help", "-", "", C::None, {}},
    {"help", "help.helpFile", "帮助文件", C::None, {}},
    {"help", "help.tipOfTheDay", "每日一贴", C::None, {}},
    {"help", "help.faq", "常见问题", C::None, {}},
    {"help", "-", "", C::None, {}},
    {"help", "help.readme", "自述文件", C::None, {}},
    {"help", "help.whatsNew", "最新功能", C::None, {}},
    {"help", "help.releaseNotes", "升级日志", C::None, {}},
    {"help", "-", "", C::None, {}},
    {"help", "help.website", "官方网站", C::None, {}},
    {"help", "help.feedback", "在线反馈", C::None, {}},
    {"help", "-", "", C::None, {}},
    {"help", "help.about", "关于...", C::None, {}},
    // Tool bar only: the payment reminders and its counter's refresh.
    {"", "billing.paymentReminders", "交费提醒(0)", C::None, {}},
    {"", "billing.refreshReminderCount", "刷新", C::None, {}},
};

// Being a child of the main window, the object is deleted with it and can be found again by of().
MainMenuCommands::MainMenuCommands(MainWindow *main) : QObject(main), m_main(main)
{
    setObjectName(QStringLiteral("MainMenuCommands"));
    build();
    buildToolBar();
    // The first show (and a change of account set or server) open the tip
    // of the day and the bill entry through their menu items.
    if (MainSessionCommands *session = MainSessionCommands::of(main)) {
        // A handler that is already set is kept.
        if (!session->openBillEntry)
            session->openBillEntry = [this] {
                // The check keeps the automatic opening quiet: without an opener, run() would show
                // the not-available message although nobody chose the command.
                if (hasOpener(QStringLiteral("billing.entry")))
                    run(QStringLiteral("billing.entry"));
            };
        if (!session->showTips)
            session->showTips = [this] {
                if (hasOpener(QStringLiteral("help.tipOfTheDay")))
                    run(QStringLiteral("help.tipOfTheDay"));
            };
    }
}

MainMenuCommands::~MainMenuCommands() = default;

// Relies on the object name set in the constructor and on the object being a direct child of the
// window. A null window gives null.
MainMenuCommands *MainMenuCommands::of(const MainWindow *main)
{
    return main ? main->findChild<MainMenuCommands *>(QStringLiteral("MainMenuCommands"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

QString MainMenuCommands::RightRefusal(const QString &module)
{
    return RightRefusalText(module, QStringLiteral("浏览"));
}

QString MainMenuCommands::AdministratorRefusal()
{
    return AdministratorRefusalText();
}

QString MainMenuCommands::NotAvailableText()
{
    return QStringLiteral("此功能在当前版本中尚未提供！");
}

QString MainMenuCommands::ReminderButtonName()
{
    return QStringLiteral("ToolButton14");
}

void MainMenuCommands::build()
{
    QMenuBar *bar = m_main->menuBar();
    for (const MenuSpec &spec : kMenus) {
        QMenu *menu = bar->addMenu(QString::fromUtf8(spec.caption));
        menu->setObjectName(QLatin1String(spec.id));
        m_menus.insert(QLatin1String(spec.id), menu);
    }
    // The main window must have created these four before build() runs. For a null entry the loop
    // below would make an action of its own, whose run() reaches execute(), which triggers the
    // same action again.
    const QHash<QString, QAction *> session{
        {QStringLiteral("system.lock"), m_main->m_lockAction},
        {QStringLiteral("system.changeOperator"), m_main->m_changeOperatorAction},
        {QStringLiteral("system.changeAccountSet"), m_main->m_changeAccountSetAction},
        {QStringLiteral("system.serverConfig"), m_main->m_serverConfigAction},
    };
    for (const Item &item : kItems) {
        const QString command = QLatin1String(item.id);
        // Null for the tool-bar-only rows, whose menu id is empty. A separator row therefore has
        // to name a real menu.
        QMenu *menu = m_menus.value(QLatin1String(item.menu));
        if (command == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        // kItems lives as long as the program, so the address of a row can be kept.
        m_items.insert(command, &item);
        // The session commands are made by their owner; the menu only places them.
        if (QAction *own = session.value(command)) {
            m_actions.insert(command, own);
            menu->addAction(own);
            continue;
        }
        auto *action = new QAction(QString::fromUtf8(item.caption), m_main);
        // The reminder's action is found by the button's name, as the button is.
        action->setObjectName(command == QLatin1String("billing.paymentReminders") ? ReminderButtonName() : command);
        // The id is captured by value because the loop variable is gone by the time the action is
        // triggered.
        connect(action, &QAction::triggered, this, [this, command] { run(command); });
        m_actions.insert(command, action);
        if (menu)
            menu->addAction(action);
    }
    m_actions.value(QStringLiteral("tools.syncTime"))->setStatusTip(QStringLiteral("此功能需连接上互联网"));
    m_actions.value(QStringLiteral("tools.syncTime"))->setToolTip(QStringLiteral("此功能需连接上互联网"));
    // A QMenu does not show its actions' tool tips unless told to; without this the hint of 同步标准时间
    // would not appear in the menu.
    for (QMenu *menu : std::as_const(m_menus))
        menu->setToolTipsVisible(true);
}

void MainMenuCommands::buildToolBar()
{
    QToolBar *bar = m_main->toolBar();
    QStyle *style = m_main->style();
    QString printHint = kPrintStyleHint;
    // The contact lines from the settings follow the fixed text, each on a line of its own, and
    // are read once while the bar is built.
    for (const QString &line : sys::ClientSettings(sys::AppDir()).contactLines())
        printHint += QLatin1Char('\n') + line;

    struct Button {
        const char *button;
        const char *runs;
        const char *caption;
        QString hint;
        QStyle::StandardPixmap icon;
    };
    const Button buttons[] = {
        {"-", "", "", {}, QStyle::SP_CustomBase},
        {"ToolButton2", "billing.entry", "单据录入", {}, QStyle::SP_FileIcon},
        {"ToolButton3", "queries.billQuery", "单据查询", QStringLiteral("打印、修改、复制、删除单据"),
         QStyle::SP_FileDialogContentsView},
        {"ToolButton1", "queries.billSummary", "单据汇总", QStringLiteral("对账汇总"), QStyle::SP_FileDialogListView},
        {"ToolButton11", "queries.billDetail", "单据明细", QStringLiteral("对账明细"),
         QStyle::SP_FileDialogDetailedView},
        {"-", "", "", {}, QStyle::SP_CustomBase},
        {"ToolButton14", "billing.paymentReminders", "交费提醒(0)", QStringLiteral("交费提醒明细并可在里面直接开单"),
         QStyle::SP_MessageBoxInformation},
        {"-", "", "", {}, QStyle::SP_CustomBase},
        {"ToolButton13", "tools.printStyles", "打印配置", printHint, QStyle::SP_DialogSaveButton},
        {"ToolButton10", "tools.entryFees", "录入费用配置", QStringLiteral("自定义单据录入中各项费用自定义名称"),
         QStyle::SP_FileDialogInfoView},
        {"-", "", "", {}, QStyle::SP_CustomBase},
        {"ToolButton5", "system.exit", "退出系统", {}, QStyle::SP_DialogCloseButton},
        {"-", "", "", {}, QStyle::SP_CustomBase},
    };
    for (const Button &b : buttons) {
        if (QLatin1String(b.button) == QLatin1String("-")) {
            bar->addSeparator();
            continue;
        }
        const QString runs = QLatin1String(b.runs);
        QAction *action = nullptr;
        if (runs == QLatin1String("billing.paymentReminders")) {
            // Its own action: the counter's caption lives on the button only.
            action = m_actions.value(runs);
        } else {
            // A separate action lets the button have its own icon and hint without changing the
            // menu entry. It still goes through run(), so button and menu obey the same right
            // check.
            action = new QAction(QString::fromUtf8(b.caption), bar);
            action->setObjectName(QLatin1String(b.button) + QStringLiteral("Action"));
            connect(action, &QAction::triggered, this, [this, runs] { run(runs); });
        }
        action->setIcon(style->standardIcon(b.icon));
        if (!b.hint.isEmpty())
            action->setToolTip(b.hint);
        bar->addAction(action);
        // The bar makes the button widget when the action is added, so it can only be looked up
        // and named after addAction().
        if (QWidget *widget = bar->widgetForAction(action))
            widget->setObjectName(QLatin1String(b.button));
    }

    // The right-click menu of the tool bar and the reminder button.
    auto *popup = new QMenu(m_main);
    popup->setObjectName(QStringLiteral("toolBarPopup"));
    // The refresh command belongs to no menu of the menu bar; this popup is where the user reaches
    // it.
    popup->addAction(m_actions.value(QStringLiteral("billing.refreshReminderCount")));
    m_menus.insert(QStringLiteral("toolBarPopup"), popup);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the bar's own coordinates and has to be mapped to the screen for the
    // popup.
    connect(bar, &QWidget::customContextMenuRequested, this,
            [bar, popup](const QPoint &at) { popup->popup(bar->mapToGlobal(at)); });
}

// Registering a command again replaces its former opener. The right check stays in run(), so an
// opener need not repeat it.
void MainMenuCommands::setOpener(const QString &command, Opener open)
{
    m_openers.insert(command, std::move(open));
}

// Tells only that an entry exists; runOpener() also tests that the stored function can be called.
bool MainMenuCommands::hasOpener(const QString &command) const
{
    return m_openers.contains(command);
}

QAction *MainMenuCommands::action(const QString &command) const
{
    return m_actions.value(command);
}

QMenu *MainMenuCommands::menu(const QString &id) const
{
    return m_menus.value(id);
}

// Shows the refusal itself, so the caller only has to stop. For a Right row just the 浏览 right is
// tested here.
bool MainMenuCommands::passes(const Item &item)
{
    switch (item.check) {
    case C::None:
        return true;
    case C::Administrator:
        if (isAdministrator())
            return true;
        prompts.showInfo(AdministratorRefusal());
        return false;
    case C::Right:
        if (HasRight(RightCode(item.module, RightBrowse)))
            return true;
        prompts.showInfo(RightRefusal(RightModuleCaption(item.module)));
        return false;
    }
    // Reached only with a value outside the enum, and then the command is refused.
    return false;
}

// Passes on the opener's result, or 0 after telling the user that the command has no opener.
// execute() gives a meaning to the result 1 for the settings windows.
int MainMenuCommands::runOpener(const QString &command)
{
    const auto it = m_openers.constFind(command);
    if (it == m_openers.constEnd() || !*it) {
        prompts.showInfo(NotAvailableText());
        return 0;
    }
    // A copy: the window may replace the opener while it runs.
    const Opener open = *it;
    return open(*m_main);
}

// The entry point for menu, tool bar and calls from code. It is the only place that checks the
// right before execute(), so commands should be started here. An id that is known nowhere is
// ignored.
void MainMenuCommands::run(const QString &command)
{
    const Item *item = m_items.value(command);
    if (!item) {
        if (QAction *other = m_actions.value(command))
            other->trigger();
        return;
    }
    if (!passes(*item))
        return;
    execute(command);
}

// Expects the right to have been checked already. The order of the branches matters only for the
// last one, which takes every id not named above it.
void MainMenuCommands::execute(const QString &command)
{
    if (command == QLatin1String("system.changeOperator") || command == QLatin1String("system.lock") ||
        command == QLatin1String("system.changeAccountSet") || command == QLatin1String("system.serverConfig")) {
        // The session's own actions, whose handlers MainSessionCommands connected.
        m_actions.value(command)->trigger();
        return;
    }
    if (command == QLatin1String("system.settings") || command == QLatin1String("sms.settings")) {
        // Only the result 1 makes the account settings load again. Any other result, including the
        // 0 of a command without an opener, leaves the loaded ones in use.
        if (runOpener(command) == 1)
            LoadAccountSettings(m_main);
    } else if (command == QLatin1String("system.dataImport")) {
        // The heartbeat and the idle lock stay off while the wizard runs,
        // and run again however it ends.
        m_main->stopTimers();
        const auto restart = qScopeGuard([this] { m_main->startTimers(); });
        runOpener(command);
    } else if (command == QLatin1String("system.exit")) {
        // Goes through close() so that the main window's closeEvent() takes part as it does for
        // the window's own close button.
        m_main->close();
    } else if (command == QLatin1String("system.changePassword")) {
        ChangePasswordDialog dialog(m_main);
        dialog.exec();
    } else if (command == QLatin1String("tools.personalSettings")) {
        PersonalSettingsDialog dialog(m_main);
        dialog.exec();
    } else if (command == QLatin1String("tools.entryColumns")) {
        GridColumnsDialog::Run(m_main, gridname::EntryColumns, QStringLiteral("单据录入"));
    } else if (command == QLatin1String("tools.entryFees")) {
        GridColumnsDialog::Run(m_main, gridname::EntryFees, QStringLiteral("单据录入"));
    } else if (command == QLatin1String("tools.backup")) {
        BackupData();
    } else if (command == QLatin1String("tools.refreshViews")) {
        RefreshServerData(ServerRefresh::Views);
    } else if (command == QLatin1String("tools.refreshKeys")) {
        RefreshServerData(ServerRefresh::Keys);
    } else if (command == QLatin1String("tools.refreshPinyin")) {
        RefreshServerData(ServerRefresh::Pinyin);
    } else if (command == QLatin1String("tools.syncTime")) {
        SyncStandardTime();
    } else if (command == QLatin1String("tools.installFolder")) {
        open(QUrl::fromLocalFile(sys::AppDir()).toString());
    } else if (command == QLatin1String("tools.calculator")) {
        startCalculator();
    } else if (command == QLatin1String("help.onlineUpgrade")) {
        RunOnlineUpgrade(*m_main);
    } else if (command == QLatin1String("help.helpFile")) {
        openHelp(QDir(sys::InstallDir()).filePath(QStringLiteral("帮助.CHM")));
    } else if (command == QLatin1String("help.readme")) {
        // In the installation folder: the current folder is anybody's.
        openFile(QDir(sys::InstallDir()).filePath(QStringLiteral("自述文件.txt")));
    } else if (command == QLatin1String("help.faq")) {
        openWebLink(sys::ClientSettings::WebPage::Faq);
    } else if (command == QLatin1String("help.whatsNew") || command == QLatin1String("help.website")) {
        openWebLink(sys::ClientSettings::WebPage::WebSite);
    } else if (command == QLatin1String("help.feedback")) {
        openWebLink(sys::ClientSettings::WebPage::Feedback);
    } else if (command == QLatin1String("help.about")) {
        AboutDialog dialog(m_main);
        dialog.exec();
    } else if (command == QLatin1String("billing.refreshReminderCount")) {
        RefreshReminderCount();
    } else {
        // Windows of their own: 单据录入, the queries, base data, SMS, the
        // logs, the tips and the payment reminders.
        runOpener(command);
    }
}

// All documents, folders and web pages opened from here pass through this function, so setting
// openUrl catches them all. With the desktop, true means that the request was handed over, not
// that something was displayed.
bool MainMenuCommands::open(const QString &url)
{
    if (openUrl)
        return openUrl(url);
    return QDesktopServices::openUrl(QUrl(url));
}

void MainMenuCommands::openFile(const QString &path)
{
    // isFile() is false for a folder as well as for a missing path, so both get the message that
    // the file does not exist.
    if (!QFileInfo(path).isFile()) {
        prompts.showInfo(QStringLiteral("文件不存在：") + QDir::toNativeSeparators(path));
        return;
    }
    if (!open(QUrl::fromLocalFile(path).toString()))
        prompts.showInfo(QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(path));
}

void MainMenuCommands::openHelp(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        prompts.showInfo(QStringLiteral("文件不存在：") + QDir::toNativeSeparators(path));
        return;
    }
    // A desktop without a CHM viewer would take the file to a browser or
    // to nothing at all, and say nothing either way: the viewer is looked
    // for here and its absence told.
    const sys::HelpViewer viewer = sys::FindHelpViewer();
    bool opened = false;
    // The None case returns after its own message, so the general failure text below is shown only
    // when a viewer or the desktop was really tried.
    switch (viewer.kind) {
    case sys::HelpViewer::Kind::Program:
        opened = start(viewer.program, {path});
        break;
    case sys::HelpViewer::Kind::Desktop:
        opened = open(QUrl::fromLocalFile(path).toString());
        break;
    case sys::HelpViewer::Kind::None:
        prompts.showInfo(NoHelpViewerText());
        return;
    }
    if (!opened)
        prompts.showInfo(QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(path));
}

QString MainMenuCommands::NoHelpViewerText()
{
    const QString package = sys::SuggestedHelpViewerPackage();
    // One arg() call fills both places, since it replaces every occurrence of the lowest numbered
    // marker: a package named abc appears in the advice and in the command.
    return QStringLiteral("无法打开帮助文件！\r\n原因：本机没有能阅读 CHM 帮助文件的程序。\r\n建议：请安装 %1（sudo apt-get install %1）后再打开。")
        .arg(package);
}

// The arguments go over as a list, so a path with spaces needs no quoting. The program runs
// detached and does not end with this one; true says only that it was started.
bool MainMenuCommands::start(const QString &program, const QStringList &arguments)
{
    // Started directly, never through a shell.
    return startProgram ? startProgram(program, arguments) : QProcess::startDetached(program, arguments);
}

void MainMenuCommands::openWebLink(sys::ClientSettings::WebPage page)
{
    const QUrl url(sys::ClientSettings(sys::AppDir()).webPage(page));
    // Only a web address: the setting must not start a program.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        prompts.showInfo(QStringLiteral("未设置网址（config.ini 的 %1）！").arg(sys::ClientSettings::WebPageKey(page)));
        return;
    }
    open(url.toString());
}

void MainMenuCommands::startCalculator()
{
    // A configured program wins and is not looked up first. If it fails to start, the candidates
    // are not tried and the user gets the not-found message. Without a setting, the first
    // candidate found in the search path is taken.
    QString program = sys::ClientSettings(sys::AppDir()).calculator();
    if (program.isEmpty()) {
        for (const char *candidate : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "xcalc"}) {
            program = QStandardPaths::findExecutable(QLatin1String(candidate));
            if (!program.isEmpty())
                break;
        }
    }
    // The setting is a program, not a command line.
    const bool started = !program.isEmpty() && start(program, {});
    if (!started)
        prompts.showInfo(QStringLiteral("未找到计算器程序！"));
}

void MainMenuCommands::RefreshServerData(ServerRefresh what)
{
    // The server's kinds: 0 the views, 1 the key values, 2 the initials.
    const int kind = what == ServerRefresh::Views ? 0 : what == ServerRefresh::Keys ? 1 : 2;
    ShowWaitHint(QStringLiteral("正在刷新数据，请稍候......"));
    const rpc::Result<QString> reply = WriteReplyText(Server().XT_Refresh(kind, Session().OperatorId), "XT_Refresh");
    // The hint is taken down before the message box opens, so it does not stay up until the box is
    // closed.
    HideWaitHint();
    // There are three outcomes: no reply is reported as a failure, an empty text as success, and
    // any other text is shown as the server sent it.
    QString text = reply ? *reply : QStringLiteral("刷新失败！");
    if (text.isEmpty())
        text = QStringLiteral("刷新成功！");
    prompts.showInfo(text);
}

void MainMenuCommands::BackupData()
{
    ShowWaitHint(QStringLiteral("正在备份数据，请稍候......"));
    const SessionState &s = Session();
    // The request holds the account set's id as text, then the operator's name. The raw reply is
    // kept beside the evaluated answer because the success message needs its second element.
    const rpc::Result<QJsonArray> reply = Server().XT_BakMyData(QJsonArray{QString::number(s.AccountSetId), s.OperatorName});
    HideWaitHint();
    const rpc::Result<QString> answer = WriteReplyText(reply, "XT_BakMyData");
    QString text = answer ? *answer : QStringLiteral("备份失败！");
    // An empty answer means success, and only then is element 1 of the reply read, to tell where
    // the backup lies.
    if (text.isEmpty())
        text = QStringLiteral("备份成功！已备份到服务器电脑上：") + reply->at(1).toString();
    prompts.showInfo(text);
}

bool MainMenuCommands::SyncStandardTime()
{
    const sys::ClientSettings settings(sys::AppDir());
    const QString host = settings.timeServer();
    const int port = settings.timePort().value_or(kSntpPort);
    // The system's clock setter is made at the first use and kept for later calls. It is not
    // created at all while a clock has been set from outside, which then takes precedence.
    if (!clock && !m_systemClock)
        m_systemClock = std::make_unique<sys::SystemClockSetter>();
    sys::ClockSetter &setter = clock ? *clock : *m_systemClock;

    ShowWaitHint(QStringLiteral("正在同步时间，请稍候......"));
    bool ok = false;
    // An exception is logged and treated like a failed synchronisation, so the hint is hidden and
    // the user gets an answer in either case.
    try {
        ok = sys::SyncClockFromNtp(host, port, kSntpTimeoutMs, setter);
    } catch (const std::exception &e) {
        LogFailure(QString::fromUtf8(e.what()));
        ok = false;
    }
    HideWaitHint();
    prompts.showInfo(ok ? QStringLiteral("同步成功！") : QStringLiteral("同步失败！"));
    return ok;
}

void MainMenuCommands::RefreshReminderCount()
{
    ShowWaitHint(QStringLiteral("正在刷新数据，请稍候......"));
    // The guard hides the hint on the early return below as well.
    const auto hide = qScopeGuard([] { HideWaitHint(); });
    // Without an answer the old count stays; nothing is reported.
    const rpc::Result<QJsonArray> reply = Server().XT_Warndata();
    int n = 0;
    // The count has to come as text, because toString() gives an empty string for a JSON number. A
    // reply of "12" turns the caption into 交费提醒(12).
    if (!reply || !ParseWholeNumber(reply->at(0).toString(), &n))
        return;
    const QString caption = QStringLiteral("交费提醒(%1)").arg(n);
    // This action is the tool-bar button's own, so the new text appears on the button at once.
    m_actions.value(QStringLiteral("billing.paymentReminders"))->setText(caption);
}

void MainMenuCommands::setBillEntryHandOver(std::function<void(QWidget *, BillEntryStart)> handOver)
{
    m_handOver = std::move(handOver);
}

// Opens the bill entry through run(), so the right check and the opener apply as for a click, and
// passes the start data on afterwards. billEntryChild is read only after run() because the opener
// may create the window. If there is no such window or no hand-over function, the start data is
// dropped.
void MainMenuCommands::OpenBillEntryWith(BillEntryStart start)
{
    run(QStringLiteral("billing.entry"));
    QWidget *entry = m_main->billEntryChild;
    if (entry && m_handOver)
        m_handOver(entry, start);
}
