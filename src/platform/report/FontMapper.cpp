/*
 * Turns a template's font name and spec into a QFont. A name goes through resolve(), which puts a
 * metric-compatible Latin family first and one Chinese family after it; chineseFamily() picks that
 * one from a preference list and asks keepsTextInPdf() which candidates survive a PDF export.
 * Family lists and PDF verdicts stay in two static tables for the life of the process, so a font
 * installed later goes unnoticed for a name already resolved. families() still holds its own mutex
 * when the second one is taken; the opposite order elsewhere could deadlock.
 */
#include "FontMapper.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

namespace report {

namespace {

enum class Kind { Serif, Sans, Kai, Fang, Mono };

// The first match wins, so order matters: 仿宋 contains 宋 and would come out as Serif if the Fang
// test ran later.
Kind kindOf(const QString &name)
{
    const QString n = name.toLower();
    if (n.contains(QLatin1String("courier")) || n.contains(QLatin1String("mono")) || n.contains(QLatin1String("consolas")))
        return Kind::Mono;
    if (n.contains(QStringLiteral("楷")) || n.contains(QLatin1String("kai")))
        return Kind::Kai;
    if (n.contains(QStringLiteral("仿宋")) || n.contains(QLatin1String("fangsong")))
        return Kind::Fang;
    if (n.contains(QStringLiteral("宋")) || n.contains(QLatin1String("simsun")) || n.contains(QLatin1String("times"))
        || n.contains(QLatin1String("serif")) || n.contains(QLatin1String("ming")))
        return Kind::Serif;
    return Kind::Sans;
}

// The order of candidates decides, not that of installed. The result has the installed spelling,
// which chineseFamily() needs for its exact comparison later.
QString firstInstalled(const QStringList &candidates, const QStringList &installed)
{
    for (const QString &c : candidates)
        for (const QString &f : installed)
            if (f.compare(c, Qt::CaseInsensitive) == 0)
                return f;
    return {};
}

// The Windows fonts that have a metric-compatible font on Debian.
QString metricCompatible(const QString &name)
{
    // Keys are lower case because the name is lowered before the lookup, and they match whole
    // names: "Arial" is found, "Arial Narrow" is not.
    static const QList<QPair<QStringList, QString>> table = {
        {{QStringLiteral("arial"), QStringLiteral("helvetica")}, QStringLiteral("Liberation Sans")},
        {{QStringLiteral("times new roman"), QStringLiteral("times")}, QStringLiteral("Liberation Serif")},
        {{QStringLiteral("courier new"), QStringLiteral("courier")}, QStringLiteral("Liberation Mono")},
        {{QStringLiteral("calibri")}, QStringLiteral("Carlito")},
    };
    const QString n = name.trimmed().toLower();
    for (const auto &entry : table)
        if (entry.first.contains(n))
            return entry.second;
    return {};
}

// The characters a report prints: ASCII, CJK punctuation, the unified
// ideographs and the full-width forms.
bool printedCharacter(char16_t c)
{
    return (c >= 0x21 && c <= 0x7e) || (c >= 0x3001 && c <= 0x303f) || (c >= 0x4e00 && c <= 0x9fff)
        || (c >= 0xff01 && c <= 0xff5e) || c == 0xffe5;
}

bool readsBackFromPdf(const QString &family)
{
    if (!QFontDatabase::hasFamily(family))
        return false;
    QFont font(family);
    font.setPixelSize(32);
    // Without merging, a character the font lacks stays missing instead of being drawn from
    // another font. The family name is compared below because a request can be answered with a
    // substitute.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0)
        return false;

    // The PDF writer names a glyph by the lowest character that maps to it.
    QString all;
    all.reserve(0x10000);
    // One UTF-16 unit per character keeps glyph i paired with character i. Surrogates are left
    // out, as they are no characters by themselves.
    for (char32_t c = 1; c < 0x10000; ++c)
        if (!QChar::isSurrogate(c))
            all.append(QChar(char16_t(c)));
    const QList<quint32> glyphs = raw.glyphIndexesForString(all);
    if (glyphs.size() != all.size())
        return false;
    QHash<quint32, char16_t> named;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Glyph 0 stands for a missing character, so sharing it is no clash.
        if (!glyphs.at(i))
            continue;
        const char16_t c = all.at(i).unicode();
        const auto it = named.constFind(glyphs.at(i));
        // Characters come in ascending order, so the stored one is the lowest for its glyph. If ⽔
        // (U+2F54) and 水 (U+6C34) share a glyph, ⽔ is stored first and 水, a printed character,
        // ends the test with false.
        if (it == named.constEnd())
            named.insert(glyphs.at(i), c);
        else if (printedCharacter(c))
            return false;
    }

    // It names only the glyphs of the font's map: a glyph the shaper puts in
    // their place (Noto CJK's digits after Latin letters) has no text at all.
    const QString probe = QStringLiteral("KH0104 SF202612150001 No.12 户号：0104 合计¥123.45元 ABC 2026-12-15");
    const QList<quint32> mapped = raw.glyphIndexesForString(probe);
    const QSet<quint32> allowed(mapped.cbegin(), mapped.cend());
    QTextLayout layout(probe, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        for (const quint32 g : run.glyphIndexes())
            if (!allowed.contains(g))
                return false;
    return true;
}

QString chineseFamily(const QString &name)
{
    const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    const Kind kind = kindOf(name);
    // The fonts the program installs first: the layouts were made with them.
    QStringList wanted;
    if (kind == Kind::Mono)
        wanted << QStringLiteral("WenQuanYi Micro Hei Mono") << QStringLiteral("WenQuanYi Zen Hei Mono");
    // Stands before the families of the kind, so a Kai name gets a Kai font only where this one is
    // missing or fails the PDF test.
    wanted << QStringLiteral("WenQuanYi Micro Hei");
    switch (kind) {
    case Kind::Serif:
    case Kind::Fang:
        wanted << QStringLiteral("AR PL UMing CN") << QStringLiteral("AR PL SungtiL GB") << QStringLiteral("Noto Serif CJK SC");
        break;
    case Kind::Kai:
        wanted << QStringLiteral("AR PL UKai CN") << QStringLiteral("AR PL KaitiM GB");
        break;
    case Kind::Mono:
        wanted << QStringLiteral("Noto Sans Mono CJK SC");
        break;
    case Kind::Sans:
        break;
    }
    wanted << QStringLiteral("WenQuanYi Zen Hei") << QStringLiteral("Droid Sans Fallback")
           << QStringLiteral("Noto Sans CJK SC");

    // Keeps the order of preference. Families that fail the PDF test stay in the list for the last
    // resort below.
    QStringList present;
    for (const QString &w : wanted)
        if (const QString f = firstInstalled({w}, installed); !f.isEmpty())
            present << f;
    for (const QString &f : std::as_const(present))
        if (FontMapper::keepsTextInPdf(f))
            return f;
    for (const QString &f : installed)
        if (!present.contains(f) && FontMapper::keepsTextInPdf(f))
            return f;
    // Only fonts whose PDF text differs from the print: print with them all
    // the same.
    if (!present.isEmpty())
        return present.constFirst();
    if (!installed.isEmpty())
        return installed.constFirst();
    return {};
}

QStringList resolve(const QString &name)
{
    // The list is never returned empty, which FontMapper::family() relies on when it takes the
    // first entry.
    QStringList found;
    const QString latin = metricCompatible(name);
    if (!latin.isEmpty() && QFontDatabase::hasFamily(latin))
        found << latin;
    if (const QString chinese = chineseFamily(name); !chinese.isEmpty())
        found << chinese;
    // No Chinese font at all: the desktop's own font, never a name that is
    // not installed.
    if (found.isEmpty())
        found << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return found;
}

} // namespace

QStringList FontMapper::families(const QString &windowsName)
{
    static QMutex mutex;
    static QHash<QString, QStringList> cache;
    // Held while resolving, so a second thread waits for the result instead of repeating the font
    // search.
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(windowsName);
    if (it != cache.constEnd())
        return *it;
    const QStringList f = resolve(windowsName);
    cache.insert(windowsName, f);
    return f;
}

bool FontMapper::keepsTextInPdf(const QString &family)
{
    static QMutex mutex;
    static QHash<QString, bool> verdicts;
    {
        QMutexLocker lock(&mutex);
        if (const auto it = verdicts.constFind(family); it != verdicts.constEnd())
            return *it;
    }
    // Runs unlocked because it maps the whole 16-bit range and is slow. Two threads may test one
    // family at once; they store the same verdict.
    const bool keeps = readsBackFromPdf(family);
    QMutexLocker lock(&mutex);
    verdicts.insert(family, keeps);
    return keeps;
}

QFont FontMapper::font(const FontSpec &spec)
{
    QFont f;
    f.setFamilies(families(spec.name));
    // The sign of the height is dropped: -13 and 13 both give 13 pixels. A height of 0 becomes 1,
    // as QFont takes no pixel size below that.
    f.setPixelSize(qMax(1, spec.height < 0 ? -spec.height : spec.height));
    f.setBold(spec.style & FontBold);
    f.setItalic(spec.style & FontItalic);
    f.setUnderline(spec.style & FontUnderline);
    f.setStrikeOut(spec.style & FontStrikeOut);
    if (spec.stretch != 100)
        f.setStretch(qBound(1, spec.stretch, 4000));
    // Unhinted glyphs keep their proportions at any scale, so text measured for the screen fits in
    // print too.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

} // namespace report
