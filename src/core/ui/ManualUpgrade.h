#pragma once

#include "OnlineUpgrade.h"

#include <QString>
#include <functional>

class QWidget;
class MainWindow;

// What the manual 在线升级 talks through; every empty member takes its
// default (ConfirmBox, ShowInfo, QProcess::startDetached).
struct ManualUpgradeHooks {
    std::function<void()> markUpgradeStarted;   // the main window's UpgradeStarted
    std::function<void()> endClient;            // after the installer started
    std::function<bool(const QString &)> ask;
    std::function<void(const QString &)> tell;
    upgrade::PackageRunner::ProcessStarter starter;
    QWidget *parent = nullptr;                  // owner of the progress window
};

enum class ManualUpgradeResult { NoUpdate, Declined, Failed, InstallerStarted };

// The main menu's 在线升级: checks for a newer version, reports a missing
// info file and that no update exists, asks before upgrading, downloads with
// a progress window the operator can cancel, and starts the installer only
// for a package that passed the check; every refusal is told with its
// reason. The network work runs on a worker thread while the progress
// window is up. UpgradeStarted is marked whatever the outcome, so the next
// exit of the main window ends the program without question and logout.
ManualUpgradeResult RunOnlineUpgrade(const UpgradeConfig &config, const ManualUpgradeHooks &hooks);

// The same for the main window: settings from the data module, the window's
// UpgradeStarted, and the window closed once the installer runs.
ManualUpgradeResult RunOnlineUpgrade(MainWindow &main);
