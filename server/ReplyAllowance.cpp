#include "ReplyAllowance.h"

#include "ServerLimits.h"

#include <algorithm>

namespace {

thread_local ReplyAllowance *t_current = nullptr;

}   // namespace

QString repliesCrowdedText() { return QStringLiteral("服务器正忙：同时发出的回复过大，请稍后再试！"); }

RepliesCrowded::RepliesCrowded() : MethodError(repliesCrowdedText()) {}

ReplyAllowance::~ReplyAllowance()
{
    if (m_held > 0 && m_give)
        m_give(m_held);
}

bool ReplyAllowance::take(qint64 bytes)
{
    if (bytes <= 0)
        return true;
    m_crowded = false;
    if (m_used + bytes > ServerLimits::current().replyBytes)
        return false;
    const qint64 more = m_used + bytes - m_held;
    if (more > 0 && m_take) {
        if (!m_take(more)) {
            m_crowded = true;
            return false;
        }
        m_held += more;
    }
    m_used += bytes;
    return true;
}

void ReplyAllowance::release(qint64 bytes)
{
    m_used = std::max<qint64>(0, m_used - bytes);
    if (m_held > m_used && m_give) {
        m_give(m_held - m_used);
        m_held = m_used;
    }
}

void ReplyAllowance::refuse() const
{
    if (m_crowded)
        throw RepliesCrowded();
    throw MethodError(ServerLimits::replyRefusal());
}

ReplyAllowance *ReplyAllowance::current() { return t_current; }

ReplyAllowance::Use::Use(ReplyAllowance &allowance) : m_before(t_current) { t_current = &allowance; }

ReplyAllowance::Use::~Use() { t_current = m_before; }
