#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's own pictures, drawn rather than shipped, so no image file
// can go missing from an installation.

// The banner of the login window and the About box: a blue sky over water,
// the program's name in white.
QPixmap ProgramBanner(const QSize &size);

// The icon of every window of the program (title bars, MDI children, the
// task bar): a water drop.
QIcon ProgramIcon();

// The left-hand picture of the import wizards: a workbook whose rows flow
// into the program.
QPixmap ImportPicture(const QSize &size);
