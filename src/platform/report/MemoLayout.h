#pragma once

#include "ReportObject.h"

#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <memory>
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
    ~MemoLayout();

    // Height of the text plus the vertical gaps.
    double contentHeight() const { return m_height + 2 * m_gapY; }
    // The widest line plus the horizontal gaps (for auto-width memos).
    double contentWidth() const { return m_width + 2 * m_gapX; }
    // Paints into box (unrotated coordinates); vertical alignment applies.
    void draw(QPainter *painter, const QRectF &box) const;

    // The text with the HTML tags removed (what find and exports look at).
    static QString plainText(const QString &html);

private:
    struct Paragraph {
        std::unique_ptr<QTextLayout> layout;
        double top = 0;
    };
    std::vector<Paragraph> m_paragraphs;
    double m_height = 0, m_width = 0;
    double m_gapX = 0, m_gapY = 0;
    VAlign m_vAlign = VAlign::Top;
};

} // namespace report
