#pragma once

#include <QWidget>
#include <functional>
#include <vector>

// Where Enter leads from each field of bill entry, as a table: from a field
// to the next one, to another when that one is disabled, or to an action.
// Each field reacts to Enter only; the grid walks its own cells.
class EntryEnterOrder
{
public:
    struct Step {
        QWidget *from;
        QWidget *to = nullptr;
        QWidget *whenDisabled = nullptr;   // where to go while `to` is disabled
        std::function<void()> action = {}; // instead of a field to go to
    };

    EntryEnterOrder() = default;
    explicit EntryEnterOrder(std::vector<Step> steps) : m_steps(std::move(steps)) {}

    // Takes the step from the field (an editable combo box's line edit
    // counts as the box); false for a field the table does not hold.
    bool enter(QObject *field) const;

    // Focus as a key moves it, with the caret after the text of a line
    // edit; a read-only one shows its text selected instead of a caret.
    static void focus(QWidget *field);

private:
    std::vector<Step> m_steps;
};
