#include "FontMapper.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>

namespace report {

namespace {

enum class Kind { Serif, Sans, Kai, Fang, Mono };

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

QString chineseFamily(const QString &name)
{
    const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QStringList wanted;
    switch (kindOf(name)) {
    case Kind::Serif:
        wanted = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL SungtiL GB")};
        break;
    case Kind::Kai:
        wanted = {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB")};
        break;
    case Kind::Fang:
        wanted = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")};
        break;
    case Kind::Mono:
        wanted = {QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("Noto Sans Mono CJK SC"),
                  QStringLiteral("WenQuanYi Zen Hei Mono")};
        break;
    case Kind::Sans:
        break;
    }
    wanted << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("WenQuanYi Micro Hei")
           << QStringLiteral("WenQuanYi Zen Hei") << QStringLiteral("Droid Sans Fallback");
    QString found = firstInstalled(wanted, installed);
    if (found.isEmpty() && !installed.isEmpty())
        found = installed.first();
    if (found.isEmpty())
        found = name;   // no Chinese font at all: let the system fall back
    return found;
}

QStringList resolve(const QString &name)
{
    const QString chinese = chineseFamily(name);
    const QString latin = metricCompatible(name);
    if (!latin.isEmpty() && QFontDatabase::hasFamily(latin))
        return {latin, chinese};
    return {chinese};
}

} // namespace

QStringList FontMapper::families(const QString &windowsName)
{
    static QMutex mutex;
    static QHash<QString, QStringList> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(windowsName);
    if (it != cache.constEnd())
        return *it;
    const QStringList f = resolve(windowsName);
    cache.insert(windowsName, f);
    return f;
}

QFont FontMapper::font(const FontSpec &spec)
{
    QFont f;
    f.setFamilies(families(spec.name));
    f.setPixelSize(qMax(1, spec.height < 0 ? -spec.height : spec.height));
    f.setBold(spec.style & FontBold);
    f.setItalic(spec.style & FontItalic);
    f.setUnderline(spec.style & FontUnderline);
    f.setStrikeOut(spec.style & FontStrikeOut);
    if (spec.stretch != 100)
        f.setStretch(qBound(1, spec.stretch, 4000));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

} // namespace report
