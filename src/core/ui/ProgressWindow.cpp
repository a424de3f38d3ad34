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
    StaticText1 = SetUpHintWindow(this, QStringLiteral("Form_Importprocess"), QStringLiteral("处理中......请耐心等待"),
                                  defaultText(), {48, 47});

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(2, 70, 346, 17);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
}

ProgressWindow::~ProgressWindow()
{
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
        StaticText1->setText(text);
    StaticText1->adjustSize();
    ProgressBar1->setMinimum(0);
    // A range of 0..0 would turn the bar into a busy indicator.
    ProgressBar1->setMaximum(qMax(itemCount, 1));
    ProgressBar1->setValue(0);
    if (!m_busy)
        m_busy = std::make_unique<BusyGuard>();
    PaintNow(this);
}

void ProgressWindow::StepBy()
{
    if (ProgressBar1->value() < ProgressBar1->maximum())
        ProgressBar1->setValue(ProgressBar1->value() + 1);
}

void ProgressWindow::finish()
{
    hide();
    ProgressBar1->setValue(0);
    StaticText1->setText(defaultText());
    StaticText1->adjustSize();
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
        window->StepBy();
}
