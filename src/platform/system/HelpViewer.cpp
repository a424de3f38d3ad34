#include "HelpViewer.h"

#include <QProcess>
#include <QStandardPaths>

namespace sys {

namespace {

// The MIME type shared-mime-info gives .chm files.
constexpr const char *kHelpMimeType = "application/vnd.ms-htmlhelp";
// xdg-mime is a shell script that may ask the desktop's own tools; a hung
// one must not hold the menu command for long.
constexpr int kDesktopQueryMs = 5000;

// The desktop file xdg-mime names for the type, "" when none.
QString DesktopApplication()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return {};
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.setStandardInputFile(QProcess::nullDevice());
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(kHelpMimeType)});
    if (!query.waitForFinished(kDesktopQueryMs)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

}   // namespace

QStringList KnownHelpViewers()
{
    return {QStringLiteral("kchmviewer")};
}

QString SuggestedHelpViewerPackage()
{
    return QStringLiteral("kchmviewer");
}

HelpViewer FindHelpViewer()
{
    for (const QString &name : KnownHelpViewers()) {
        const QString program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty())
            return {HelpViewer::Kind::Program, program};
    }
    const QString application = DesktopApplication();
    if (application.endsWith(QLatin1String(".desktop")) && application != QLatin1String("xchm.desktop"))
        return {HelpViewer::Kind::Desktop, {}};
    return {};
}

}   // namespace sys
