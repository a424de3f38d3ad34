#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace report {

struct ExprNode;

// What an expression can see while a report is being prepared: the current
// rows of the datasets, variables, system variables and the running
// aggregates. std::nullopt means "no such thing here".
class EvalContext
{
public:
    virtual ~EvalContext() = default;
    virtual std::optional<QVariant> field(const QString &alias, const QString &field) = 0;
    virtual std::optional<QVariant> variable(const QString &name) = 0;
    virtual std::optional<QVariant> aggregate(const ExprNode &call) { Q_UNUSED(call); return std::nullopt; }
};

} // namespace report
