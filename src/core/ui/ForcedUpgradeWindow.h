#pragma once

#include "OnlineUpgrade.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QThread;
class QTimer;

// The forced upgrade's runner, the only window of a client older than its
// server. It checks, downloads and verifies on a worker thread and says what
// it is doing: through its tray icon where the desktop has a system tray,
// otherwise as a small visible window with the same text and a progress bar.
// It asks the operator before the installer starts and tells why a package
// was refused. 退出系统 (or Esc, or closing the window) ends the program.
class ForcedUpgradeWindow : public QWidget
{
    Q_OBJECT

public:
    struct Hooks {
        std::function<bool(const QString &)> ask;    // default ConfirmBox
        std::function<void(const QString &)> tell;   // default ShowInfo
        std::function<void()> quit;                  // default QCoreApplication::quit
        upgrade::PackageRunner::ProcessStarter starter;
        std::optional<bool> trayAvailable;           // default: the desktop's answer
    };

    static QString HintText();      // "客户端升级程序"
    static QString BalloonText();   // "客户端自动在线升级中，请稍候......"
    static constexpr int kBalloonMs = 120000;
    static constexpr int kAnimationMs = 500;

    explicit ForcedUpgradeWindow(UpgradeConfig config, Hooks hooks = {}, QWidget *parent = nullptr);
    ~ForcedUpgradeWindow() override;

    // Shows the tray icon or the window and starts the upgrade.
    void startUpgrade();
    // 退出系统.
    void exitProgram();

    bool usesTray() const { return m_useTray; }
    QString statusText() const;
    int progressPercent() const;
    QAction *exitAction() const { return m_exitAction; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

signals:
    // The upgrade came to an end (installer started, nothing to do, refused,
    // failed or declined); the runner stays until 退出系统 unless the
    // installer runs.
    void upgradeFinished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setStatus(const QString &text);
    void onChecked(const upgrade::UpgradeChecker::Result &result);
    void onFetched(const upgrade::VerifiedPackage &package);
    void onFailed(const QString &text);
    void stopWorker();
    void finish();

    OnlineUpgrade m_steps;
    Hooks m_hooks;
    bool m_useTray = false;
    bool m_quitting = false;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_exitAction = nullptr;
    QTimer *m_animation = nullptr;
    int m_frame = 0;
    QLabel *m_hint = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_exitButton = nullptr;
    QThread *m_worker = nullptr;
    std::atomic_bool m_cancelled = false;
};

// Start-up calls this instead of the login when the client's build is older
// than the server's: the runner becomes the program's only window, with the
// settings of the data module. The caller then enters the message loop; the
// program ends through 退出系统 or once the installer has started.
ForcedUpgradeWindow *StartClientUpgrade();
