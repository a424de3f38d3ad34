#include "ReplyAllowance.h"

#include "ServerLimits.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace {

thread_local ReplyAllowance *t_current = nullptr;

using Clock = std::chrono::steady_clock;

// How long the oldest builder waiting waits for younger ones to make room
// before it is refused after all; each younger one it makes give way gives
// it as long again. No builder waits longer than the ceiling in all.
constexpr auto kPatience = std::chrono::seconds(2);
constexpr auto kCeiling = std::chrono::seconds(30);
constexpr auto kRetry = std::chrono::milliseconds(10);

}   // namespace

// The builders of replies at work, oldest first. When the shares are spent
// the youngest builders give way to the older ones: were every builder
// refused as it met the wall, a crowd of big reads growing side by side
// would all be refused together and none served.
struct ReplyAllowance::Builders {
    std::mutex lock;
    std::condition_variable changed;
    std::map<quint64, ReplyAllowance *> live;
    quint64 next = 0;

    static Builders &instance()
    {
        static Builders builders;
        return builders;
    }
    void notify()
    {
        // Taken so that a builder between its look and its wait hears it.
        {
            std::lock_guard guard(lock);
        }
        changed.notify_all();
    }
};

QString repliesCrowdedText()
{
    return QStringLiteral("服务器正忙：同时发出的回复过大，请稍后再试！");
}

RepliesCrowded::RepliesCrowded() : MethodError(repliesCrowdedText()) {}

ReplyAllowance::~ReplyAllowance()
{
    if (m_held > 0 && m_give) {
        m_give(m_held);
        Builders::instance().notify();
    }
}

void ReplyAllowance::startBuilding()
{
    if (!m_take)
        return;
    Builders &b = Builders::instance();
    std::lock_guard guard(b.lock);
    if (m_builders++ == 0) {
        m_seq = ++b.next;
        b.live.emplace(m_seq, this);
    }
}

void ReplyAllowance::stopBuilding()
{
    if (!m_take)
        return;
    Builders &b = Builders::instance();
    {
        std::lock_guard guard(b.lock);
        if (m_builders == 0 || --m_builders > 0)
            return;
        b.live.erase(m_seq);
        m_waiting = m_yield = false;
    }
    b.changed.notify_all();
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
        if (!m_take(more) && !awaitRoom(more)) {
            m_crowded = true;
            return false;
        }
        m_held += more;
    }
    m_used += bytes;
    return true;
}

bool ReplyAllowance::awaitRoom(qint64 more)
{
    Builders &b = Builders::instance();
    std::unique_lock lock(b.lock);
    if (m_builders == 0 || m_yield)
        return false;
    m_waiting = true;
    const auto oldestWaiting = [&b] {
        for (const auto &[seq, builder] : b.live)
            if (builder->m_waiting)
                return builder;
        return static_cast<ReplyAllowance *>(nullptr);
    };
    // Behind an older builder waiting there is no hurry: it ends, one way
    // or the other. The oldest waits for younger ones only so long.
    const auto ceiling = Clock::now() + kCeiling;
    std::optional<Clock::time_point> deadline;
    bool took = false;
    while (!m_yield && Clock::now() < std::min(ceiling, deadline.value_or(ceiling))) {
        const bool oldest = oldestWaiting() == this;
        if (!oldest) {
            deadline.reset();
        } else {
            // Room the shares get back goes to the oldest builder waiting,
            // and the youngest builder gives way: once it waits for room
            // itself, or at once when it already does. With no younger
            // builder at all, none will make room for this one.
            const auto youngest = b.live.rbegin();
            if (youngest == b.live.rend() || youngest->first <= m_seq)
                break;
            if (!deadline)
                deadline = Clock::now() + kPatience;
            ReplyAllowance *const last = youngest->second;
            if (last->m_waiting && !last->m_yield) {
                last->m_yield = true;
                b.changed.notify_all();
                deadline = Clock::now() + kPatience;
            }
        }
        b.changed.wait_until(lock, std::min(deadline.value_or(ceiling), Clock::now() + kRetry));
        if (m_yield || oldestWaiting() != this)
            continue;
        lock.unlock();
        took = m_take(more);
        lock.lock();
        if (took)
            break;
    }
    // A builder told to give way stays so until it stops.
    m_waiting = false;
    return took;
}

void ReplyAllowance::release(qint64 bytes)
{
    m_used = std::max<qint64>(0, m_used - bytes);
    if (m_held > m_used && m_give) {
        m_give(m_held - m_used);
        m_held = m_used;
        Builders::instance().notify();
    }
}

void ReplyAllowance::refuse() const
{
    if (m_crowded)
        throw RepliesCrowded();
    throw MethodError(ServerLimits::replyRefusal());
}

ReplyAllowance *ReplyAllowance::current()
{
    return t_current;
}

ReplyAllowance::Use::Use(ReplyAllowance &allowance) : m_before(t_current)
{
    t_current = &allowance;
}

ReplyAllowance::Use::~Use()
{
    t_current = m_before;
}
