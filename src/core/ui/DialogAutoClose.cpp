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
        closeWhenOnTop(dialog);
        return false;
    }

private:
    // Close from the dialog's own event loop, once it runs and nothing modal
    // sits above it: a box opened while the dialog shows would otherwise take
    // the close, and the dialog's loop would then wait with nothing visible.
    static void closeWhenOnTop(QDialog *dialog)
    {
        QPointer<QDialog> target(dialog);
        QTimer::singleShot(0, dialog, [target] {
            if (!target || !target->isVisible())
                return;
            QWidget *top = QApplication::activeModalWidget();
            if (top && top != target && target->isModal()) {
                QTimer::singleShot(20, target, [target] { closeWhenOnTop(target); });
                return;
            }
            target->reject();
        });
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
