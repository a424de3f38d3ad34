#include "ReportTestSupport.h"

#include "platform/report/MemoLayout.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/PreparedReport.h"

#include <QImage>
#include <functional>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Long enough to wrap in the boxes below, with a tag that shows whether
// HTML is read, Latin text for the Latin fonts and Chinese for the fallback.
const QString kText = QStringLiteral("Total <b>水费</b> 123.45 元 居民生活用水 污水处理费 Water charge");

ReportObject memo()
{
    ReportObject o;
    o.type = ObjectType::Memo;
    o.name = QStringLiteral("Memo");
    o.text = kText;
    o.frame.sides = 0;
    return o;
}

struct Placed {
    ReportObject object;
    QRectF rect;
    QString text = kText;
};

PreparedReport page(const std::vector<Placed> &memos)
{
    PreparedPage p;
    p.widthMm = 60;
    p.heightMm = 60;
    for (const Placed &m : memos) {
        PreparedItem item;
        item.object = std::make_shared<const ReportObject>(m.object);
        item.rect = m.rect;
        item.text = m.text;
        p.items.push_back(std::move(item));
    }
    PreparedReport out;
    out.addPage(std::move(p));
    return out;
}

QImage render(const PreparedReport &r, MemoLayoutCache *layouts = nullptr)
{
    return PageRenderer::renderImage(r, 0, 96, layouts).convertToFormat(QImage::Format_RGB32);
}

struct Variant {
    const char *what;
    std::function<void(ReportObject &, QRectF &)> change;
};

// Pages of an export share one cache: a memo laid out like an earlier one
// reuses its layout, and one that differs in anything a layout depends on
// must not, or it prints with the other memo's wrapping, font or place.
TEST(MemoLayoutCache, ReusesALayoutOnlyForAMemoLaidOutTheSameWay)
{
    const QRectF first(10, 10, 120, 80), second(10, 110, 120, 80);
    const std::vector<Variant> variants = {
        {"narrower box", [](ReportObject &, QRectF &r) { r.setWidth(80); }},
        {"right aligned", [](ReportObject &o, QRectF &) { o.hAlign = HAlign::Right; }},
        {"justified", [](ReportObject &o, QRectF &) { o.hAlign = HAlign::Block; }},
        {"bottom aligned", [](ReportObject &o, QRectF &) { o.vAlign = VAlign::Bottom; }},
        {"bigger font", [](ReportObject &o, QRectF &) { o.font.height = -17; }},
        {"bold font", [](ReportObject &o, QRectF &) { o.font.style = FontBold; }},
        {"red font", [](ReportObject &o, QRectF &) { o.font.color = 255; }},
        {"other face", [](ReportObject &o, QRectF &) { o.font.name = QStringLiteral("Times New Roman"); }},
        {"condensed face", [](ReportObject &o, QRectF &) { o.font.stretch = 60; }},
        {"no word wrap", [](ReportObject &o, QRectF &) { o.wordWrap = false; }},
        {"HTML tags read", [](ReportObject &o, QRectF &) { o.allowHtmlTags = true; }},
        {"wider gaps", [](ReportObject &o, QRectF &) { o.gapX = 10; o.gapY = 8; }},
        {"line spacing", [](ReportObject &o, QRectF &) { o.lineSpacing = 9; }},
        {"paragraph indent", [](ReportObject &o, QRectF &) { o.paragraphGap = 30; }},
        {"fixed line pitch", [](ReportObject &o, QRectF &) { o.linePitch = 22; }},
    };
    for (const Variant &v : variants) {
        ReportObject changed = memo();
        QRectF rect = second;
        v.change(changed, rect);
        const PreparedReport both = page({{memo(), first}, {changed, rect}});
        MemoLayoutCache layouts;
        EXPECT_TRUE(render(both, &layouts) == render(both)) << v.what;
        // The change shows, so the comparison above can fail.
        EXPECT_FALSE(render(page({{memo(), second}})) == render(page({{changed, rect}}))) << v.what;
    }
}

TEST(MemoLayoutCache, SharesLayoutsBetweenStyleCopiesAndStaysBounded)
{
    // Each bill's run makes its own copies of the template's styles.
    const ReportObject a = memo(), b = memo();
    MemoLayoutCache layouts;
    const auto caption = layouts.layout(a, QStringLiteral("收款人："), 100);
    EXPECT_EQ(layouts.layout(b, QStringLiteral("收款人："), 100), caption);
    EXPECT_NE(layouts.layout(b, QStringLiteral("收款人： "), 100), caption);

    // A long export's values do not pile up.
    for (int i = 0; i < 5000; ++i)
        layouts.layout(a, QString::number(i), 100);
    EXPECT_LE(layouts.size(), 1024);
    EXPECT_GT(layouts.size(), 0);
}

// Dark pixels of the image outside box grown by margin.
int inkOutside(const QImage &image, const QRect &box, int margin)
{
    const QRect inside = box.adjusted(-margin, -margin, margin, margin);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inside.contains(x, y) && qGray(image.pixel(x, y)) < 160)
                ++n;
    return n;
}

// A clipped memo's text never prints outside its box, however it leaves it;
// unclipped, the same text does (so each case really overflows).
TEST(MemoClipping, TextLeavingItsBoxIsCutAtTheBoxOnEverySide)
{
    struct Overflow {
        const char *what;
        std::function<void(ReportObject &, QRectF &)> change;
        QString text = kText;
    };
    const std::vector<Overflow> overflows = {
        {"unwrapped, out on the right", [](ReportObject &o, QRectF &) { o.wordWrap = false; }},
        {"unwrapped right aligned, out on the left",
         [](ReportObject &o, QRectF &) { o.wordWrap = false; o.hAlign = HAlign::Right; }},
        {"unwrapped centred, out on both sides",
         [](ReportObject &o, QRectF &) { o.wordWrap = false; o.hAlign = HAlign::Center; }},
        {"wrapped, out at the bottom", [](ReportObject &, QRectF &) {}},
        {"bottom aligned, out at the top", [](ReportObject &o, QRectF &) { o.vAlign = VAlign::Bottom; }},
        {"a wide word in a narrow box", [](ReportObject &o, QRectF &r) { o.wordWrap = false; r.setWidth(12); }},
        {"lines after line breaks, out at the bottom", [](ReportObject &, QRectF &) {},
         QStringLiteral("户号\n户名\n地址\n金额")},
    };
    for (const Overflow &v : overflows) {
        ReportObject o = memo();
        QRectF rect(60, 70, 100, 30);
        v.change(o, rect);
        o.clipped = true;
        EXPECT_EQ(inkOutside(render(page({{o, rect, v.text}})), rect.toAlignedRect(), 2), 0) << v.what;
        o.clipped = false;
        EXPECT_GT(inkOutside(render(page({{o, rect, v.text}})), rect.toAlignedRect(), 2), 0) << v.what;
    }
}

} // namespace
