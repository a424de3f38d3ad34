/*
 * Turns prepared pages into one compressed block of data and back, and fills in page macros when
 * an item's text is read. toData writes the styles first, then the pages, whose items name their
 * style by its index; loadData depends on that order. The file methods only wrap these two with
 * file handling.
 */
#include "PreparedReport.h"

#include "Attributes.h"
#include "MemoLayout.h"
#include "ReportError.h"
#include "TemplateNode.h"
#include "TemplateReader.h"
#include "TemplateWriter.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QSaveFile>

namespace report {

namespace {
const QByteArray kMagic = QByteArrayLiteral("LANLIPRP1");

QString numberText(double v) { return attr::formatNumber(v, false); }

// A style as an element: the attributes of its template element with its
// resolved font, so it compiles back to the same object.
std::unique_ptr<TemplateNode> styleNode(const ReportObject &o)
{
    auto n = std::make_unique<TemplateNode>(o.tag);
    for (const auto &a : o.attributes)
        n->setAttr(a.first, a.second);
    // The resolved font is written out and ParentFont turned off because loadData compiles each
    // style with a default FontSpec, with no parent element to supply the real one.
    attr::writeFont(*n, o.font);
    n->setAttr(QStringLiteral("ParentFont"), QStringLiteral("False"));
    n->setAttr(QStringLiteral("Name"), o.name);
    // A picture with no embedded data among its attributes would otherwise be lost. It is stored
    // as the hex of a bare PNG file, a form PictureDecoder::fromPropData can read because it
    // searches for the signature.
    if (o.type == ObjectType::Picture && !o.picture.isNull() && !n->has(QStringLiteral("Picture.PropData"))) {
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        o.picture.save(&b, "PNG");
        n->setAttr(QStringLiteral("Picture.PropData"), QString::fromLatin1(png.toHex()));
    }
    return n;
}
} // namespace

// Copies the pages, but the items go on sharing their style objects, so appending the same report
// twice adds no styles to the output of toData.
void PreparedReport::append(const PreparedReport &other)
{
    for (const auto &p : other.m_pages)
        m_pages.push_back(p);
}

QString PreparedReport::text(const PreparedItem &item, int pageIndex) const
{
    // The macros stay in the stored text, so later appends change the result: after a 2-page
    // report is appended to a 3-page one, its first page has index 3 and reads as 4 of 5.
    if (!item.text.contains(kPageMacro) && !item.text.contains(kTotalPagesMacro))
        return item.text;
    QString t = item.text;
    t.replace(kPageMacro, QString::number(pageIndex + 1));
    t.replace(kTotalPagesMacro, QString::number(pageCount()));
    return t;
}

QStringList PreparedReport::pageTexts(int pageIndex) const
{
    QStringList out;
    for (const auto &item : page(pageIndex).items) {
        // Other items are left out, barcode data included, so a position in the result is not an
        // index into the page's items.
        if (item.object->type != ObjectType::Memo)
            continue;
        const QString t = text(item, pageIndex);
        out.append(item.object->allowHtmlTags ? MemoLayout::plainText(t) : t);
    }
    return out;
}

QByteArray PreparedReport::toData() const
{
    TemplateNode root(QStringLiteral("PreparedReport"));
    auto *styles = root.addChild(std::make_unique<TemplateNode>(QStringLiteral("Styles")));
    QHash<const ReportObject *, int> index;
    for (const auto &p : m_pages) {
        for (const auto &item : p.items) {
            // Styles are told apart by pointer, not by content: two equal but separate objects are
            // written as two styles.
            if (index.contains(item.object.get()))
                continue;
            // The size is taken before the insert, so the first style gets 0 and each number
            // equals the position of the child added next. loadData looks styles up by that
            // position.
            index.insert(item.object.get(), int(index.size()));
            styles->addChild(styleNode(*item.object));
        }
    }
    for (const auto &p : m_pages) {
        auto *pn = root.addChild(std::make_unique<TemplateNode>(QStringLiteral("Page")));
        pn->setAttr(QStringLiteral("Width"), numberText(p.widthMm));
        pn->setAttr(QStringLiteral("Height"), numberText(p.heightMm));
        pn->setAttr(QStringLiteral("Landscape"), attr::formatBool(p.landscape));
        pn->setAttr(QStringLiteral("Margins"), QStringLiteral("%1 %2 %3 %4").arg(numberText(p.leftMargin), numberText(p.topMargin),
                                                                          numberText(p.rightMargin), numberText(p.bottomMargin)));
        pn->setAttr(QStringLiteral("Frame.Typ"), QString::number(p.frame.sides));
        pn->setAttr(QStringLiteral("Frame.Width"), numberText(p.frame.width));
        pn->setAttr(QStringLiteral("Frame.Color"), QString::number(p.frame.color));
        for (const auto &item : p.items) {
            auto *in = pn->addChild(std::make_unique<TemplateNode>(QStringLiteral("Item")));
            in->setAttr(QStringLiteral("Style"), QString::number(index.value(item.object.get())));
            in->setAttr(QStringLiteral("Rect"), QStringLiteral("%1 %2 %3 %4").arg(numberText(item.rect.x()), numberText(item.rect.y()),
                                                                            numberText(item.rect.width()), numberText(item.rect.height())));
            // Empty content is left out here and below; loadData reads a missing attribute as
            // empty text, unchecked or no image.
            if (!item.text.isEmpty())
                in->setAttr(QStringLiteral("Text"), item.text);
            if (!item.rtf.isEmpty())
                in->setAttr(QStringLiteral("Rtf"), QString::fromLatin1(item.rtf.toBase64()));
            if (item.checked)
                in->setAttr(QStringLiteral("Checked"), QStringLiteral("True"));
            if (!item.image.isNull()) {
                QByteArray png;
                QBuffer b(&png);
                b.open(QIODevice::WriteOnly);
                item.image.save(&b, "PNG");
                in->setAttr(QStringLiteral("Image"), QString::fromLatin1(png.toBase64()));
            }
        }
    }
    // The magic stays outside the compressed part, so loadData can reject a foreign file before it
    // tries to unpack anything.
    return kMagic + qCompress(TemplateWriter::write(root), 6);
}

void PreparedReport::loadData(const QByteArray &data)
{
    if (!data.startsWith(kMagic))
        throw ReportError(QStringLiteral("不是预览报表文件"));
    const QByteArray xml = qUncompress(data.mid(kMagic.size()));
    // qUncompress returns an empty array when the data is corrupt.
    if (xml.isEmpty())
        throw ReportError(QStringLiteral("预览报表文件已损坏"));
    auto root = TemplateReader::parse(xml);
    std::vector<std::shared_ptr<const ReportObject>> styles;
    std::vector<PreparedPage> pages;
    auto numbers = [](const QString &t) {
        QList<double> out;
        for (const QString &p : t.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            out.append(attr::number(p));
        // Padding makes the four fixed indexes used below valid even if the attribute is missing
        // or short: "10 20" becomes 10, 20, 0, 0.
        while (out.size() < 4)
            out.append(0);
        return out;
    };
    for (const auto &c : root->children()) {
        if (c->tag() == QLatin1String("Styles")) {
            for (const auto &s : c->children()) {
                ReportObject o = ReportObject::fromNode(*s, FontSpec());
                // The parsed tree is destroyed when this function returns, while the style lives
                // on in the items, so it must not keep a pointer into the tree.
                o.node = nullptr;
                styles.push_back(std::make_shared<const ReportObject>(std::move(o)));
            }
        } else if (c->tag() == QLatin1String("Page")) {
            PreparedPage p;
            p.widthMm = attr::number(c->attr(QStringLiteral("Width")), 210);
            p.heightMm = attr::number(c->attr(QStringLiteral("Height")), 297);
            p.landscape = attr::boolean(c->attr(QStringLiteral("Landscape")), false);
            const auto m = numbers(c->attr(QStringLiteral("Margins")));
            p.leftMargin = m[0]; p.topMargin = m[1]; p.rightMargin = m[2]; p.bottomMargin = m[3];
            p.frame = attr::frame(*c);
            for (const auto &i : c->children()) {
                const int s = int(attr::integer(i->attr(QStringLiteral("Style")), -1));
                // A missing Style reads as -1 and is refused. With 3 styles only 0 to 2 pass, and
                // a page placed before the Styles element fails here too, as soon as it has an
                // item.
                if (s < 0 || s >= int(styles.size()))
                    throw ReportError(QStringLiteral("预览报表文件已损坏"));
                PreparedItem item;
                item.object = styles[size_t(s)];
                const auto r = numbers(i->attr(QStringLiteral("Rect")));
                item.rect = QRectF(r[0], r[1], r[2], r[3]);
                item.text = i->attr(QStringLiteral("Text"));
                item.rtf = QByteArray::fromBase64(i->attr(QStringLiteral("Rtf")).toLatin1());
                item.checked = attr::boolean(i->attr(QStringLiteral("Checked")), false);
                if (i->has(QStringLiteral("Image")))
                    item.image.loadFromData(QByteArray::fromBase64(i->attr(QStringLiteral("Image")).toLatin1()), "PNG");
                p.items.push_back(std::move(item));
            }
            pages.push_back(std::move(p));
        }
    }
    // Assigned last, so an exception thrown above leaves the current pages as they were.
    m_pages = std::move(pages);
}

void PreparedReport::saveFile(const QString &path) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
    // keeps the old file. commit also fails after an earlier write error, which is why the result
    // of write needs no check of its own.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("无法写入文件 %1：%2").arg(path, f.errorString()));
    f.write(toData());
    if (!f.commit())
        throw ReportError(QStringLiteral("无法写入文件 %1：%2").arg(path, f.errorString()));
}

void PreparedReport::loadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("无法打开文件 %1：%2").arg(path, f.errorString()));
    loadData(f.readAll());
}

} // namespace report
