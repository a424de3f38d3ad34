#pragma once

#include <QPageLayout>

class QPrintDialog;
class QWidget;

namespace report {

// Qt's page setup panel, in the page setup dialog and in the print dialog's
// printer properties, lists only named paper sizes: handed a custom size such
// as a receipt form it falls back to the first of them (Letter) and shows
// that instead. These put the panel on the paper itself.

// Sets every page setup panel inside dialog to paper: its size (a named one
// when the list has it, else the custom entry with the width and height),
// orientation and margins, in whatever unit the panel shows.
void ShowPaperIn(QWidget *dialog, const QPageLayout &paper);

// The print dialog makes its printer properties dialog anew for each printer
// chosen: each one opens on paper, and again after it was cancelled, until
// the operator accepts a choice of his own.
void KeepPrinterPropertiesOnPaper(QPrintDialog *dialog, const QPageLayout &paper);

} // namespace report
