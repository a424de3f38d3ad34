#pragma once

#include "Expression.h"

#include <QString>
#include <QVariant>

namespace report {

class EvalContext;

// Evaluates parsed expressions: operators, the built-in functions of the
// format and, after them, the functions of the FunctionRegistry. Names are
// case-insensitive. Throws ExpressionError for what cannot be evaluated.
class ExpressionEvaluator
{
public:
    static QVariant evaluate(const ExprNode &node, EvalContext &context);
    static QVariant evaluate(const QString &text, EvalContext &context);
    static bool isTrue(const QVariant &value);
    // Whether name is a function the evaluator knows (built in or registered).
    static bool isFunction(const QString &name);
};

} // namespace report
