#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

namespace report {

// A function that templates may call by name (case-insensitively), with the
// category and description the designer's data tree shows.
struct UserFunction {
    QString name;         // e.g. "AmtToCN"
    QString signature;    // e.g. "AmtToCN(Amount: Double): String"
    QString category;     // e.g. "金额函数"
    QString description;
    std::function<QVariant(const QVariantList &args)> call;
};

// The functions every report of the process can call. The data module
// registers the client's own at start-up; the engine looks names up here
// after its built-in functions.
class FunctionRegistry
{
public:
    static FunctionRegistry &instance();

    void add(UserFunction function);              // replaces one of the same name
    const UserFunction *find(const QString &name) const;
    const std::vector<UserFunction> &all() const { return m_functions; }

private:
    std::vector<UserFunction> m_functions;
};

} // namespace report
