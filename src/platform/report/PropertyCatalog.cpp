/*
 * Lists the properties of a template element from its tag alone, each with a default and, where
 * the values form a fixed set, the choices. forTag tries the report, page, band and object tags in
 * turn, and the first match decides the list. Pages, bands and memos end with the shared font
 * group, while objects start from a common set plus the frame group. Names and values are strings
 * spelled as in the template, and no actual element is looked at.
 */
#include "PropertyCatalog.h"

#include "Band.h"
#include "ReportObject.h"

namespace report {

namespace {

// The spelling matches the "True" and "False" that PreparedReport.cpp writes into attributes. The
// list is built during static initialisation, so forTag must not be called from the initialiser of
// a static object in another file.
const QStringList kBool = {QStringLiteral("True"), QStringLiteral("False")};

// An empty choice list, as on the first five entries, means the value is not limited to a fixed
// set. Wherever this group is used it comes last in the list.
std::vector<PropertyInfo> fontProps()
{
    return {{QStringLiteral("Font.Name"), QStringLiteral("Arial"), {}},
            {QStringLiteral("Font.Height"), QStringLiteral("-13"), {}},
            {QStringLiteral("Font.Style"), QStringLiteral("0"), {}},
            {QStringLiteral("Font.Color"), QStringLiteral("0"), {}},
            {QStringLiteral("Font.Charset"), QStringLiteral("1"), {}},
            {QStringLiteral("ParentFont"), QStringLiteral("True"), kBool}};
}

// Used for objects only. A page lists Frame.Typ by itself, and a band has no frame entries, so a
// property added here reaches neither of them.
std::vector<PropertyInfo> frameProps()
{
    return {{QStringLiteral("Frame.Typ"), QStringLiteral("0"), {}},
            {QStringLiteral("Frame.Width"), QStringLiteral("1"), {}},
            {QStringLiteral("Frame.Color"), QStringLiteral("0"), {}},
            {QStringLiteral("Frame.Style"), QStringLiteral("fsSolid"),
             {QStringLiteral("fsSolid"), QStringLiteral("fsDash"), QStringLiteral("fsDot"), QStringLiteral("fsDashDot"),
              QStringLiteral("fsDashDotDot"), QStringLiteral("fsDouble")}}};
}

// Appends in order and does not look for duplicates, so a group must not repeat a name that is
// already in the list it joins.
void add(std::vector<PropertyInfo> &to, const std::vector<PropertyInfo> &more)
{
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace

// Builds a new list on each call, so the caller may change what it gets. Tags are compared with
// case: "tfrxreport" does not match the first test.
std::vector<PropertyInfo> PropertyCatalog::forTag(const QString &tag)
{
    std::vector<PropertyInfo> p;
    if (tag == QLatin1String("TfrxReport")) {
        // The one list without a plain Name entry; the report's name is held under
        // ReportOptions.Name.
        return {{QStringLiteral("ReportOptions.Name"), QString(), {}},
                {QStringLiteral("ReportOptions.Author"), QString(), {}},
                {QStringLiteral("ReportOptions.Description.Text"), QString(), {}},
                {QStringLiteral("EngineOptions.DoublePass"), QStringLiteral("False"), kBool},
                {QStringLiteral("PrintOptions.Printer"), QStringLiteral("Default"), {}}};
    }
    if (tag == QLatin1String("TfrxReportPage") || tag == QLatin1String("TfrxDMPPage")) {
        // The paper size of 210 by 297 agrees with the defaults of PreparedPage and the fallbacks
        // in PreparedReport::loadData, and portrait fits it, as the height is the larger side.
        p = {{QStringLiteral("Name"), QString(), {}},
             {QStringLiteral("PaperWidth"), QStringLiteral("210"), {}},
             {QStringLiteral("PaperHeight"), QStringLiteral("297"), {}},
             {QStringLiteral("PaperSize"), QStringLiteral("9"), {}},
             {QStringLiteral("Orientation"), QStringLiteral("poPortrait"), {QStringLiteral("poPortrait"), QStringLiteral("poLandscape")}},
             {QStringLiteral("LeftMargin"), QStringLiteral("10"), {}},
             {QStringLiteral("RightMargin"), QStringLiteral("10"), {}},
             {QStringLiteral("TopMargin"), QStringLiteral("10"), {}},
             {QStringLiteral("BottomMargin"), QStringLiteral("10"), {}},
             {QStringLiteral("PageCount"), QStringLiteral("1"), {}},
             {QStringLiteral("TitleBeforeHeader"), QStringLiteral("True"), kBool},
             {QStringLiteral("Frame.Typ"), QStringLiteral("0"), {}}};
        add(p, fontProps());
        return p;
    }
    if (Band::isBandTag(tag)) {
        // A band has Top but no Left. Stretched is False here and True for a picture, so the two
        // entries can't be merged into a shared group.
        p = {{QStringLiteral("Name"), QString(), {}},
             {QStringLiteral("Top"), QStringLiteral("0"), {}},
             {QStringLiteral("Height"), QStringLiteral("0"), {}},
             {QStringLiteral("Width"), QStringLiteral("0"), {}},
             {QStringLiteral("Visible"), QStringLiteral("True"), kBool},
             {QStringLiteral("Stretched"), QStringLiteral("False"), kBool},
             {QStringLiteral("Child"), QString(), {}},
             {QStringLiteral("PrintChildIfInvisible"), QStringLiteral("False"), kBool},
             {QStringLiteral("StartNewPage"), QStringLiteral("False"), kBool}};
        const QString t = tag;
        if (t == QLatin1String("TfrxPageHeader") || t == QLatin1String("TfrxPageFooter")) {
            p.push_back({QStringLiteral("PrintOnFirstPage"), QStringLiteral("True"), kBool});
            p.push_back({QStringLiteral("PrintOnLastPage"), QStringLiteral("True"), kBool});
        }
        // A group header passes this test and the next one. Its list is the 9 common entries,
        // ReprintOnNewPage, Condition and the 6 font entries, 17 in all.
        if (t == QLatin1String("TfrxHeader") || t == QLatin1String("TfrxGroupHeader"))
            p.push_back({QStringLiteral("ReprintOnNewPage"), QStringLiteral("False"), kBool});
        if (t == QLatin1String("TfrxGroupHeader"))
            p.push_back({QStringLiteral("Condition"), QString(), {}});
        // Matches a part of the tag, so one test covers each kind of data band, such as
        // TfrxMasterData. A new band tag with "Data" in its name would get these four entries as
        // well.
        if (t.contains(QLatin1String("Data"))) {
            p.push_back({QStringLiteral("DataSetName"), QString(), {}});
            p.push_back({QStringLiteral("RowCount"), QStringLiteral("0"), {}});
            p.push_back({QStringLiteral("Filter"), QString(), {}});
            p.push_back({QStringLiteral("PrintIfDetailEmpty"), QStringLiteral("False"), kBool});
        }
        add(p, fontProps());
        return p;
    }
    // An empty list marks an unknown tag, since each known kind has at least a few entries.
    if (!ReportObject::isObjectTag(tag))
        return {};
    // ShiftMode here and StretchMode in the memo list both use values starting with "sm", but
    // their sets differ and must not be swapped.
    p = {{QStringLiteral("Name"), QString(), {}},
         {QStringLiteral("Left"), QStringLiteral("0"), {}},
         {QStringLiteral("Top"), QStringLiteral("0"), {}},
         {QStringLiteral("Width"), QStringLiteral("0"), {}},
         {QStringLiteral("Height"), QStringLiteral("0"), {}},
         {QStringLiteral("Visible"), QStringLiteral("True"), kBool},
         {QStringLiteral("Printable"), QStringLiteral("True"), kBool},
         {QStringLiteral("Color"), QStringLiteral("536870911"), {}},
         {QStringLiteral("ShiftMode"), QStringLiteral("smAlways"),
          {QStringLiteral("smAlways"), QStringLiteral("smDontShift"), QStringLiteral("smWhenOverlapped")}}};
    // Added before the entries of the particular type, so a line has 9 common, 4 frame and 1 own
    // entry, 14 in all.
    add(p, frameProps());
    const QString t = tag;
    if (t == QLatin1String("TfrxMemoView") || t == QLatin1String("TfrxSysMemoView") || t == QLatin1String("TfrxDMPMemoView")) {
        // The highlight has a font colour and style but no font name or height. Its entries are
        // separate from the font group added below, which describes the memo's normal text.
        add(p, {{QStringLiteral("Text"), QString(), {}},
                {QStringLiteral("DataSetName"), QString(), {}},
                {QStringLiteral("DataField"), QString(), {}},
                {QStringLiteral("HAlign"), QStringLiteral("haLeft"),
                 {QStringLiteral("haLeft"), QStringLiteral("haRight"), QStringLiteral("haCenter"), QStringLiteral("haBlock")}},
                {QStringLiteral("VAlign"), QStringLiteral("vaTop"),
                 {QStringLiteral("vaTop"), QStringLiteral("vaBottom"), QStringLiteral("vaCenter")}},
                {QStringLiteral("WordWrap"), QStringLiteral("True"), kBool},
                {QStringLiteral("AutoWidth"), QStringLiteral("False"), kBool},
                {QStringLiteral("StretchMode"), QStringLiteral("smDontStretch"),
                 {QStringLiteral("smDontStretch"), QStringLiteral("smActualHeight"), QStringLiteral("smMaxHeight")}},
                {QStringLiteral("GapX"), QStringLiteral("2"), {}},
                {QStringLiteral("GapY"), QStringLiteral("1"), {}},
                {QStringLiteral("LineSpacing"), QStringLiteral("2"), {}},
                {QStringLiteral("CharSpacing"), QStringLiteral("0"), {}},
                {QStringLiteral("ParagraphGap"), QStringLiteral("0"), {}},
                {QStringLiteral("Rotation"), QStringLiteral("0"), {}},
                {QStringLiteral("AllowExpressions"), QStringLiteral("True"), kBool},
                {QStringLiteral("ExpressionDelimiters"), QStringLiteral("[,]"), {}},
                {QStringLiteral("AllowHTMLTags"), QStringLiteral("False"), kBool},
                {QStringLiteral("HideZeros"), QStringLiteral("False"), kBool},
                {QStringLiteral("SuppressRepeated"), QStringLiteral("False"), kBool},
                {QStringLiteral("Clipped"), QStringLiteral("True"), kBool},
                {QStringLiteral("DisplayFormat.Kind"), QStringLiteral("fkText"),
                 {QStringLiteral("fkText"), QStringLiteral("fkNumeric"), QStringLiteral("fkDateTime"), QStringLiteral("fkBoolean")}},
                {QStringLiteral("DisplayFormat.FormatStr"), QString(), {}},
                {QStringLiteral("DisplayFormat.DecimalSeparator"), QString(), {}},
                {QStringLiteral("Highlight.Condition"), QString(), {}},
                {QStringLiteral("Highlight.Color"), QStringLiteral("536870911"), {}},
                {QStringLiteral("Highlight.Font.Color"), QStringLiteral("255"), {}},
                {QStringLiteral("Highlight.Font.Style"), QStringLiteral("0"), {}}});
        // Memos are the only objects that get the font group; barcodes, check boxes and rich text
        // have no font entries.
        add(p, fontProps());
    } else if (t == QLatin1String("TfrxLineView")) {
        p.push_back({QStringLiteral("Diagonal"), QStringLiteral("False"), kBool});
    } else if (t == QLatin1String("TfrxShapeView")) {
        p.push_back({QStringLiteral("Shape"), QStringLiteral("skRectangle"),
                     {QStringLiteral("skRectangle"), QStringLiteral("skRoundRectangle"), QStringLiteral("skEllipse"),
                      QStringLiteral("skTriangle"), QStringLiteral("skDiamond"), QStringLiteral("skDiagonal1"),
                      QStringLiteral("skDiagonal2")}});
        // Listed whatever the shape is, because only the tag is known here, not the Shape value
        // set on an element.
        p.push_back({QStringLiteral("Curve"), QStringLiteral("0"), {}});
    } else if (t == QLatin1String("TfrxPictureView")) {
        // Embedded picture data, the Picture.PropData attribute used in PreparedReport.cpp, has no
        // entry, so a view built from this list alone will not show it.
        add(p, {{QStringLiteral("FileLink"), QString(), {}},
                {QStringLiteral("DataSetName"), QString(), {}},
                {QStringLiteral("DataField"), QString(), {}},
                {QStringLiteral("Stretched"), QStringLiteral("True"), kBool},
                {QStringLiteral("KeepAspectRatio"), QStringLiteral("True"), kBool},
                {QStringLiteral("Center"), QStringLiteral("False"), kBool}});
    } else if (t == QLatin1String("TfrxBarCodeView") || t == QLatin1String("TfrxBarcode2DView")) {
        // Both barcode tags offer the same nine types and differ only in the default: bcCode39 for
        // TfrxBarCodeView, bcCodeQR for the other. Rotation is limited to four right angles here,
        // while the memo's entry has no fixed set.
        add(p, {{QStringLiteral("BarType"), t == QLatin1String("TfrxBarCodeView") ? QStringLiteral("bcCode39") : QStringLiteral("bcCodeQR"),
                 {QStringLiteral("bcCode39"), QStringLiteral("bcCode128"), QStringLiteral("bcCode128B"), QStringLiteral("bcCodeEAN13"),
                  QStringLiteral("bcCodeEAN8"), QStringLiteral("bcCode2_5interleaved"), QStringLiteral("bcCodeQR"),
                  QStringLiteral("bcCodeDataMatrix"), QStringLiteral("bcCodePDF417")}},
                {QStringLiteral("Expression"), QString(), {}},
                {QStringLiteral("Text"), QString(), {}},
                {QStringLiteral("DataSetName"), QString(), {}},
                {QStringLiteral("DataField"), QString(), {}},
                {QStringLiteral("ShowText"), QStringLiteral("True"), kBool},
                {QStringLiteral("CalcCheckSum"), QStringLiteral("True"), kBool},
                {QStringLiteral("Rotation"), QStringLiteral("0"), {QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")}}});
    } else if (t == QLatin1String("TfrxCheckBoxView")) {
        // Shared by the two style entries, so both states offer the same marks and only their
        // defaults differ.
        const QStringList styles = {QStringLiteral("csCross"), QStringLiteral("csCheck"), QStringLiteral("csLineMark"), QStringLiteral("csPlus")};
        add(p, {{QStringLiteral("Checked"), QStringLiteral("True"), kBool},
                {QStringLiteral("CheckStyle"), QStringLiteral("csCheck"), styles},
                {QStringLiteral("UncheckStyle"), QStringLiteral("csCross"), styles},
                {QStringLiteral("CheckColor"), QStringLiteral("0"), {}},
                {QStringLiteral("Expression"), QString(), {}},
                {QStringLiteral("DataSetName"), QString(), {}},
                {QStringLiteral("DataField"), QString(), {}}});
    } else if (t == QLatin1String("TfrxRichView")) {
        // The gap defaults repeat those of the memo list, so a change to one has to be made in
        // both places if they are to stay equal.
        add(p, {{QStringLiteral("GapX"), QStringLiteral("2"), {}}, {QStringLiteral("GapY"), QStringLiteral("1"), {}}});
    }
    // An object tag that matches none of the branches above still returns the 13 common and frame
    // entries.
    return p;
}

} // namespace report
