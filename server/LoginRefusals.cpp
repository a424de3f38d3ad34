#include "LoginRefusals.h"

namespace {

// Far more staff-and-address pairs than an office has; past it, refusals
// from further addresses are counted under one key per staff member.
constexpr qsizetype kMostKeys = 10000;

} // namespace

QVector<LoginRefusals::Line> LoginRefusals::refused(int accountSetId, int staffId, const QString &peer, const QString &reason,
                                                    Clock::time_point now)
{
    std::lock_guard guard(m_lock);
    QVector<Line> out;
    if (now - m_lastLook >= std::chrono::seconds(1))
        collect(out, now, false);
    QString key = QStringLiteral("%1/%2/%3/%4").arg(accountSetId).arg(staffId).arg(reason, peer);
    QString from = peer;
    if (!m_entries.contains(key) && m_entries.size() >= kMostKeys) {
        key = QStringLiteral("%1/%2/%3/*").arg(accountSetId).arg(staffId).arg(reason);
        from = QStringLiteral("多个地址");
    }
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && now - it->windowStart < m_window) {
        ++it->uncounted;
        return out;
    }
    // A new minute: this refusal is its line.
    m_entries.insert(key, Entry{accountSetId, staffId, from, reason, now, 0});
    out.append({accountSetId, staffId, reason});
    return out;
}

QVector<LoginRefusals::Line> LoginRefusals::due(Clock::time_point now, bool all)
{
    std::lock_guard guard(m_lock);
    QVector<Line> out;
    if (all || now - m_lastLook >= std::chrono::seconds(1))
        collect(out, now, all);
    return out;
}

void LoginRefusals::collect(QVector<Line> &out, Clock::time_point now, bool all)
{
    m_lastLook = now;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!all && now - it->windowStart < m_window) {
            ++it;
            continue;
        }
        if (it->uncounted == 0) {
            it = m_entries.erase(it);
            continue;
        }
        out.append({it->accountSetId, it->staffId, countLine(*it, m_window)});
        // The count's line opens the next minute, so refusals that go on
        // still give one line a minute.
        it->windowStart = now;
        it->uncounted = 0;
        ++it;
    }
}

QString LoginRefusals::countLine(const Entry &e, std::chrono::seconds window)
{
    const QString from = e.peer.isEmpty() ? QString() : QStringLiteral("，来自%1").arg(e.peer);
    return QStringLiteral("%1（%2秒内又有%3次%4）").arg(e.reason).arg(window.count()).arg(e.uncounted).arg(from);
}
