/*
 * Splits a text into plain runs and underlined anchors, and decides which clicked anchors may be
 * opened.
 */
#include "WebLinks.h"

#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QUrl>

namespace {

const QRegularExpression &linkPattern()
{
    static const QRegularExpression re(
        QStringLiteral("https?://[^\\s<>\"]+|mailto:[^\\s<>\"]+|www\\.[^\\s<>\"]+"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

void InsertTextWithLinks(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    qsizetype at = 0;
    for (auto it = linkPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        cursor.insertText(text.mid(at, m.capturedStart() - at), format);
        QString href = m.captured();
        // Only the href gains the scheme; the shown text stays as written.
        if (href.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            href.prepend(QStringLiteral("http://"));
        QTextCharFormat link = format;
        link.setAnchor(true);
        link.setAnchorHref(href);
        link.setFontUnderline(true);
        cursor.insertText(m.captured(), link);
        at = m.capturedEnd();
    }
    cursor.insertText(text.mid(at), format);
}

bool IsOpenableLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // A mailto address has no host, so its path is checked instead.
    return scheme == QLatin1String("mailto") && !url.path().isEmpty();
}
