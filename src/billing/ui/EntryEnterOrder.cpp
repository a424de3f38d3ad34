/*
 * Finds the table step whose `from` is the field Enter was pressed in, then runs its action or
 * focuses its target; the first matching step wins.
 */
#include "EntryEnterOrder.h"

#include "core/ui/WidgetHelpers.h"

#include <QComboBox>
#include <QLineEdit>

bool EntryEnterOrder::enter(QObject *field) const
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        if (auto *box = qobject_cast<QComboBox *>(line->parent()); box && box->lineEdit() == line)
            field = box;
    // A step without an action needs a `to`, which is used unchecked.
    for (const Step &s : m_steps) {
        if (s.from != field)
            continue;
        if (s.action)
            s.action();
        else
            focus(s.whenDisabled && !s.to->isEnabled() ? s.whenDisabled : s.to);
        return true;
    }
    return false;
}

void EntryEnterOrder::focus(QWidget *field)
{
    FocusByKey(field);
    // A read-only field keeps the selection that shows it has the focus.
    if (auto *line = qobject_cast<QLineEdit *>(field); line && !line->isReadOnly())
        line->end(false);
}
