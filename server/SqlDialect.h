#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// A fragment the rewriter will not run: answering it approximately would be
// a silent wrong answer.
class SqlDialectError : public std::runtime_error
{
public:
    explicit SqlDialectError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Turns the SQL Server dialect of the client's fragments into SQLite. Works on
// tokens, so quoted literals are never touched. Handles convert(nvarchar,X,23)
// and its relatives, getdate(), year(), month(), day(), datediff(), dateadd(),
// isnull(), len(), left(), right(), substring(), N'..' literals and '+' between
// texts; refuses comments, statement separators, variables and temporary tables.
// A fragment longer than maxFragmentLength() is refused before it is read,
// and the rewriting stops with the request's budget (SqlGuard).
class SqlDialect
{
public:
    static QString rewrite(const QString &fragment);

    // The most characters of one fragment. The longest the client composes
    // is a batch of ticked bills or customers ("saleid in (...)" of 500 keys,
    // about 5,500 characters) or the six SMS templates of the SMS settings
    // (about 6,500): the bound leaves ten times that, and what SQLite makes
    // of a fragment this long stays within a few megabytes and well within
    // the budget.
    static constexpr qsizetype maxFragmentLength() { return 64 * 1024; }
    static QString tooLongText();

    // A character the rewriter refuses wherever it stands, inside a literal
    // too. Tab and line breaks are spacing; every other control character
    // (NUL above all, which ends the text SQLite reads) has no place in a
    // fragment.
    static bool isControl(QChar c)
    {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7f;
    }

    // An identifier: letters, digits and '_' not starting with a digit.
    static bool isIdentifier(const QString &name);
};
