#include "ApplicationSetup.h"

#include "ProgramArt.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool SetUpApplication(QApplication &app)
{
    QCoreApplication::setApplicationName(QStringLiteral("lanli-client"));
    // Every window, MDI children included, shows the program's icon instead
    // of the style's stock one.
    QApplication::setWindowIcon(ProgramIcon());
    // No setApplicationDisplayName: the X11 and Wayland back ends append it
    // to every window title, message boxes included.
    auto *qtTexts = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!qtTexts->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        delete qtTexts;
        return false;
    }
    QCoreApplication::installTranslator(qtTexts);
    return true;
}
