#pragma once

#include <QString>
#include <QStringList>

namespace sys {

// What shows the compiled help (帮助.CHM) on this machine.
struct HelpViewer {
    enum class Kind {
        Program,   // a viewer known to show the Chinese pages: start `program` with the file
        Desktop,   // the desktop has another application for the type: open the file through it
        None,      // nothing here can show it
    };
    Kind kind = Kind::None;
    QString program;   // for Program: the viewer's full path
};

// The viewers, best first, that show this help as formatted Chinese pages;
// each is a Debian package of the same name. xchm is not one: on Debian 12
// it shows the pages' HTML source, whatever their encoding.
QStringList KnownHelpViewers();
// The package to name when nothing can show the help.
QString SuggestedHelpViewerPackage();

// Looks for a known viewer on PATH, else asks the desktop (xdg-mime) for its
// application for compiled HTML help, which counts unless it is xchm.
HelpViewer FindHelpViewer();

}   // namespace sys
