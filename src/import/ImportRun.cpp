/*
 * Gives the imports their common handling of cell texts and of the error log. TrimCell cuts the
 * ends of a cell; CellNumber turns full-width characters into ASCII, lets AsciiNumberForm judge
 * the form, and converts only a text whose whole length fits. ImportErrorLogText joins the errors
 * of a run into one text, which WriteImportErrorLog writes with the current time.
 */
#include "ImportRun.h"

#include "core/ErrorLog.h"

#include <QRegularExpression>
#include <cmath>

QString TrimCell(const QString &text)
{
    // The two ends close in on each other and never cross, so a cell of blanks alone gives an
    // empty text.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

namespace {

enum class NumberForm { None, Plain, Grouped };

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The form of a number text made of ASCII signs, digits, points, commas and
// exponent marks alone, read as the patterns below read it: plain
// ([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?) or grouped by thousands
// ([+-]?\d{1,3}(,\d{3})+(\.\d*)?). A text with any other character is
// left to the patterns (nullopt): a cell's number is read for every cell of
// an import, and the patterns cost more than the rest of its reading.
std::optional<NumberForm> AsciiNumberForm(QStringView t)
{
    for (const QChar c : t)
        if (!IsAsciiDigit(c) && !QStringView(u"+-.,eE").contains(c))
            return std::nullopt;
    const qsizetype n = t.size();
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && IsAsciiDigit(t[i]))
            ++i;
        return i - from;
    };
    auto sign = [&] {
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
    };
    auto point = [&] {
        if (i < n && t[i] == QLatin1Char('.')) {
            ++i;
            return true;
        }
        return false;
    };

    sign();
    const qsizetype whole = digits();
    // A comma counts only after one to three leading digits. "1,234.50" passes as grouped;
    // "1234,567" skips this branch, stops at its comma below and is refused.
    if (whole >= 1 && whole <= 3 && i < n && t[i] == QLatin1Char(',')) {
        while (i < n && t[i] == QLatin1Char(',')) {
            ++i;
            // Each comma needs exactly three digits after it, so "12,34" is no number rather than
            // 1234.
            if (digits() != 3)
                return NumberForm::None;
        }
        if (point())
            digits();
        return i == n ? NumberForm::Grouped : NumberForm::None;
    }
    if (whole > 0) {
        if (point())
            digits();
    } else if (!point() || digits() == 0) {
        return NumberForm::None;
    }
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        sign();
        if (digits() == 0)
            return NumberForm::None;
    }
    // Anything left over, such as a second point in "1.2.3", refuses the text as a whole.
    return i == n ? NumberForm::Plain : NumberForm::None;
}

}   // namespace

std::optional<double> CellNumber(const QString &cell)
{
    if (cell.isEmpty())
        return std::nullopt;
    QString t = cell;
    // Replaces one character by one, so "－３．５" becomes "-3.5" before its form is judged.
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
    bool grouped = false;
    if (const std::optional<NumberForm> form = AsciiNumberForm(t)) {
        if (*form == NumberForm::None)
            return std::nullopt;
        grouped = *form == NumberForm::Grouped;
    } else {
        static const QRegularExpression plainForm(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        static const QRegularExpression groupedForm(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
        grouped = groupedForm.match(t).hasMatch();
        if (!grouped && !plainForm.match(t).hasMatch())
            return std::nullopt;
    }
    if (grouped)
        t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The form alone does not bound the size: "1e999" is well formed but too large for a double,
    // and is refused here.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString ImportErrorLogText(const QStringList &errors, const QDateTime &end)
{
    // Made once before the loop, so the lines of one run share the same time.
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
