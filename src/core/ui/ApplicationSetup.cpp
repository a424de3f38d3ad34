#include "ApplicationSetup.h"

#include "ProgramArt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>

namespace {

// Operators walk a dialog with Enter and expect Enter on the button the walk
// ends at to press it, as Space does. The dialogs' buttons are not Qt's
// auto-default ones, so that Enter in a field never presses the first button.
class EnterPressesFocusedButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || button->autoDefault() || button->isDefault())
            return false;
        if (key->isAutoRepeat())
            return true;
        button->click();
        return true;
    }
};

} // namespace

void PressFocusedButtonOnEnter(QApplication &app)
{
    static const char *const installed = "lanli-enter-presses-focused-button";
    if (app.property(installed).toBool())
        return;
    app.setProperty(installed, true);
    app.installEventFilter(new EnterPressesFocusedButton(&app));
}

bool SetUpApplication(QApplication &app)
{
    QCoreApplication::setApplicationName(QStringLiteral("lanli-client"));
    // Every window, MDI children included, shows the program's icon instead
    // of the style's stock one.
    QApplication::setWindowIcon(ProgramIcon());
    PressFocusedButtonOnEnter(app);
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
