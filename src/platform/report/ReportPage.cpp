/*
 * Compiles a page element into a ReportPage and looks up its bands. Paper, margins and font are
 * read before the children, since bands and loose objects are given the page's font and the
 * sheet's size follows from paper and margins. Loose objects land on the sheet, which band() does
 * not search and objectHolders() lists last.
 */
#include "ReportPage.h"

#include "Attributes.h"
#include "TemplateNode.h"

namespace report {

const Band *ReportPage::band(const QString &name) const
{
    // The first match in file order wins, ignoring case. The pointer leads into the vector, so
    // adding or removing bands can invalidate it.
    for (const auto &b : bands)
        if (b.name.compare(name, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

Band *ReportPage::band(const QString &name)
{
    // as_const selects the const overload; without it this method would call itself endlessly.
    return const_cast<Band *>(std::as_const(*this).band(name));
}

std::vector<const Band *> ReportPage::objectHolders() const
{
    std::vector<const Band *> out;
    out.reserve(bands.size() + 1);
    for (const auto &b : bands)
        out.push_back(&b);
    out.push_back(&sheet);
    return out;
}

bool ReportPage::isPageTag(const QString &tag)
{
    return tag == QLatin1String("TfrxReportPage") || tag == QLatin1String("TfrxDMPPage");
}

ReportPage ReportPage::fromNode(TemplateNode &n)
{
    using namespace attr;
    ReportPage p;
    p.node = &n;
    p.dotMatrix = n.tag() == QLatin1String("TfrxDMPPage");
    p.name = n.attr(QStringLiteral("Name"));
    p.paperWidth = number(n.attr(QStringLiteral("PaperWidth")), 210);
    p.paperHeight = number(n.attr(QStringLiteral("PaperHeight")), 297);
    p.paperSize = int(integer(n.attr(QStringLiteral("PaperSize")), 9));
    p.landscape = n.attr(QStringLiteral("Orientation")) == QLatin1String("poLandscape");
    p.leftMargin = number(n.attr(QStringLiteral("LeftMargin")), 10);
    p.rightMargin = number(n.attr(QStringLiteral("RightMargin")), 10);
    p.topMargin = number(n.attr(QStringLiteral("TopMargin")), 10);
    p.bottomMargin = number(n.attr(QStringLiteral("BottomMargin")), 10);
    p.font = p.dotMatrix ? ReportObject::dotMatrixFont(n.attr(QStringLiteral("FontStyle"))) : attr::font(n, FontSpec());
    // A count of zero or less is raised to one, as for copies below.
    p.columns = qMax(1, int(integer(n.attr(QStringLiteral("Columns")), 1)));
    p.columnWidth = number(n.attr(QStringLiteral("ColumnWidth")), 0);
    p.copies = qMax(1, int(integer(n.attr(QStringLiteral("PageCount")), 1)));
    p.titleBeforeHeader = boolean(n.attr(QStringLiteral("TitleBeforeHeader")), true);
    p.endlessHeight = boolean(n.attr(QStringLiteral("EndlessHeight")), false);
    p.printOnPreviousPage = boolean(n.attr(QStringLiteral("PrintOnPreviousPage")), false);
    p.resetPageNumbers = boolean(n.attr(QStringLiteral("ResetPageNumbers")), false);
    p.frame = attr::frame(n);
    p.sheet.type = BandType::Overlay;
    p.sheet.name = p.name;
    p.sheet.node = &n;
    p.sheet.font = p.font;
    // With the defaults, 210 - 10 - 10 leaves 190 mm, about 718 px.
    p.sheet.width = mmToPx(p.paperWidth - p.leftMargin - p.rightMargin);
    p.sheet.height = mmToPx(p.paperHeight - p.topMargin - p.bottomMargin);
    // Children that are neither band nor object are skipped.
    for (const auto &c : n.children()) {
        if (Band::isBandTag(c->tag()))
            p.bands.push_back(Band::fromNode(*c, p.font));
        else if (ReportObject::isObjectTag(c->tag()))   // bands were taken above
            p.sheet.objects.push_back(ReportObject::fromNode(*c, p.font));
    }
    return p;
}

} // namespace report
