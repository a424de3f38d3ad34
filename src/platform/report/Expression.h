#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

namespace report {

// Raised for an expression that cannot be parsed or evaluated; the engine
// prints such an expression as empty and logs it once.
class ExpressionError : public std::runtime_error
{
public:
    explicit ExpressionError(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

// One node of a parsed expression.
struct ExprNode {
    enum Kind { Literal, Field, Name, Unary, Binary, Call, Index };
    Kind kind = Literal;
    QVariant value;          // Literal
    QString name;            // Field: dataset alias; Name: identifier; Call: function; Unary/Binary: operator
                             // Index: args are the indexed value and the index
    QString field;           // Field: field name
    std::vector<std::unique_ptr<ExprNode>> args;
};

// An expression as templates write it between the delimiters: Pascal-like
// operators, 'quoted' strings, fields as <Alias."Field"> or Alias."Field",
// variables as Name or <Name>, indexing as Value[i] (a string's i-th
// character, or Variables['Name']). "and"/"or" bind more loosely than
// comparisons, so unbracketed conditions read as their authors meant them.
class Expression
{
public:
    // Throws ExpressionError.
    static std::shared_ptr<const Expression> parse(const QString &text);

    const QString &text() const { return m_text; }
    const ExprNode &root() const { return *m_root; }

    static bool isAggregateName(const QString &name);

private:
    QString m_text;
    std::unique_ptr<ExprNode> m_root;
};

} // namespace report
