/*
 * Shows how far a counted run of work has got, in a small window with a text and a bar. A
 * ProgressScope calls start() when it is built, StepBy() at each step() and finish() when it goes
 * out of scope, so an early return or an exception still hides the window. The scope reaches the
 * window through a file-level pointer set by the constructor; while no window exists, its calls do
 * nothing.
 */
#include "TForm_Importprocess.h"

#include "TForm_XT_MyHint.h"

#include <QLabel>
#include <QProgressBar>

namespace {

TForm_Importprocess *progressWindow = nullptr;

} // namespace

TForm_Importprocess::TForm_Importprocess(QWidget *parent)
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

TForm_Importprocess::~TForm_Importprocess()
{
    // Cleared only if it still points here: a newer window may have registered itself since, and
    // destroying this one must not unregister that.
    if (progressWindow == this)
        progressWindow = nullptr;
}

TForm_Importprocess *TForm_Importprocess::instance()
{
    return progressWindow;
}

QString TForm_Importprocess::defaultText()
{
    return QStringLiteral("正在处理数据，请稍候......");
}

void TForm_Importprocess::start(int itemCount, const QString &text)
{
    if (!text.isEmpty())
        StaticText1->setText(text);
    StaticText1->adjustSize();
    ProgressBar1->setMinimum(0);
    // A range of 0..0 would turn the bar into a busy indicator.
    ProgressBar1->setMaximum(qMax(itemCount, 1));
    ProgressBar1->setValue(0);
    // A second start() without a finish() keeps the guard it has, so the single reset in finish()
    // releases it.
    if (!m_busy)
        m_busy = std::make_unique<BusyGuard>();
    PaintNow(this);
}

void TForm_Importprocess::StepBy()
{
    // Steps beyond the announced count are dropped: after start(3) the bar goes 1, 2, 3, and a
    // fourth call leaves it at 3.
    if (ProgressBar1->value() < ProgressBar1->maximum())
        ProgressBar1->setValue(ProgressBar1->value() + 1);
}

void TForm_Importprocess::finish()
{
    hide();
    ProgressBar1->setValue(0);
    StaticText1->setText(defaultText());
    StaticText1->adjustSize();
    m_busy.reset();
}

ProgressScope::ProgressScope(int itemCount, const QString &text)
{
    if (TForm_Importprocess *window = TForm_Importprocess::instance())
        window->start(itemCount, text);
}

ProgressScope::~ProgressScope()
{
    if (TForm_Importprocess *window = TForm_Importprocess::instance())
        window->finish();
}

void ProgressScope::step()
{
    if (TForm_Importprocess *window = TForm_Importprocess::instance())
        window->StepBy();
}
