#pragma once

#include <QString>
#include <stdexcept>

// A remote method raised: the client receives the message unchanged in the
// "error" member of a 500 reply.
class MethodError : public std::runtime_error
{
public:
    explicit MethodError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const { return m_message; }

private:
    QString m_message;
};
