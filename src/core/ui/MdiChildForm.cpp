#include "MdiChildForm.h"

#include "MainWindow.h"
#include "core/SessionState.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <algorithm>

MdiChildForm::MdiChildForm(const QString &caption, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
}

void MdiChildForm::sizeToMainClientArea()
{
    sizeToMainClientArea(QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight));
}

void MdiChildForm::sizeToMainClientArea(const QSize &minimum)
{
    const SessionState &s = Session();
    setMinimumSize(minimum);
    resize(std::max(s.MainClientWidth, minimum.width()), std::max(s.MainClientHeight, minimum.height()));
}

QString MdiChildForm::caption() const
{
    return windowTitle();
}

QMdiSubWindow *MdiChildForm::subWindow() const
{
    return m_subWindow;
}

bool MdiChildForm::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        trackSubWindow();
    return QWidget::event(event);
}

void MdiChildForm::keyPressEvent(QKeyEvent *event)
{
    // Reaches the window only when no child took it: a shortcut would also
    // fire while a drop-down list is open and close the window with the query.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MdiChildForm::trackSubWindow()
{
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (sub == m_subWindow)
        return;
    if (m_subWindow)
        disconnect(m_subWindow, nullptr, this, nullptr);
    m_subWindow = sub;
    if (!sub)
        return;
    // The frame goes with the child.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
            UpdateChildTab(true, caption());
    });
}

void MdiChildForm::closeEvent(QCloseEvent *event)
{
    UpdateChildTab(false, caption());
    event->accept();
    // Closing the child alone leaves its frame behind; take it along.
    if (m_subWindow && !m_subWindow->isHidden())
        m_subWindow->close();
}
