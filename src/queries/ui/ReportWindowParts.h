#pragma once

#include <QString>
#include <functional>

class QToolButton;
class QWidget;

// What the two bill report windows share besides their list and panel.
namespace reportwindow {

QToolButton *Button(const QString &text, QWidget *parent, const QString &style = {});
// The column dialog of a grid, administrators only; the refusal goes to
// info. Returns whether a configuration was saved.
bool ConfigureGrid(QWidget *owner, const QString &gridName, const QString &gridTitle,
                   const std::function<void(const QString &)> &info,
                   const std::function<int(const QString &, const QString &)> &run);

} // namespace reportwindow
