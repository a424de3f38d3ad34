/*
 * Shows the progress of a long run in a window that callers reach through a pointer shared within
 * the process. A run goes from start through one step per item to finish, and ProgressScope ties
 * both ends to a C++ scope, so an exception also ends the run. A BusyGuard is held in between.
 * Being widgets, all of this belongs to the GUI thread.
 */
#include "ProgressWindow.h"

#include "BusyWindow.h"

#include <QLabel>
#include <QProgressBar>

namespace {

ProgressWindow *progressWindow = nullptr;

} // namespace

ProgressWindow::ProgressWindow(QWidget *parent)
    : QWidget(parent)
{
    progressWindow = this;
    m_textLabel = SetUpHintWindow(this, QStringLiteral("Form_Importprocess"), QStringLiteral("处理中......请耐心等待"),
                                  defaultText(), {48, 47});

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setGeometry(2, 70, 346, 17);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
}

ProgressWindow::~ProgressWindow()
{
    // A newer window may have taken the pointer over; it must survive the end of an older one.
    if (progressWindow == this)
        progressWindow = nullptr;
}

ProgressWindow *ProgressWindow::instance()
{
    return progressWindow;
}

QString ProgressWindow::defaultText()
{
    return QStringLiteral("正在处理数据，请稍候......");
}

void ProgressWindow::start(int itemCount, const QString &text)
{
    if (!text.isEmpty())
        m_textLabel->setText(text);
    m_textLabel->adjustSize();
    m_progressBar->setMinimum(0);
    // A range of 0..0 would turn the bar into a busy indicator.
    m_progressBar->setMaximum(qMax(itemCount, 1));
    m_progressBar->setValue(0);
    // A second start keeps the guard already held, so runs do not nest: the first finish hides the
    // window and releases it.
    if (!m_busy)
        m_busy = std::make_unique<BusyGuard>();
    PaintNow(this);
}

void ProgressWindow::step()
{
    // Steps beyond the announced number of items leave the bar full.
    if (m_progressBar->value() < m_progressBar->maximum())
        m_progressBar->setValue(m_progressBar->value() + 1);
}

void ProgressWindow::setText(const QString &text)
{
    m_textLabel->setText(text);
    m_textLabel->adjustSize();
}

void ProgressWindow::finish()
{
    hide();
    m_progressBar->setValue(0);
    m_textLabel->setText(defaultText());
    m_textLabel->adjustSize();
    // Does nothing when no run was started, so finish may be called twice.
    m_busy.reset();
}

ProgressScope::ProgressScope(int itemCount, const QString &text)
{
    if (ProgressWindow *window = ProgressWindow::instance())
        window->start(itemCount, text);
}

ProgressScope::~ProgressScope()
{
    if (ProgressWindow *window = ProgressWindow::instance())
        window->finish();
}

void ProgressScope::step()
{
    if (ProgressWindow *window = ProgressWindow::instance())
        window->step();
}
