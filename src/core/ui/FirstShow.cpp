#include "FirstShow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Lets the widget take its show event first, then runs the work and goes.
class FirstShowFilter : public QObject
{
public:
    FirstShowFilter(QWidget *widget, std::function<void()> work) : QObject(widget), m_work(std::move(work))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        watched->removeEventFilter(this);
        // The work may close the widget; this filter is done either way.
        const std::function<void()> work = std::move(m_work);
        deleteLater();
        const QPointer<QObject> alive(watched);
        QCoreApplication::sendEvent(watched, event);
        if (alive)
            work();
        return true;   // delivered above
    }

private:
    std::function<void()> m_work;
};

} // namespace

void RunOnFirstShow(QWidget *widget, std::function<void()> work)
{
    new FirstShowFilter(widget, std::move(work));
}
