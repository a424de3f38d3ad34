#include "LiteralList.h"

namespace {

// SQLite's affinity of a declared type: numeric unless it names text or blob storage.
bool numericAffinity(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return true;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")) ||
        t.contains(QLatin1String("BLOB")) || t.isEmpty())
        return false;
    return true;
}

const AccountSchema::Column *columnOf(const AccountSchema::Table &t, const QString &name)
{
    for (const AccountSchema::Column &c : t.columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isSpace(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

} // namespace

QString LiteralList::placeholders(int count)
{
    QString out;
    out.reserve(count * 3);
    for (int i = 0; i < count; ++i)
        out += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return out;
}

std::optional<LiteralList::Affinities> LiteralList::affinities(const AccountSchema::Table &t,
                                                               const QStringList &columns)
{
    Affinities out;
    out.reserve(size_t(columns.size()));
    for (const QString &name : columns) {
        const AccountSchema::Column *column = columnOf(t, name);
        if (!column)
            return std::nullopt;
        out.push_back(numericAffinity(column->type));
    }
    return out;
}

std::optional<QVariantList> LiteralList::parameters(const AccountSchema::Table &t, const QStringList &columns,
                                                    const QString &values)
{
    // A list naming a column not of t has no parameters: each of its
    // columns takes a value.
    const std::optional<Affinities> of = affinities(t, columns);
    if (!of)
        return std::nullopt;
    return parameters(*of, values);
}

std::optional<QVariantList> LiteralList::parameters(const Affinities &columns, QStringView values)
{
    QVariantList out;
    out.reserve(qsizetype(columns.size()));
    const qsizetype n = values.size();
    const auto count = qsizetype(columns.size());
    qsizetype i = 0;
    // A list repeats its texts ('0' column after column): one the same as the
    // text before shares its data rather than being made again, and each is
    // handed to its variant without a count of its users going up and down
    // on the way.
    qsizetype textBefore = -1;   // where in out the text before stands
    auto skipSpace = [&] {
        while (i < n && isSpace(values[i]))
            ++i;
    };
    // Where the run of a text's characters from `from` ends at a quote, or
    // -1 where none comes, or where a NUL comes first: SQLite stops reading
    // a text at NUL, so such a literal is left as sent.
    auto quoteAfter = [&](qsizetype from) -> qsizetype {
        qsizetype end = from;
        while (end < n && values[end] != QLatin1Char('\'') && values[end].unicode() != 0)
            ++end;
        return end < n && values[end].unicode() != 0 ? end : -1;
    };
    for (;;) {
        skipSpace();
        if (i >= n || out.size() >= count)
            return std::nullopt;
        const bool numeric = columns[size_t(out.size())];
        const QChar c = values[i];
        if (c == QLatin1Char('\'')) {
            ++i;
            qsizetype end = quoteAfter(i);
            if (end < 0)
                return std::nullopt;
            const QStringView run = values.sliced(i, end - i);
            i = end + 1;
            if (i >= n || values[i] != QLatin1Char('\'')) {
                // Most texts are one run: made at their size, not grown.
                const QString *before =
                    textBefore >= 0 ? static_cast<const QString *>(out.at(textBefore).constData()) : nullptr;
                if (before && *before == run) {
                    out.emplaceBack(out.at(textBefore));
                } else {
                    out.emplaceBack(run.isEmpty() ? QString() : run.toString());
                    if (!run.isEmpty())
                        textBefore = out.size() - 1;
                }
            } else {
                QString text = run.toString();
                for (;;) {
                    // A doubled quote, then the run up to the next quote.
                    text += QLatin1Char('\'');
                    ++i;
                    end = quoteAfter(i);
                    if (end < 0)
                        return std::nullopt;
                    text += values.sliced(i, end - i);
                    i = end + 1;
                    if (i >= n || values[i] != QLatin1Char('\''))
                        break;
                }
                out.emplaceBack(std::move(text));
                textBefore = out.size() - 1;
            }
        } else if (isDigit(c) || (c == QLatin1Char('-') && i + 1 < n && isDigit(values[i + 1]))) {
            const qsizetype start = i;
            if (c == QLatin1Char('-'))
                ++i;
            const qsizetype digitsFrom = i;
            while (i < n && isDigit(values[i]))
                ++i;
            const qsizetype whole = i - digitsFrom;
            bool decimal = false;
            if (i < n && values[i] == QLatin1Char('.')) {
                ++i;
                const qsizetype fractionFrom = i;
                while (i < n && isDigit(values[i]))
                    ++i;
                if (i == fractionFrom)
                    return std::nullopt;
                decimal = true;
            }
            // An exponent, a name or a quote run on: not a plain number.
            if (i < n && (values[i].isLetterOrNumber() || values[i] == QLatin1Char('_') || values[i] == QLatin1Char('.') ||
                          values[i] == QLatin1Char('\'') || values[i] == QLatin1Char('"')))
                return std::nullopt;
            const QStringView literal = values.sliced(start, i - start);
            if (decimal) {
                if (!numeric)
                    return std::nullopt;
                out.emplaceBack(literal.toString());
            } else {
                // At most 18 digits, read as they stand: no 64-bit integer overflows.
                if (whole > 18)
                    return std::nullopt;
                qlonglong v = 0;
                for (qsizetype d = digitsFrom; d < i; ++d)
                    v = v * 10 + (values[d].unicode() - u'0');
                out.emplaceBack(c == QLatin1Char('-') ? -v : v);
            }
        } else if (values.mid(i, 4).compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 &&
                   (i + 4 >= n || !(values[i + 4].isLetterOrNumber() || values[i + 4] == QLatin1Char('_')))) {
            i += 4;
            out.emplaceBack();
        } else {
            return std::nullopt;
        }
        skipSpace();
        if (i >= n)
            break;
        if (values[i] != QLatin1Char(','))
            return std::nullopt;
        ++i;
    }
    if (out.size() != count)
        return std::nullopt;
    return out;
}
