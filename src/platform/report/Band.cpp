/*
 * Turns template nodes into Band records and maps band tags to band types and back. One table of
 * tag and type pairs serves both directions, and isBandTag, tagOf and fromNode all search it.
 * fromNode reads the attributes with per-attribute defaults, settles the band's font, then builds
 * the contained objects with that font as their starting point.
 */
#include "Band.h"

#include "Attributes.h"
#include "TemplateNode.h"

#include <QHash>

namespace report {

namespace {
// Each tag and each type has exactly one row, so a linear search finds the same pair from either
// side.
const QList<QPair<QString, BandType>> &bandTags()
{
    static const QList<QPair<QString, BandType>> tags = {
        {QStringLiteral("TfrxReportTitle"), BandType::ReportTitle},
        {QStringLiteral("TfrxReportSummary"), BandType::ReportSummary},
        {QStringLiteral("TfrxPageHeader"), BandType::PageHeader},
        {QStringLiteral("TfrxPageFooter"), BandType::PageFooter},
        {QStringLiteral("TfrxColumnHeader"), BandType::ColumnHeader},
        {QStringLiteral("TfrxColumnFooter"), BandType::ColumnFooter},
        {QStringLiteral("TfrxHeader"), BandType::Header},
        {QStringLiteral("TfrxFooter"), BandType::Footer},
        {QStringLiteral("TfrxMasterData"), BandType::MasterData},
        {QStringLiteral("TfrxDetailData"), BandType::DetailData},
        {QStringLiteral("TfrxSubdetailData"), BandType::SubdetailData},
        {QStringLiteral("TfrxDataBand4"), BandType::Data4},
        {QStringLiteral("TfrxDataBand5"), BandType::Data5},
        {QStringLiteral("TfrxDataBand6"), BandType::Data6},
        {QStringLiteral("TfrxGroupHeader"), BandType::GroupHeader},
        {QStringLiteral("TfrxGroupFooter"), BandType::GroupFooter},
        {QStringLiteral("TfrxChild"), BandType::Child},
        {QStringLiteral("TfrxOverlay"), BandType::Overlay},
    };
    return tags;
}
} // namespace

bool Band::isData() const
{
    return dataLevel() > 0;
}

// The level is spelled out per type, so the order of the enumerators does not matter; bands that
// carry no data give 0, which isData relies on.
int Band::dataLevel() const
{
    switch (type) {
    case BandType::MasterData: return 1;
    case BandType::DetailData: return 2;
    case BandType::SubdetailData: return 3;
    case BandType::Data4: return 4;
    case BandType::Data5: return 5;
    case BandType::Data6: return 6;
    default: return 0;
    }
}

bool Band::isBandTag(const QString &tag)
{
    for (const auto &t : bandTags())
        if (t.first == tag)
            return true;
    return false;
}

QString Band::tagOf(BandType type)
{
    for (const auto &t : bandTags())
        if (t.second == type)
            return t.first;
    // Every enumerator has a row in the table, so only a value outside the enum gets here. A new
    // enumerator needs its own row.
    return {};
}

// Keeps the address of the node, so the template tree must outlive the returned band.
Band Band::fromNode(TemplateNode &n, const FontSpec &pageFont)
{
    using namespace attr;
    Band b;
    b.node = &n;
    // A tag that is not in the table leaves the default MasterData in place, so test with
    // isBandTag first.
    for (const auto &t : bandTags())
        if (t.first == n.tag())
            b.type = t.second;
    b.name = n.attr(QStringLiteral("Name"));
    b.left = number(n.attr(QStringLiteral("Left")));
    b.top = number(n.attr(QStringLiteral("Top")));
    b.width = number(n.attr(QStringLiteral("Width")));
    b.height = number(n.attr(QStringLiteral("Height")));
    b.visible = boolean(n.attr(QStringLiteral("Visible")), true);
    // A missing ParentFont counts as true. Only an explicit false reads the band's own Font
    // attributes, and those start from a default FontSpec, not from the page font.
    b.font = boolean(n.attr(QStringLiteral("ParentFont")), true) ? pageFont : attr::font(n, FontSpec());
    b.dataSetName = n.attr(QStringLiteral("DataSetName"));
    b.rowCount = int(integer(n.attr(QStringLiteral("RowCount")), 0));
    b.filter = n.attr(QStringLiteral("Filter"));
    b.condition = n.attr(QStringLiteral("Condition"));
    b.childName = n.attr(QStringLiteral("Child"));
    b.stretched = boolean(n.attr(QStringLiteral("Stretched")), false);
    b.printOnFirstPage = boolean(n.attr(QStringLiteral("PrintOnFirstPage")), true);
    b.printOnLastPage = boolean(n.attr(QStringLiteral("PrintOnLastPage")), true);
    b.reprintOnNewPage = boolean(n.attr(QStringLiteral("ReprintOnNewPage")), false);
    b.startNewPage = boolean(n.attr(QStringLiteral("StartNewPage")), false);
    b.printIfDetailEmpty = boolean(n.attr(QStringLiteral("PrintIfDetailEmpty")), false);
    b.printChildIfInvisible = boolean(n.attr(QStringLiteral("PrintChildIfInvisible")), false);
    b.keepTogether = boolean(n.attr(QStringLiteral("KeepTogether")), false);
    // Only direct children are looked at. Nested bands are skipped here, and b.font must already
    // be set because the objects take it as their base.
    for (const auto &c : n.children())
        if (ReportObject::isObjectTag(c->tag()) && !isBandTag(c->tag()))
            b.objects.push_back(ReportObject::fromNode(*c, b.font));
    return b;
}

} // namespace report
