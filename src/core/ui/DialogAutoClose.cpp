#include "DialogAutoClose.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

class AutoCloser : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog)
            return false;
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            const QByteArray line = (QStringLiteral("[%1] %2\n").arg(box->windowTitle(), box->text())).toUtf8();
            std::fputs(line.constData(), stderr);
            std::fflush(stderr);
        }
        // Close from the dialog's own event loop, once it runs.
        QPointer<QDialog> target(dialog);
        QTimer::singleShot(0, dialog, [target] {
            if (target)
                target->reject();
        });
        return false;
    }
};

} // namespace

bool DialogAutoCloseEnabled()
{
    return qEnvironmentVariable("LANLI_AUTOCLOSE_DIALOGS") == QLatin1String("1");
}

void InstallDialogAutoClose()
{
    static AutoCloser *installed = nullptr;
    if (installed || !DialogAutoCloseEnabled() || !qApp)
        return;
    installed = new AutoCloser(qApp);
    qApp->installEventFilter(installed);
}
