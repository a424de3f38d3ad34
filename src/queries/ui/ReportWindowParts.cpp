#include "ReportWindowParts.h"

#include "core/ui/TForm_XT_GridConfig.h"

#include <QToolButton>

namespace reportwindow {

QToolButton *Button(const QString &text, QWidget *parent, const QString &style)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (!style.isEmpty())
        button->setStyleSheet(style);
    return button;
}

bool ConfigureGrid(QWidget *owner, const QString &gridName, const QString &gridTitle,
                   const std::function<void(const QString &)> &info, const std::function<int(const QString &, const QString &)> &run)
{
    if (!TForm_XT_GridConfig::OperatorIsAdministrator()) {
        info(TForm_XT_GridConfig::NotAdministratorMessage());
        return false;
    }
    if (run)
        return run(gridName, gridTitle) != 0;
    TForm_XT_GridConfig dialog(owner->window());
    dialog.GridName = gridName;
    dialog.GridTitle = gridTitle;
    dialog.exec();
    return dialog.ConfigSaved != 0;
}

} // namespace reportwindow
