#include "ImportRun.h"

#include "core/ErrorLog.h"

#include <QRegularExpression>
#include <cmath>

QString TrimCell(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

std::optional<double> CellNumber(const QString &cell)
{
    if (cell.isEmpty())
        return std::nullopt;
    QString t = cell;
    for (QChar &c : t) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            c = QChar(char16_t(u'0' + (u - 0xFF10)));
        else if (u == 0xFF0E)
            c = QLatin1Char('.');
        else if (u == 0xFF0C)
            c = QLatin1Char(',');
        else if (u == 0xFF0D || u == 0x2212)
            c = QLatin1Char('-');
        else if (u == 0xFF0B)
            c = QLatin1Char('+');
    }
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    if (grouped.match(t).hasMatch())
        t.remove(QLatin1Char(','));
    else if (!plain.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString ImportErrorLogText(const QStringList &errors, const QDateTime &end)
{
    const QString stamp = QStringLiteral("【") + end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("】");
    QString text;
    for (const QString &e : errors)
        text += e + stamp + QStringLiteral("\r\n");
    return text;
}

void WriteImportErrorLog(const QStringList &errors)
{
    if (!errors.isEmpty())
        WriteErrorLog(ImportErrorLogText(errors, QDateTime::currentDateTime()));
}
