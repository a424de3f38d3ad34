/*
 * Converts variants to numbers, dates and display text, and applies three kinds of Delphi pattern:
 * Format, FormatFloat and FormatDateTime. toNumber and toDateTime bring a value to the type a
 * pattern needs, while toText and floatToStr supply the default text, also when a pattern is
 * empty. Both numeric formatters round through fixed, so they agree on halves and never print a
 * negative zero from it. No state is kept between calls.
 */
#include "DelphiFormat.h"

#include "Attributes.h"

#include <QLocale>
#include <cmath>

namespace report {

namespace {

// Puts a comma wherever the number of digits still to come is a multiple of three: 1234567 gets
// one before the 2 and one before the 5. Callers strip sign and fraction first, since each
// character counts as a digit.
QString groupThousands(const QString &digits)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

// Fixed-point text with round-half-away-from-zero, as Delphi rounds for display.
QString fixed(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Rounded half away from zero on the value's shortest decimal form (15
    // significant digits), so that 2.675 gives 2.68 like the amounts in
    // capitals do, without a nudge that grows with the value.
    const double scaled = QString::number(std::abs(value) * scale, 'g', 15).toDouble();
    double r = std::round(scaled) / scale;
    QString s = QString::number(r, 'f', decimals);
    // Testing the rounded value keeps the sign off zero: -0.001 with two decimals gives 0.00, not
    // -0.00.
    if (value < 0 && r != 0)
        s.prepend(QLatin1Char('-'));
    return s;
}

} // namespace

// Looks at the stored type only. Booleans, dates and numeric strings answer false, and toNumber
// handles them separately.
bool DelphiFormat::isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Null values and blank text count as a valid 0, so ok stays true for them; only text that does
// not parse sets ok to false, and it also returns 0.
double DelphiFormat::toNumber(const QVariant &v, bool *ok)
{
    if (ok) *ok = true;
    if (!v.isValid() || v.isNull())
        return 0;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return attr::toDelphiDateTime(toDateTime(v));
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return 0;
    bool good = false;
    // Commas are dropped as thousands marks, so "1,234.5" reads as 1234.5.
    const double d = QString(t).replace(QLatin1Char(','), QString()).toDouble(&good);
    if (ok) *ok = good;
    return good ? d : 0;
}

// Accepts dates, times, day numbers and text. When nothing fits, the result is an invalid
// QDateTime and ok is false; this includes an empty variant, which toNumber would accept.
QDateTime DelphiFormat::toDateTime(const QVariant &v, bool *ok)
{
    if (ok) *ok = true;
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    // 1899-12-30 is day zero of a TDateTime, so a bare time becomes a pure fraction of a day.
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    if (isNumber(v))
        return attr::fromDelphiDateTime(v.toDouble());
    const QString t = v.toString().trimmed();
    // Each format must match the whole text, so a date with a time is not cut down to its date by
    // a shorter format. ISO parsing is the last resort.
    for (const char *f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd", "yyyy/M/d H:mm:ss", "yyyy/M/d", "yyyy-MM-ddThh:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    if (iso.isValid())
        return iso;
    if (ok) *ok = false;
    return {};
}

QString DelphiFormat::floatToStr(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return QStringLiteral("NAN");
    // Whole numbers below 1e15 go through an integer so that they print without exponent or
    // fraction; 1200.0 becomes "1200".
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        s = s.toUpper();
    }
    return s;
}

QString DelphiFormat::toText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: case QMetaType::Float:
        return floatToStr(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        // A time of exactly midnight is left out, so a date stored as a date-time prints like a
        // plain date.
        if (d.time() == QTime(0, 0))
            return d.date().toString(QStringLiteral("yyyy-MM-dd"));
        return d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    default:
        return v.toString();
    }
}

// Copies literal characters and replaces each specifier with the same single value. A specifier is
// read in the fixed order minus sign, width, precision, letter; j walks ahead while i stays on the
// percent sign, so the original text can still be copied when the specifier is unusable.
QString DelphiFormat::format(const QString &pattern, const QVariant &value, const QString &decimalSeparator)
{
    QString out;
    const int n = int(pattern.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        int j = i + 1;
        bool left = false;
        if (j < n && pattern.at(j) == QLatin1Char('-')) { left = true; ++j; }
        int width = 0;
        while (j < n && pattern.at(j).isDigit()) width = width * 10 + pattern.at(j++).digitValue();
        int prec = -1;
        if (j < n && pattern.at(j) == QLatin1Char('.')) {
            ++j;
            prec = 0;
            while (j < n && pattern.at(j).isDigit()) prec = prec * 10 + pattern.at(j++).digitValue();
        }
        // The pattern ended before a letter came, so the rest is printed as it stands.
        if (j >= n) { out += pattern.mid(i); break; }
        const QChar kind = pattern.at(j).toLower();
        const double d = toNumber(value);
        QString piece;
        switch (kind.unicode()) {
        case 'd': case 'u': {
            piece = QString::number(qint64(std::llround(d)));
            // For integers the precision is a minimum number of digits, and the sign is not
            // counted: "%.5d" turns -42 into -00042.
            if (prec > 0) {
                const bool neg = piece.startsWith(QLatin1Char('-'));
                QString digits = neg ? piece.mid(1) : piece;
                digits = digits.rightJustified(prec, QLatin1Char('0'));
                piece = neg ? QLatin1Char('-') + digits : digits;
            }
            break;
        }
        case 'f': piece = fixed(d, prec < 0 ? 2 : prec); break;
        // The sign is taken off before grouping and put back outermost, so -1234.5 gives -1,234.50
        // for n, and for m the currency sign stands between the minus and the digits.
        case 'n': case 'm': {
            QString s = fixed(d, prec < 0 ? 2 : prec);
            const bool neg = s.startsWith(QLatin1Char('-'));
            if (neg) s.remove(0, 1);
            const int dot = int(s.indexOf(QLatin1Char('.')));
            QString intPart = dot < 0 ? s : s.left(dot);
            QString frac = dot < 0 ? QString() : s.mid(dot);
            s = groupThousands(intPart) + frac;
            if (kind == QLatin1Char('m'))
                s.prepend(QChar(0xA5));
            piece = neg ? QLatin1Char('-') + s : s;
            break;
        }
        // The precision counts all significant digits, while Qt counts those after the mark, hence
        // the minus one: "%.3e" turns 1234.5 into 1.23E+03.
        case 'e': piece = QString::number(d, 'E', prec < 0 ? 15 : qMax(0, prec - 1)); break;
        case 'g': piece = prec < 0 ? floatToStr(d) : QString::number(d, 'g', prec); break;
        case 'x': piece = QString::number(qint64(std::llround(d)), 16).toUpper(); break;
        // Works on the value's text instead of d; here the precision is a maximum length.
        case 's': piece = toText(value); if (prec >= 0) piece = piece.left(prec); break;
        default: piece = pattern.mid(i, j - i + 1); break;
        }
        // Only the fixed-point kinds change their marks. With "," as separator, 1,234.50 becomes
        // 1.234,50; with another separator the thousands commas stay.
        if (!decimalSeparator.isEmpty() && (kind == QLatin1Char('f') || kind == QLatin1Char('n') || kind == QLatin1Char('m'))) {
            // Swap the marks without letting one replacement feed the other.
            piece.replace(QLatin1Char('.'), QChar(0xE001));
            if (decimalSeparator == QLatin1String(","))
                piece.replace(QLatin1Char(','), QLatin1Char('.'));
            piece.replace(QChar(0xE001), decimalSeparator);
        }
        // The width only pads; longer text is never cut to fit.
        if (piece.size() < width)
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
        // j is on the letter, and the loop's own increment steps past it.
        i = j;
    }
    return out;
}

// Picks a section by the sign of the value, finds the digit mask in it, formats the absolute value
// by that mask and puts the text around the mask back. Rounding comes after the choice of section,
// so a tiny positive value still uses the first section even if it prints as zero.
QString DelphiFormat::formatFloat(const QString &patternIn, double value)
{
    // Sections: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (QChar c : patternIn) {
            // A semicolon inside quotes does not split. The quote marks are kept because the later
            // passes need them to tell literals from mask characters.
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                cur += c;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                cur += c;
            } else if (c == QLatin1Char(';')) {
                sections << cur;
                cur.clear();
            } else {
                cur += c;
            }
        }
        sections << cur;
    }
    QString pattern = sections.value(0);
    bool negativeSection = false;
    // An empty section falls back to the first one. A negative section brings its own sign, so no
    // minus is added: "0.00;(0.00)" prints -5 as (5.00).
    if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        pattern = sections.at(1);
        negativeSection = true;
    }
    if (value == 0 && sections.size() > 2 && !sections.at(2).isEmpty())
        pattern = sections.at(2);
    if (pattern.isEmpty())
        return floatToStr(value);

    // Find the number part: the first run of 0 # , . characters.
    int start = -1, end = -1;
    {
        QChar quote;
        for (int i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            if (!quote.isNull()) { if (c == quote) quote = QChar(); continue; }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) { quote = c; continue; }
            const bool numeric = c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
            if (numeric) {
                if (start < 0) start = i;
                end = i + 1;
            } else if (start >= 0 && c != QLatin1Char('E') && c != QLatin1Char('e')) {
                break;
            }
        }
    }
    // Drops the quote marks and keeps what they enclose.
    auto literal = [](const QString &text) {
        QString out;
        QChar quote;
        for (QChar c : text) {
            if (!quote.isNull()) { if (c == quote) quote = QChar(); else out += c; continue; }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) { quote = c; continue; }
            out += c;
        }
        return out;
    };
    // Without a mask the section is plain text and the value does not appear.
    if (start < 0)
        return literal(pattern);
    const QString num = pattern.mid(start, end - start);
    const int dot = int(num.indexOf(QLatin1Char('.')));
    const QString intSpec = dot < 0 ? num : num.left(dot);
    const QString fracSpec = dot < 0 ? QString() : num.mid(dot + 1);
    // A comma anywhere in the integer part turns on grouping; its position does not matter.
    const bool thousands = intSpec.contains(QLatin1Char(','));
    const int minInt = int(intSpec.count(QLatin1Char('0')));
    // Zeros and hashes together set the most decimals, and the last zero sets the fewest. For
    // "0.0#" that is two and one, so 1.5 prints as 1.5 and 1.25 as 1.25.
    const int maxFrac = int(fracSpec.count(QLatin1Char('0')) + fracSpec.count(QLatin1Char('#')));
    const int minFrac = int(fracSpec.lastIndexOf(QLatin1Char('0')) + 1);

    QString s = fixed(std::abs(value), maxFrac);
    const int sdot = int(s.indexOf(QLatin1Char('.')));
    QString ip = sdot < 0 ? s : s.left(sdot);
    QString fp = sdot < 0 ? QString() : s.mid(sdot + 1);
    // Only optional decimals are trimmed. With "0.##", 2 goes from 2.00 to an empty fraction, and
    // the decimal point is then left out too.
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // Without a 0 in the integer mask a lone zero is dropped: "#.00" prints 0.5 as .50.
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    if (ip.size() < minInt)
        ip = ip.rightJustified(minInt, QLatin1Char('0'));
    // Grouping follows the zero padding so that padded digits are grouped as well: "0,000" turns 7
    // into 0007 and then 0,007.
    if (thousands)
        ip = groupThousands(ip);
    QString body = ip;
    if (!fp.isEmpty())
        body += QLatin1Char('.') + fp;
    // Judges the digits that will be printed, so -0.001 under "0.00" loses its minus sign.
    const bool isZero = (ip.isEmpty() || ip.count(QLatin1Char('0')) + ip.count(QLatin1Char(',')) == ip.size())
                        && fp.count(QLatin1Char('0')) == fp.size();
    if (value < 0 && !negativeSection && !isZero)
        body.prepend(QLatin1Char('-'));
    // The minus sign belongs to body and therefore stands after any literal text before the mask.
    return literal(pattern.left(start)) + body + literal(pattern.mid(end));
}

// Reads the pattern in runs of one letter, ignoring case, and the length of a run picks the form.
// An m means month unless the last date or time field was an hour, so "yyyy-mm-dd hh:mm" prints
// month first and minutes later.
QString DelphiFormat::formatDateTime(const QString &pattern, const QDateTime &dt)
{
    if (pattern.isEmpty())
        return toText(dt);
    QString out;
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Must be known before the loop, because the marker usually follows the hour that it changes.
    const bool twelveHour = pattern.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
                         || pattern.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    bool lastWasHour = false;
    const int n = int(pattern.size());
    for (int i = 0; i < n;) {
        const QChar c = pattern.at(i);
        const QChar lc = c.toLower();
        int run = 1;
        while (i + run < n && pattern.at(i + run).toLower() == lc)
            ++run;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Without a closing quote the rest of the pattern is taken as literal text.
            const int close = int(pattern.indexOf(c, i + 1));
            if (close < 0) { out += pattern.mid(i + 1); break; }
            out += pattern.mid(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        // Tested ahead of the switch, which would otherwise read the m letters as months.
        if (pattern.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 5;
            continue;
        }
        if (pattern.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("A") : QStringLiteral("P");
            i += 3;
            continue;
        }
        switch (lc.unicode()) {
        case 'y':
            out += run <= 2 ? QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0')) : QString::number(d.year());
            lastWasHour = false;
            break;
        case 'm':
            // Separators such as ":" leave lastWasHour set, which is what makes "hh:mm" work. Runs
            // of three or more are month names even after an hour; the C locale keeps them English
            // on each system.
            if (lastWasHour && run <= 2)
                out += run == 2 ? QString::number(t.minute()).rightJustified(2, QLatin1Char('0')) : QString::number(t.minute());
            else if (run >= 4)
                out += QLocale::c().monthName(d.month());
            else if (run == 3)
                out += QLocale::c().monthName(d.month(), QLocale::ShortFormat);
            else
                out += run == 2 ? QString::number(d.month()).rightJustified(2, QLatin1Char('0')) : QString::number(d.month());
            lastWasHour = false;
            break;
        case 'd':
            if (run >= 4) out += QLocale::c().dayName(d.dayOfWeek());
            else if (run == 3) out += QLocale::c().dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else out += run == 2 ? QString::number(d.day()).rightJustified(2, QLatin1Char('0')) : QString::number(d.day());
            lastWasHour = false;
            break;
        case 'h': {
            int h = t.hour();
            // Midnight and noon both show as 12, and 13 shows as 1.
            if (twelveHour) { h %= 12; if (h == 0) h = 12; }
            out += run >= 2 ? QString::number(h).rightJustified(2, QLatin1Char('0')) : QString::number(h);
            lastWasHour = true;
            break;
        }
        case 'n':
            out += run >= 2 ? QString::number(t.minute()).rightJustified(2, QLatin1Char('0')) : QString::number(t.minute());
            lastWasHour = false;
            break;
        case 's':
            out += run >= 2 ? QString::number(t.second()).rightJustified(2, QLatin1Char('0')) : QString::number(t.second());
            lastWasHour = false;
            break;
        case 'z':
            out += run >= 3 ? QString::number(t.msec()).rightJustified(3, QLatin1Char('0')) : QString::number(t.msec());
            break;
        case 'c':
            out += toText(dt);
            break;
        default:
            out += pattern.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

} // namespace report
