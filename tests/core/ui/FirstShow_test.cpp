/*
 * Checks that work given to RunOnFirstShow() runs once, after the widget's own showEvent().
 * ShowRecorder registers the work in its constructor and logs into the test's list, which must
 * outlive the dialog.
 */
#include "core/ui/FirstShow.h"

#include <QDialog>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Writes down what happens to it, in order.
class ShowRecorder : public QDialog
{
public:
    explicit ShowRecorder(QStringList &log) : m_log(log)
    {
        RunOnFirstShow(this, [this] { m_log << QStringLiteral("work visible=%1").arg(isVisible()); });
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        m_log << QStringLiteral("showEvent");
    }

private:
    QStringList &m_log;
};

} // namespace

TEST(RunOnFirstShow, RunsOnceAfterTheWidgetsOwnShowEvent)
{
    QStringList log;
    ShowRecorder dialog(log);
    EXPECT_TRUE(log.isEmpty());   // built, not shown: nothing asked yet
    dialog.show();
    // The work is done when show() returns, without an event loop, and already finds the widget
    // visible.
    EXPECT_EQ(log, (QStringList{"showEvent", "work visible=1"}));
    dialog.hide();
    dialog.show();
    EXPECT_EQ(log, (QStringList{"showEvent", "work visible=1", "showEvent"}));
}
