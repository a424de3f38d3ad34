#pragma once

class QMenu;
class QWidget;

// Pops the menu up at the control's bottom-left corner.
void PopupBelow(QWidget *control, QMenu *menu);

// Sets every plain check box directly on the panel (not nested deeper, not a
// subclass of QCheckBox) to the state; other controls are left alone.
void SetAllCheckBoxes(QWidget *panel, bool checked);
