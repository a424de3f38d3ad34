#pragma once

#include <QString>

class QTextCharFormat;
class QTextCursor;
class QUrl;

// Web addresses inside a text shown to the operator (tips, release notes):
// "http://", "https://" and "mailto:" addresses and bare "www." names, which
// become http addresses. Nothing else is a link, so a text can never make
// a click start a program, open a file or reach another kind of server.

// Inserts text at the cursor in format, its addresses as underlined anchors.
void InsertTextWithLinks(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);

// Whether a clicked anchor may be handed to the desktop: an http or https
// address with a host, or a mailto address.
bool IsOpenableLink(const QUrl &url);
