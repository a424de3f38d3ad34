#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

namespace report {

// The RTF of rich-text objects: paragraphs with alignment, runs with bold,
// italic, underline, font, size and colour. Enough of RTF for what report
// designers produce; unknown control words and destinations are skipped.
class RichText
{
public:
    struct Run {
        QString text;
        bool bold = false, italic = false, underline = false;
        double sizePt = 12;
        QColor color = Qt::black;
        QString fontName;
    };
    struct Paragraph {
        Qt::Alignment alignment = Qt::AlignLeft;
        std::vector<Run> runs;
    };

    static std::vector<Paragraph> parse(const QByteArray &rtf);
    static QString plainText(const QByteArray &rtf);
    // Replaces [expressions] in the document's text by evaluate's result.
    static QByteArray expand(const QByteArray &rtf, const QString &open, const QString &close,
                             const std::function<QString(const QString &)> &evaluate);
    static void draw(QPainter *painter, const QRectF &box, const QByteArray &rtf, double gapX, double gapY);
};

} // namespace report
