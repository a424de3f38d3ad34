/*
 * Keeps the functions in one vector searched from the front, with names compared regardless of
 * case.
 */
#include "FunctionRegistry.h"

namespace report {

FunctionRegistry &FunctionRegistry::instance()
{
    static FunctionRegistry registry;
    return registry;
}

void FunctionRegistry::add(UserFunction function)
{
    for (auto &f : m_functions) {
        if (f.name.compare(function.name, Qt::CaseInsensitive) == 0) {
            f = std::move(function);
            return;
        }
    }
    // Growing the vector may move its elements, so a pointer from find() must not be kept across
    // add().
    m_functions.push_back(std::move(function));
}

const UserFunction *FunctionRegistry::find(const QString &name) const
{
    for (const auto &f : m_functions)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

} // namespace report
