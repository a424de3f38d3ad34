#include "WidgetHelpers.h"

#include <QCheckBox>
#include <QMenu>

#include <typeinfo>

void PopupBelow(QWidget *control, QMenu *menu)
{
    if (!control || !menu)
        return;
    menu->popup(control->mapToGlobal(QPoint(0, control->height())));
}

void SetAllCheckBoxes(QWidget *panel, bool checked)
{
    if (!panel)
        return;
    for (QCheckBox *box : panel->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly))
        if (typeid(*box) == typeid(QCheckBox))
            box->setChecked(checked);
}
