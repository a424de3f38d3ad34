#pragma once

class QMenu;
class QPushButton;
class QString;
class QToolButton;
class QWidget;

// A command of a window's tool bar: a flat push button that never becomes
// the default button, found by its object name.
QPushButton *FlatCommandButton(const QString &text, const QString &objectName, QWidget *parent);
// A text-only tool button that is raised only under the mouse: the buttons
// of the query and report windows' tool bars.
QToolButton *FlatToolButton(const QString &text, QWidget *parent);

// Focus moved by a key the window handles itself, as Enter walking the
// fields: from then on the window shows keyboard focus as after Tab, so that
// a button or a drop-down list the walk lands on is drawn focused, and a
// read-only edit (which shows no caret) shows its text selected. An editable
// field is entered as a click would, its text left unselected.
void FocusByKey(QWidget *target);

// Pops the menu up at the control's bottom-left corner.
void PopupBelow(QWidget *control, QMenu *menu);

// Sets every plain check box directly on the panel (not nested deeper, not a
// subclass of QCheckBox) to the state; other controls are left alone.
void SetAllCheckBoxes(QWidget *panel, bool checked);

// The title bars of the program's dialogs. Neither offers minimise or
// maximise: a modal dialog that could be minimised would take the program
// out of sight with it (the lock most of all).
enum class DialogTitleBar {
    NoButtons,        // a title and nothing else; only the dialog's own buttons close it
    SystemMenuOnly,   // the system menu and the close box
};

// Gives the dialog that title bar and a fixed-size frame, and restores it at
// once where the window manager minimises it all the same.
void SetDialogTitleBar(QWidget *dialog, DialogTitleBar bar);
