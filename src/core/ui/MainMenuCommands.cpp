#include "MainMenuCommands.h"

#include "MainSessionCommands.h"
#include "ManualUpgrade.h"
#include "MessageBoxes.h"
#include "GridColumnsDialog.h"
#include "PersonalSettingsDialog.h"
#include "BusyWindow.h"
#include "ChangePasswordDialog.h"
#include "MainWindow.h"
#include "AboutDialog.h"
#include "core/GridColumns.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "core/WholeNumber.h"
#include "platform/system/AppPaths.h"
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
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

struct MainMenuCommands::Item {
    enum class Check { None, Right, Administrator };
    const char *menu;      // the menu's name, "" for tool-bar only
    const char *name;      // "-" for a separator
    const char *caption;
    Check check;
    const char *right;     // the right code, for Check::Right
    const char *module;    // the word of the refusal text
};

namespace {

constexpr int kSntpPort = 123;
constexpr int kSntpTimeoutMs = 10000;

const QString kPrintStyleHint = QStringLiteral(
    "自定义打印样式，若我们提供的打印样式不符合您的需求，可联系我们免费为您修改定制打印样式。");

struct MenuSpec {
    const char *name;
    const char *caption;
};

const MenuSpec kMenus[] = {
    {"N1", "系统(&S)"}, {"N6", "基础数据(&J)"}, {"N7", "业务(&Y)"}, {"N105", "工具(&G)"}, {"N104", "帮助(&H)"},
};

} // namespace

namespace {
using C = MainMenuCommands::Item::Check;
}

// The whole menu, in order; a "-" name is a separator.
static const MainMenuCommands::Item kItems[] = {
    {"N1", "N3", "系统设置", C::Administrator, "", ""},
    {"N1", "N8", "系统日志", C::Administrator, "", ""},
    {"N1", "N30", "数据导入", C::Administrator, "", ""},
    {"N1", "-", "", C::None, "", ""},
    {"N1", "N182", "服务器配置", C::None, "", ""},
    {"N1", "-", "", C::None, "", ""},
    {"N1", "N13", "更改登陆密码", C::None, "", ""},
    {"N1", "N14", "更换操作员", C::None, "", ""},
    {"N1", "N227", "更换帐套", C::None, "", ""},
    {"N1", "N15", "离开锁定", C::None, "", ""},
    {"N1", "-", "", C::None, "", ""},
    {"N1", "N5", "退出系统", C::None, "", ""},
    {"N6", "N24", "系统字典", C::Right, "0100102", "系统字典"},
    {"N6", "-", "", C::None, "", ""},
    {"N6", "N51", "客户分类", C::Right, "0100202", "客户分类"},
    {"N6", "N31", "客户目录", C::Right, "0100302", "客户目录"},
    {"N6", "-", "", C::None, "", ""},
    {"N6", "N34", "部门目录", C::Right, "0100402", "部门目录"},
    {"N6", "N32", "员工目录", C::Right, "0100502", "员工目录"},
    {"N7", "N19", "单据录入", C::None, "", ""},
    {"N7", "N20", "单据查询", C::Right, "0100702", "单据查询"},
    {"N7", "-", "", C::None, "", ""},
    {"N7", "N22", "单据汇总", C::Right, "0100802", "单据汇总"},
    {"N7", "N23", "单据明细", C::Right, "0100902", "单据明细"},
    {"N105", "N120", "我的设置", C::None, "", ""},
    {"N105", "N160", "打印配置", C::Administrator, "", ""},
    {"N105", "N42", "录入列配置", C::Administrator, "", ""},
    {"N105", "N29", "录入费用配置", C::Administrator, "", ""},
    {"N105", "-", "", C::None, "", ""},
    {"N105", "N4", "短信参数设置", C::Administrator, "", ""},
    {"N105", "N11", "发送短信", C::Right, "0101002", "发送短信"},
    {"N105", "N26", "短信查询", C::Right, "0101102", "短信查询"},
    {"N105", "-", "", C::None, "", ""},
    {"N105", "N48", "备份数据", C::None, "", ""},
    {"N105", "-", "", C::None, "", ""},
    {"N105", "N64", "刷新视图", C::None, "", ""},
    {"N105", "N300", "刷新主键值", C::None, "", ""},
    {"N105", "N69", "刷新首拼码", C::None, "", ""},
    {"N105", "N124", "同步标准时间", C::None, "", ""},
    {"N105", "-", "", C::None, "", ""},
    {"N105", "N171", "安装目录", C::None, "", ""},
    {"N105", "N172", "计算器", C::None, "", ""},
    {"N104", "N181", "在线升级", C::None, "", ""},
    {"N104", "-", "", C::None, "", ""},
    {"N104", "N177", "帮助文件", C::None, "", ""},
    {"N104", "N70", "每日一贴", C::None, "", ""},
    {"N104", "N12", "常见问题", C::None, "", ""},
    {"N104", "-", "", C::None, "", ""},
    {"N104", "N2", "自述文件", C::None, "", ""},
    {"N104", "N136", "最新功能", C::None, "", ""},
    {"N104", "N35", "升级日志", C::None, "", ""},
    {"N104", "-", "", C::None, "", ""},
    {"N104", "N134", "官方网站", C::None, "", ""},
    {"N104", "N17", "在线反馈", C::None, "", ""},
    {"N104", "-", "", C::None, "", ""},
    {"N104", "N151", "关于...", C::None, "", ""},
    // Tool bar only: the payment reminders and its counter's refresh.
    {"", "ToolButton14", "交费提醒(0)", C::None, "", ""},
    {"", "N38", "刷新", C::None, "", ""},
};

MainMenuCommands::MainMenuCommands(MainWindow *main) : QObject(main), m_main(main)
{
    setObjectName(QStringLiteral("MainMenuCommands"));
    build();
    buildToolBar();
    // The first show (and a change of account set or server) open the tip
    // of the day and the bill entry through their menu items.
    if (MainSessionCommands *session = MainSessionCommands::of(main)) {
        if (!session->openBillEntry)
            session->openBillEntry = [this] {
                if (hasOpener(QStringLiteral("N19")))
                    run(QStringLiteral("N19"));
            };
        if (!session->showTips)
            session->showTips = [this] {
                if (hasOpener(QStringLiteral("N70")))
                    run(QStringLiteral("N70"));
            };
    }
}

MainMenuCommands::~MainMenuCommands() = default;

MainMenuCommands *MainMenuCommands::of(const MainWindow *main)
{
    const QObject *owner = main;
    return owner ? owner->findChild<MainMenuCommands *>(QStringLiteral("MainMenuCommands"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

QString MainMenuCommands::RightRefusal(const QString &module)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->") + module +
           QStringLiteral("中添加【浏览】权限！");
}

QString MainMenuCommands::AdministratorRefusal()
{
    return GridColumnsDialog::NotAdministratorMessage();
}

QString MainMenuCommands::NotAvailableText()
{
    return QStringLiteral("此功能在当前版本中尚未提供！");
}

void MainMenuCommands::build()
{
    QMenuBar *bar = m_main->menuBar();
    for (const MenuSpec &spec : kMenus) {
        QMenu *menu = bar->addMenu(QString::fromUtf8(spec.caption));
        menu->setObjectName(QLatin1String(spec.name));
        m_menus.insert(QLatin1String(spec.name), menu);
    }
    const QHash<QString, QAction *> session{
        {QStringLiteral("N15"), m_main->N15},
        {QStringLiteral("N14"), m_main->N14},
        {QStringLiteral("N227"), m_main->N227},
        {QStringLiteral("N182"), m_main->N182},
    };
    for (const Item &item : kItems) {
        const QString name = QLatin1String(item.name);
        QMenu *menu = m_menus.value(QLatin1String(item.menu));
        if (name == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        m_items.insert(name, &item);
        // The session commands are made by their owner; the menu only places them.
        if (QAction *own = session.value(name)) {
            m_actions.insert(name, own);
            menu->addAction(own);
            continue;
        }
        auto *action = new QAction(QString::fromUtf8(item.caption), m_main);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, name] { run(name); });
        m_actions.insert(name, action);
        if (menu)
            menu->addAction(action);
    }
    m_actions.value(QStringLiteral("N124"))->setStatusTip(QStringLiteral("此功能需连接上互联网"));
    m_actions.value(QStringLiteral("N124"))->setToolTip(QStringLiteral("此功能需连接上互联网"));
    for (QMenu *menu : std::as_const(m_menus))
        menu->setToolTipsVisible(true);
}

void MainMenuCommands::buildToolBar()
{
    QToolBar *bar = m_main->toolBar();
    QStyle *style = m_main->style();
    const QSettings ini(sys::ConfigIniPath(), QSettings::IniFormat);
    QString printHint = kPrintStyleHint;
    for (const char *key : {"Net/ContactLine1", "Net/ContactLine2"}) {
        const QString line = ini.value(QLatin1String(key)).toString().trimmed();
        if (!line.isEmpty())
            printHint += QLatin1Char('\n') + line;
    }

    struct Button {
        const char *button;
        const char *runs;
        const char *caption;
        QString hint;
        QStyle::StandardPixmap icon;
    };
    const Button buttons[] = {
        {"-", "", "", {}, QStyle::SP_CustomBase},
        {"ToolButton2", "N19", "单据录入", {}, QStyle::SP_FileIcon},
        {"ToolButton3", "N20", "单据查询", QStringLiteral("打印、修改、复制、删除单据"), QStyle::SP_FileDialogContentsView},
        {"ToolButton1", "N22", "单据汇总", QStringLiteral("对账汇总"), QStyle::SP_FileDialogListView},
        {"ToolButton11", "N23", "单据明细", QStringLiteral("对账明细"), QStyle::SP_FileDialogDetailedView},
        {"-", "", "", {}, QStyle::SP_CustomBase},
        {"ToolButton14", "ToolButton14", "交费提醒(0)", QStringLiteral("交费提醒明细并可在里面直接开单"), QStyle::SP_MessageBoxInformation},
        {"-", "", "", {}, QStyle::SP_CustomBase},
        {"ToolButton13", "N160", "打印配置", printHint, QStyle::SP_DialogSaveButton},
        {"ToolButton10", "N29", "录入费用配置", QStringLiteral("自定义单据录入中各项费用自定义名称"), QStyle::SP_FileDialogInfoView},
        {"-", "", "", {}, QStyle::SP_CustomBase},
        {"ToolButton5", "N5", "退出系统", {}, QStyle::SP_DialogCloseButton},
        {"-", "", "", {}, QStyle::SP_CustomBase},
    };
    for (const Button &b : buttons) {
        if (QLatin1String(b.button) == QLatin1String("-")) {
            bar->addSeparator();
            continue;
        }
        const QString runs = QLatin1String(b.runs);
        QAction *action = nullptr;
        if (runs == QLatin1String("ToolButton14")) {
            // Its own action: the counter's caption lives on the button only.
            action = m_actions.value(runs);
        } else {
            action = new QAction(QString::fromUtf8(b.caption), bar);
            action->setObjectName(QLatin1String(b.button) + QStringLiteral("Action"));
            connect(action, &QAction::triggered, this, [this, runs] { run(runs); });
        }
        action->setIcon(style->standardIcon(b.icon));
        if (!b.hint.isEmpty())
            action->setToolTip(b.hint);
        bar->addAction(action);
        if (QWidget *widget = bar->widgetForAction(action))
            widget->setObjectName(QLatin1String(b.button));
    }

    // PopupMenu1: the right-click menu of the tool bar and the reminder button.
    auto *popup = new QMenu(m_main);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    popup->addAction(m_actions.value(QStringLiteral("N38")));
    m_menus.insert(QStringLiteral("PopupMenu1"), popup);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this,
            [bar, popup](const QPoint &at) { popup->popup(bar->mapToGlobal(at)); });
}

void MainMenuCommands::setOpener(const QString &item, Opener open)
{
    m_openers.insert(item, std::move(open));
}

bool MainMenuCommands::hasOpener(const QString &item) const
{
    return m_openers.contains(item);
}

QAction *MainMenuCommands::action(const QString &name) const
{
    return m_actions.value(name);
}

QMenu *MainMenuCommands::menu(const QString &name) const
{
    return m_menus.value(name);
}

void MainMenuCommands::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

bool MainMenuCommands::passes(const Item &item)
{
    switch (item.check) {
    case C::None:
        return true;
    case C::Administrator:
        if (Session().OperatorRole.contains(QStringLiteral("管理员")))
            return true;
        tell(AdministratorRefusal());
        return false;
    case C::Right:
        if (HasRight(QLatin1String(item.right)))
            return true;
        tell(RightRefusal(QString::fromUtf8(item.module)));
        return false;
    }
    return false;
}

int MainMenuCommands::runOpener(const QString &name)
{
    const auto it = m_openers.constFind(name);
    if (it == m_openers.constEnd() || !*it) {
        tell(NotAvailableText());
        return 0;
    }
    // A copy: the window may replace the opener while it runs.
    const Opener open = *it;
    return open(*m_main);
}

void MainMenuCommands::run(const QString &name)
{
    const Item *item = m_items.value(name);
    if (!item) {
        if (QAction *other = m_actions.value(name))
            other->trigger();
        return;
    }
    if (!passes(*item))
        return;
    execute(name);
}

void MainMenuCommands::execute(const QString &name)
{
    if (name == QLatin1String("N14") || name == QLatin1String("N15") || name == QLatin1String("N227") ||
        name == QLatin1String("N182")) {
        // The session's own actions, whose handlers MainSessionCommands connected.
        m_actions.value(name)->trigger();
        return;
    }
    if (name == QLatin1String("N3") || name == QLatin1String("N4")) {
        if (runOpener(name) == 1)
            LoadAccountSettings(m_main);
    } else if (name == QLatin1String("N30")) {
        // The heartbeat and the idle lock stay off while the wizard runs,
        // and run again however it ends.
        m_main->stopTimers();
        const auto restart = qScopeGuard([this] { m_main->startTimers(); });
        runOpener(name);
    } else if (name == QLatin1String("N5")) {
        m_main->close();
    } else if (name == QLatin1String("N13")) {
        ChangePasswordDialog dialog(m_main);
        dialog.exec();
    } else if (name == QLatin1String("N120")) {
        PersonalSettingsDialog dialog(m_main);
        dialog.exec();
    } else if (name == QLatin1String("N42")) {
        GridColumnsDialog::Run(m_main, gridname::EntryColumns, QStringLiteral("单据录入"));
    } else if (name == QLatin1String("N29")) {
        GridColumnsDialog::Run(m_main, gridname::EntryFees, QStringLiteral("单据录入"));
    } else if (name == QLatin1String("N48")) {
        BackupData();
    } else if (name == QLatin1String("N64")) {
        RefreshServerData(0);
    } else if (name == QLatin1String("N300")) {
        RefreshServerData(1);
    } else if (name == QLatin1String("N69")) {
        RefreshServerData(2);
    } else if (name == QLatin1String("N124")) {
        SyncStandardTime();
    } else if (name == QLatin1String("N171")) {
        open(QUrl::fromLocalFile(sys::AppDir()).toString());
    } else if (name == QLatin1String("N172")) {
        startCalculator();
    } else if (name == QLatin1String("N181")) {
        RunOnlineUpgrade(*m_main);
    } else if (name == QLatin1String("N177")) {
        openFile(QDir(sys::InstallDir()).filePath(QStringLiteral("帮助.CHM")));
    } else if (name == QLatin1String("N2")) {
        // In the installation folder: the current folder is anybody's.
        openFile(QDir(sys::InstallDir()).filePath(QStringLiteral("自述文件.txt")));
    } else if (name == QLatin1String("N12")) {
        openWebLink(QStringLiteral("Net/FaqPage"));
    } else if (name == QLatin1String("N136") || name == QLatin1String("N134")) {
        openWebLink(QStringLiteral("Net/WebSite"));
    } else if (name == QLatin1String("N17")) {
        openWebLink(QStringLiteral("Net/FeedbackPage"));
    } else if (name == QLatin1String("N151")) {
        AboutDialog dialog(m_main);
        dialog.exec();
    } else if (name == QLatin1String("N38")) {
        RefreshReminderCount();
    } else {
        // Windows of their own: 单据录入, the queries, base data, SMS, the
        // logs, the tips and the payment reminders.
        runOpener(name);
    }
}

bool MainMenuCommands::open(const QString &url)
{
    if (openUrl)
        return openUrl(url);
    return QDesktopServices::openUrl(QUrl(url));
}

void MainMenuCommands::openFile(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        tell(QStringLiteral("文件不存在：") + QDir::toNativeSeparators(path));
        return;
    }
    if (!open(QUrl::fromLocalFile(path).toString()))
        tell(QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(path));
}

void MainMenuCommands::openWebLink(const QString &settingKey)
{
    const QSettings ini(sys::ConfigIniPath(), QSettings::IniFormat);
    const QUrl url(ini.value(settingKey).toString().trimmed());
    // Only a web address: the setting must not start a program.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        tell(QStringLiteral("未设置网址（config.ini 的 %1）！").arg(settingKey));
        return;
    }
    open(url.toString());
}

void MainMenuCommands::startCalculator()
{
    const QSettings ini(sys::ConfigIniPath(), QSettings::IniFormat);
    QString program = ini.value(QStringLiteral("Tools/Calculator")).toString().trimmed();
    if (program.isEmpty()) {
        for (const char *candidate : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "xcalc"}) {
            program = QStandardPaths::findExecutable(QLatin1String(candidate));
            if (!program.isEmpty())
                break;
        }
    }
    // Started directly, never through a shell: the setting is a program, not a command line.
    const bool started = !program.isEmpty() && (startProgram ? startProgram(program) : QProcess::startDetached(program, {}));
    if (!started)
        tell(QStringLiteral("未找到计算器程序！"));
}

void MainMenuCommands::RefreshServerData(int kind)
{
    QString text;
    ShowWaitHint(QStringLiteral("正在刷新数据，请稍候......"));
    try {
        SessionState &s = Session();
        if (!s.Proxy)
            throw std::runtime_error("not connected");
        const QJsonArray reply = s.Proxy->XT_Refresh(kind, s.OperatorId);
        HideWaitHint();
        text = reply.at(0).toString();
        if (text.isEmpty())
            text = QStringLiteral("刷新成功！");
    } catch (...) {
        HideWaitHint();
        text = QStringLiteral("刷新失败！");
    }
    tell(text);
}

void MainMenuCommands::BackupData()
{
    QString text;
    ShowWaitHint(QStringLiteral("正在备份数据，请稍候......"));
    try {
        SessionState &s = Session();
        if (!s.Proxy)
            throw std::runtime_error("not connected");
        const QJsonArray reply = s.Proxy->XT_BakMyData(QJsonArray{QString::number(s.AccountSetId), s.OperatorName});
        HideWaitHint();
        text = reply.at(0).toString();
        if (text.isEmpty())
            text = QStringLiteral("备份成功！已备份到服务器电脑上：") + reply.at(1).toString();
    } catch (...) {
        HideWaitHint();
        text = QStringLiteral("备份失败！");
    }
    tell(text);
}

bool MainMenuCommands::SyncStandardTime()
{
    const QSettings ini(sys::ConfigIniPath(), QSettings::IniFormat);
    const QString host = ini.value(QStringLiteral("Net/TimeServer"), QStringLiteral("pool.ntp.org")).toString().trimmed();
    bool portOk = false;
    int port = ini.value(QStringLiteral("Net/TimePort")).toString().trimmed().toInt(&portOk);
    if (!portOk)
        port = kSntpPort;
    if (!clock && !m_systemClock)
        m_systemClock = std::make_unique<sys::SystemClockSetter>();
    sys::ClockSetter &setter = clock ? *clock : *m_systemClock;

    ShowWaitHint(QStringLiteral("正在同步时间，请稍候......"));
    bool ok = false;
    try {
        ok = sys::SyncClockFromNtp(host, port, kSntpTimeoutMs, setter);
    } catch (...) {
        ok = false;
    }
    HideWaitHint();
    tell(ok ? QStringLiteral("同步成功！") : QStringLiteral("同步失败！"));
    return ok;
}

void MainMenuCommands::RefreshReminderCount()
{
    ShowWaitHint(QStringLiteral("正在刷新数据，请稍候......"));
    const auto hide = qScopeGuard([] { HideWaitHint(); });
    try {
        SessionState &s = Session();
        if (!s.Proxy)
            return;
        const QJsonArray reply = s.Proxy->XT_Warndata();
        int n = 0;
        if (!ParseWholeNumber(reply.at(0).toString(), &n))
            return;
        const QString caption = QStringLiteral("交费提醒(%1)").arg(n);
        m_actions.value(QStringLiteral("ToolButton14"))->setText(caption);
    } catch (...) {
        // The old count stays; nothing is reported.
    }
}

void MainMenuCommands::setBillEntryHandOver(std::function<void(QWidget *, int)> handOver)
{
    m_handOver = std::move(handOver);
}

void MainMenuCommands::OpenBillEntryWith(int action)
{
    run(QStringLiteral("N19"));
    QWidget *entry = m_main->billEntryChild;
    if (entry && m_handOver)
        m_handOver(entry, action);
}
