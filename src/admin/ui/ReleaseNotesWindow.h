#pragma once

#include "core/ui/MdiChildForm.h"

#include <QStringList>
#include <functional>

class QTextBrowser;
class QUrl;

// 升级日志: the client's release notes, read-only, with the version headings
// coloured at the show and web addresses that open on a click. An MDI child
// of the main window, open once at most, sized like the main window's client
// area.
class ReleaseNotesWindow : public MdiChildForm
{
    Q_OBJECT

public:
    explicit ReleaseNotesWindow(QWidget *parent = nullptr);

    static QString Caption();
    // The designed text, one entry a line.
    static QStringList releaseNotes();

    QTextBrowser *m_notesView = nullptr;

    // Where a clicked link goes; unset, the desktop opens it.
    std::function<void(const QUrl &)> openLink;

    void highlightNotes();

private:
    void fillText();
};
