/*
 * Settles the type a table column is sent as and turns SQLite's values into what a column of that
 * type carries. The type comes from a declaration or, where there is only data, from the values
 * themselves; the conversions then switch on it. Dates, stamps and decimals stay text throughout,
 * and an unreadable date becomes an invalid QVariant, the same as a stored null. The two ways of
 * converting, from a QVariant and straight from a statement, have to agree for every type and
 * storage class.
 */
#include "WireValues.h"

#include "SqliteDb.h"

#include <QDate>
#include <QRegularExpression>
#include <sqlite3.h>

namespace wirevalues {

namespace {

// The bounds test inside makes a short text answer false, so callers may ask before they check the
// length. isDigit also accepts digits of other scripts, which number() would turn into nonsense,
// hence the limit of 127.
bool digitsAt(const QString &s, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        if (i >= s.size() || !s[i].isDigit() || s[i].unicode() > 127)
            return false;
    return true;
}

// The number the ASCII digits from..from+count-1 of s stand for (checked by digitsAt).
int number(const QString &s, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i)
        n = n * 10 + (s[i].unicode() - '0');
    return n;
}

QString decimalOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    // QVariant's own text of a double is its shortest exact form, so 0.1 + 0.2 would show as
    // 0.30000000000000004; 15 digits give 0.3.
    if (v.typeId() == QMetaType::Double)
        return wirevalues::decimalText(v.toDouble());
    return v.toString();
}

}   // namespace

TypeInfo text()
{
    return {rpc::ftWideString, 255, 255, 0};
}
TypeInfo integers(bool wide)
{
    return wide ? TypeInfo{rpc::ftInt64, 8, 19, 0} : TypeInfo{rpc::ftInt32, 4, 10, 0};
}
// The same values a bare "decimal" gets in fromDeclared.
TypeInfo decimals()
{
    return {rpc::ftBcd, 4, 18, 4};
}
TypeInfo dates()
{
    return {rpc::ftDate, 4, 0, 0};
}
TypeInfo stamps()
{
    return {rpc::ftTimestamp, 16, 0, 0};
}

TypeInfo fromDeclared(const QString &declared)
{
    const QString d = declared.trimmed().toLower();
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)(?:\\s*,\\s*(\\d+))?\\)"));
    const auto m = sized.match(d);
    // A size of 0 means none was given, or one too large for an int, and the defaults below apply.
    const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (d == QLatin1String("integer") || d == QLatin1String("int"))
        return integers(false);
    if (d == QLatin1String("bigint"))
        return integers(true);
    if (d == QLatin1String("bit"))
        return {rpc::ftBoolean, 2, 1, 0};
    // "decimal(10,2)" gives scale 2 and precision 10. "decimal(10)" matches with an empty second
    // group, which reads as scale 0, not as the default 4 of a bare "decimal".
    if (d.startsWith(QLatin1String("decimal")) || d.startsWith(QLatin1String("numeric")) || d == QLatin1String("money"))
        return {rpc::ftBcd, m.hasMatch() ? m.captured(2).toInt() : 4, n ? n : 18,
                m.hasMatch() ? m.captured(2).toInt() : 4};
    if (d == QLatin1String("datetime"))
        return stamps();
    if (d == QLatin1String("date"))
        return dates();
    if (d == QLatin1String("float") || d == QLatin1String("real") || d == QLatin1String("double"))
        return {rpc::ftDouble, 8, 15, 0};
    if (d == QLatin1String("blob"))
        return {rpc::ftBlob, 0, 0, 0};
    // Any name not matched above is text: "varchar(50)" gets 50, "text" gets 255.
    return {rpc::ftWideString, n ? n : 255, n ? n : 255, 0};
}

QString decimalText(double d)
{
    // From 1e15 on, this format switches to an exponent ("1e+15"), which is why
    // wirejson::decimalText takes its quick way only below that and calls this for the rest.
    return QString::number(d, 'g', 15);
}

// Checked by hand and passed on as text, since parsing every stamp of a large
// reply as a date-time is costly. A text that is no date reads as null, as a
// bad date did in the original.
QString wireDate(const QString &s)
{
    // The order matters: the length is checked before s[4] and s[7] are read. wirejson::asciiDate
    // repeats these rules on raw bytes, so the two must change together.
    if (!digitsAt(s, 0, 4) || s.size() < 10 || s[4] != QLatin1Char('-') || !digitsAt(s, 5, 2) ||
        s[7] != QLatin1Char('-') || !digitsAt(s, 8, 2))
        return {};
    if (!QDate::isValid(number(s, 0, 4), number(s, 5, 2), number(s, 8, 2)))
        return {};
    // Only the first ten characters count: "2024-02-29 10:00" gives "2024-02-29", while
    // "2024-02-30" was refused above.
    return s.size() == 10 ? s : s.left(10);
}

QString wireStamp(const QString &s)
{
    const QString date = wireDate(s);
    if (date.isEmpty())
        return {};
    if (s.size() == 10)
        return date + QStringLiteral(" 00:00:00.000");
    const QChar sep = s.size() > 10 ? s[10] : QChar();
    if ((sep != QLatin1Char(' ') && sep != QLatin1Char('T')) || !digitsAt(s, 11, 2) || s.size() < 16 ||
        s[13] != QLatin1Char(':') || !digitsAt(s, 14, 2))
        return {};
    // Seconds are optional: "2024-05-01T08:30" becomes "2024-05-01 08:30:00.000".
    const bool seconds = s.size() >= 19 && s[16] == QLatin1Char(':') && digitsAt(s, 17, 2);
    int msDigits = -1;   // no fraction
    if (s.size() > 20 && s[19] == QLatin1Char('.')) {
        msDigits = 0;
        // Digits past the third are dropped, not rounded: ".1299" is sent as ".129".
        while (20 + msDigits < s.size() && msDigits < 3 && s[20 + msDigits].isDigit())
            ++msDigits;
    }
    if (number(s, 11, 2) > 23 || number(s, 14, 2) > 59 || (seconds && number(s, 17, 2) > 59))
        return {};
    // Most stored stamps are in the wire's form already.
    if (s.size() == 23 && sep == QLatin1Char(' ') && seconds && msDigits == 3)
        return s;
    // A short fraction is padded on the right, since ".5" is 500 milliseconds, not 5.
    return date + QLatin1Char(' ') + s.mid(11, 5) + (seconds ? s.mid(16, 3) : QStringLiteral(":00")) +
           QLatin1Char('.') +
           (msDigits > 0 ? s.mid(20, msDigits).leftJustified(3, QLatin1Char('0')) : QStringLiteral("000"));
}

QVariant wireValue(const QVariant &v, int type)
{
    if (v.isNull())
        return {};
    switch (type) {
    case rpc::ftBcd:
        return decimalOf(v);
    case rpc::ftDouble:
        return v.toDouble();
    case rpc::ftBoolean:
        return v.typeId() == QMetaType::QString
                   ? QVariant(v.toString() != QLatin1String("0") && !v.toString().isEmpty())
                   : QVariant(v.toLongLong() != 0);
    case rpc::ftTimestamp: {
        const QString stamp = wireStamp(v.toString());
        // An empty text would be sent as a value, so a failed reading is turned into null here.
        return stamp.isEmpty() ? QVariant() : QVariant(stamp);
    }
    case rpc::ftDate: {
        const QString date = wireDate(v.toString());
        return date.isEmpty() ? QVariant() : QVariant(date);
    }
    case rpc::ftInt32:
    case rpc::ftInt64:
        // The cast cuts toward zero, 2.7 to 2, where QVariant's toLongLong would round to 3.
        return v.typeId() == QMetaType::Double ? QVariant(qlonglong(v.toDouble())) : QVariant(v.toLongLong());
    default:
        return v.typeId() == QMetaType::Double ? QVariant(decimalText(v.toDouble())) : QVariant(v.toString());
    }
}

// The common stored forms are read straight from SQLite, the rest as
// wireValue reads them.
QVariant wireValueAt(const SqliteStatement &st, int i, int type)
{
    const int storage = st.storageType(i);
    if (storage == SQLITE_NULL)
        return {};
    switch (type) {
    case rpc::ftInt32:
    case rpc::ftInt64:
        if (storage == SQLITE_INTEGER)
            return QVariant(qlonglong(st.integer(i)));
        // A real or a text in an integer column leaves the switch and is converted by wireValue at
        // the end.
        break;
    case rpc::ftBcd:
        if (storage == SQLITE_INTEGER)
            return QString::number(st.integer(i));
        if (storage == SQLITE_FLOAT)
            return decimalText(st.real(i));
        if (storage == SQLITE_TEXT)
            return st.text(i);
        break;
    case rpc::ftTimestamp:
        if (storage == SQLITE_TEXT) {
            const QString stamp = wireStamp(st.text(i));
            return stamp.isEmpty() ? QVariant() : QVariant(stamp);
        }
        break;
    case rpc::ftDate:
        if (storage == SQLITE_TEXT) {
            const QString date = wireDate(st.text(i));
            return date.isEmpty() ? QVariant() : QVariant(date);
        }
        break;
    case rpc::ftWideString:
        if (storage == SQLITE_TEXT)
            return st.text(i);
        break;
    default:
        break;
    }
    return wireValue(st.value(i), type);
}

// Each flag starts true and is cleared by the first value that contradicts it; nulls say nothing
// about the type. Every row must reach as far as column.
TypeInfo fromValues(const QVector<QVector<QVariant>> &rows, int column)
{
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}(\\.\\d{1,3})?$"));
    bool any = false, allInt = true, allNumber = true, allDate = true, allStamp = true, wide = false;
    for (const auto &row : rows) {
        const QVariant &v = row[column];
        if (v.isNull())
            continue;
        any = true;
        const int t = v.typeId();
        if (t != QMetaType::LongLong)
            allInt = false;
        if (t != QMetaType::LongLong && t != QMetaType::Double)
            allNumber = false;
        // One value outside 32 bits, such as 2147483648, widens the whole column.
        if (t == QMetaType::LongLong && (v.toLongLong() > INT32_MAX || v.toLongLong() < INT32_MIN))
            wide = true;
        const QString s = t == QMetaType::QString ? v.toString() : QString();
        if (t != QMetaType::QString || !date.match(s).hasMatch())
            allDate = false;
        if (t != QMetaType::QString || !stamp.match(s).hasMatch())
            allStamp = false;
    }
    // Without a value all the flags are still true, so this test must come before them or an empty
    // column would pass for integers.
    if (!any)
        return text();
    if (allInt)
        return integers(wide);
    // Reached with at least one double, as integers alone have returned already.
    if (allNumber)
        return decimals();
    if (allDate)
        return dates();
    if (allStamp)
        return stamps();
    // Dates mixed with stamps also end here, since each clears the other's flag.
    return text();
}

}   // namespace wirevalues
