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
class SqlDialect
{
public:
    static QString rewrite(const QString &fragment);

    // An identifier: letters, digits and '_' not starting with a digit.
    static bool isIdentifier(const QString &name);
};
