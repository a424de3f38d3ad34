#pragma once

#include "AccountSchema.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

// A client's value list (rewritten) that holds nothing but plain literals,
// as bound parameters: what SQLite stores from them is what it stores from
// the literals, and the statement's text stays the same from one save to the
// next, so its compiling and its guard's verdict are made once (RewriteCache).
//
// Taken as a parameter, each literal gives the value SQLite makes of it:
//   'text' (quotes doubled inside)   the text;
//   NULL                             null;
//   digits, or '-' and digits (up to 18 digits)   that integer;
//   digits.digits, optionally after '-'            its text, into a column
//       of numeric affinity only: there SQLite reads it with the very
//       conversion it reads the literal with, and keeps a whole number as
//       an integer either way.
// Any other list (an expression, a function, a decimal for a text column,
// exponents, more or fewer values than columns) is none: it runs as the
// client sent it.
class LiteralList
{
public:
    // The values for columns of table t, in their order.
    static std::optional<QVariantList> parameters(const AccountSchema::Table &t, const QStringList &columns,
                                                  const QString &values);

    // What parameters needs of each column: whether its affinity is numeric.
    using Affinities = std::vector<bool>;
    // Those of columns of t; none when one is not t's.
    static std::optional<Affinities> affinities(const AccountSchema::Table &t, const QStringList &columns);
    // The values for columns of these affinities, as for those columns.
    static std::optional<QVariantList> parameters(const Affinities &columns, QStringView values);
    // "?, ?, ..." for count values.
    static QString placeholders(int count);
};
