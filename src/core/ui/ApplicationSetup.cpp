#include "ApplicationSetup.h"

#include "ProgramArt.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>
#include <QTreeView>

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

// A drop-down (a list box, a date or number box) changes with the wheel only
// while it has the focus. An operator scrolling a grid or a form over its
// boxes would otherwise change them one after the other without noticing:
// the wheel then scrolls what holds the box, and never gives it the focus.
class WheelChangesFocusedBoxesOnly : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish && event->type() != QEvent::Wheel)
            return false;
        auto *box = dropDown(watched);
        if (!box)
            return false;
        if (event->type() == QEvent::Polish) {
            if (box->focusPolicy() == Qt::WheelFocus)
                box->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        const QWidget *focused = QApplication::focusWidget();
        if (focused && (focused == box || box->isAncestorOf(focused)))
            return false;
        // Ignored, the event goes on to the box's parents: the grid or the form scrolls.
        event->ignore();
        return true;
    }

private:
    static QWidget *dropDown(QObject *object)
    {
        if (auto *combo = qobject_cast<QComboBox *>(object))
            return combo;
        return qobject_cast<QAbstractSpinBox *>(object);
    }
};

// The file dialog Qt draws writes its modification dates in the desktop's
// locale whatever the program's is, and calls a folder "Folder" (Qt's
// Chinese texts lack the word): both follow the program, its date format
// like every other date it shows.
class FileDatesInProgramFormat : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    static constexpr int kTypeColumn = 2;   // QFileSystemModel: name, size, type, date
    static constexpr int kDateColumn = 3;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role == Qt::DisplayRole && files) {
            if (index.column() == kDateColumn)
                return QLocale().toString(files->lastModified(mapToSource(index)), QStringLiteral("yyyy-MM-dd HH:mm"));
            if (index.column() == kTypeColumn && files->isDir(mapToSource(index)))
                return QStringLiteral("文件夹");
        }
        return QIdentityProxyModel::data(index, role);
    }
};

class FileDialogsInProgramLocale : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        auto *dialog = qobject_cast<QFileDialog *>(watched);
        if (!dialog || dialog->proxyModel())
            return false;
        auto *shown = new FileDatesInProgramFormat(dialog);
        dialog->setProxyModel(shown);
        // The dates are read whole, not cut to "2026-1…".
        auto *files = qobject_cast<QFileSystemModel *>(shown->sourceModel());
        auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        if (files && details)
            connect(files, &QFileSystemModel::directoryLoaded, details,
                    [details] { details->resizeColumnToContents(FileDatesInProgramFormat::kDateColumn); });
        return false;
    }
};

void installOnce(QApplication &app, const char *name, QObject *filter)
{
    if (app.property(name).toBool()) {
        delete filter;
        return;
    }
    app.setProperty(name, true);
    filter->setParent(&app);
    app.installEventFilter(filter);
}

} // namespace

void PressFocusedButtonOnEnter(QApplication &app)
{
    installOnce(app, "lanli-enter-presses-focused-button", new EnterPressesFocusedButton);
}

void ChangeDropDownsOnlyWhenFocused(QApplication &app)
{
    installOnce(app, "lanli-wheel-changes-focused-boxes-only", new WheelChangesFocusedBoxesOnly);
}

void UseProgramLocale(QApplication &app)
{
    // Calendars, dates and numbers in Chinese whatever the desktop's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    installOnce(app, "lanli-file-dialogs-in-program-locale", new FileDialogsInProgramLocale);
}

bool SetUpApplication(QApplication &app)
{
    QCoreApplication::setApplicationName(QStringLiteral("lanli-client"));
    // Every window, MDI children included, shows the program's icon instead
    // of the style's stock one.
    QApplication::setWindowIcon(ProgramIcon());
    PressFocusedButtonOnEnter(app);
    ChangeDropDownsOnlyWhenFocused(app);
    UseProgramLocale(app);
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
