#pragma once

#include <functional>

class QWidget;

// Runs work once, the first time widget is shown, right after the widget's
// own showEvent: the place for the reads a window makes when it opens, so
// that a window built but never shown asks the server nothing. Call it from
// the constructor; later shows (a dialog opened again, a child restored)
// run nothing.
void RunOnFirstShow(QWidget *widget, std::function<void()> work);
