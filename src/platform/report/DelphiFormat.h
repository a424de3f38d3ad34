#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace report {

// Number, date and value texts the way the format's display formats and
// functions produce them (Delphi Format, FormatFloat, FormatDateTime and the
// default text of a value). Decimal mark '.', thousands ',', dates
// yyyy-mm-dd as Chinese Windows shows them.
class DelphiFormat
{
public:
    // Format with one argument: %[-][width][.prec](d|u|f|n|m|e|g|s|x).
    static QString format(const QString &pattern, const QVariant &value, const QString &decimalSeparator = QString());
    // FormatFloat: "0.00", "#,##0.00", "0.##", sections split by ';'.
    static QString formatFloat(const QString &pattern, double value);
    // FormatDateTime: yyyy yy mm m dd d ddd dddd hh h nn n ss s zzz am/pm, "quoted" or 'quoted' literals.
    static QString formatDateTime(const QString &pattern, const QDateTime &value);
    // The text a value prints as when no format applies.
    static QString toText(const QVariant &value);
    static QString floatToStr(double value);
    static bool isNumber(const QVariant &value);
    static double toNumber(const QVariant &value, bool *ok = nullptr);
    static QDateTime toDateTime(const QVariant &value, bool *ok = nullptr);
};

} // namespace report
