#pragma once

#include <QString>
#include <stdexcept>

namespace report {

// Raised where the caller asked for something that cannot be done at all (a
// file that cannot be written, a template that is not XML). What a template
// merely gets wrong is logged and printed around instead.
class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace report
