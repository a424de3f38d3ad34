#pragma once

#include "ReportObject.h"

#include <QFont>
#include <QHash>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace report {

// The lines of a memo's text laid out in its box: word wrap, alignment, line
// spacing and, when the memo allows them, the simple HTML tags (b, i, u, s,
// sub, sup, font color/size, br). Used to measure stretching memos and to
// paint them, so both agree.
class MemoLayout
{
public:
    MemoLayout(const ReportObject &object, const QString &text, const FontSpec &font, double boxWidth);
    // The same with the font and the base character format already made
    // from the font spec (they cost more than many a short caption's layout).
    MemoLayout(const ReportObject &object, const QString &text, const QFont &font, const QTextCharFormat &base,
               double boxWidth);
    ~MemoLayout();

    // Height of the text plus the vertical gaps.
    double contentHeight() const { return m_height + 2 * m_gapY; }
    // The widest line plus the horizontal gaps (for auto-width memos).
    double contentWidth() const { return m_width + 2 * m_gapX; }
    // Paints into box (unrotated coordinates); vertical alignment applies.
    // Leaves the painter's pen changed.
    void draw(QPainter *painter, const QRectF &box) const;
    // Where draw() puts the lines' text in box: a text that stays inside its
    // box needs no clip.
    QRectF textRect(const QRectF &box) const { return m_textRect.translated(origin(box)); }

    // The text with the HTML tags removed (what find and exports look at).
    static QString plainText(const QString &html);

private:
    MemoLayout(const ReportObject &object, const QString &text, const QFont &font, const FontSpec &fontSpec,
               double boxWidth);
    QPointF origin(const QRectF &box) const;

    struct Paragraph {
        std::unique_ptr<QTextLayout> layout;
        double top = 0;
    };
    std::vector<Paragraph> m_paragraphs;
    double m_height = 0, m_width = 0;
    double m_gapX = 0, m_gapY = 0;
    QRectF m_textRect;   // relative to origin()
    VAlign m_vAlign = VAlign::Top;
    std::optional<QPen> m_plainPen;   // the text's pen when it has no formats
};

// The layouts of the memos one paint job draws, by everything a layout
// depends on: captions and repeated values on the pages of one export are
// laid out once, and the fonts of the memos are made once. Belongs to one job
// (an export, a print); it drops everything when it grows large.
class MemoLayoutCache
{
public:
    std::shared_ptr<const MemoLayout> layout(const ReportObject &object, const QString &text, double boxWidth);
    int size() const { return int(m_layouts.size()); }

private:
    // Everything MemoLayout's constructor reads from the object, its font
    // and the box.
    struct Key {
        FontSpec font;
        QString text;
        double boxWidth, gapX, gapY, lineSpacing, paragraphGap, linePitch;
        HAlign hAlign;
        VAlign vAlign;
        bool wordWrap, allowHtmlTags;
        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.text, k.font.name, k.font.height, k.font.style, k.boxWidth, int(k.hAlign));
        }
    };
    struct Font {
        QFont font;
        QTextCharFormat base;
    };
    QHash<Key, std::shared_ptr<const MemoLayout>> m_layouts;
    QHash<QString, Font> m_fonts;
};

} // namespace report
