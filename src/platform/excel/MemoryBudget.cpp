/*
 * Counts bytes against one limit across threads without a lock: a take adds first, then undoes
 * itself if that passed the limit.
 */
#include "MemoryBudget.h"

namespace excel {

bool MemoryBudget::take(qint64 bytes)
{
    if (exhausted())
        return false;
    const qint64 after = m_held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (after <= m_limit) {
        // A failed exchange reloads peak, so the loop ends once another thread has recorded as
        // much.
        for (qint64 peak = m_peak.load(std::memory_order_relaxed); after > peak;)
            if (m_peak.compare_exchange_weak(peak, after, std::memory_order_relaxed))
                break;
        return true;
    }
    m_held.fetch_sub(bytes, std::memory_order_relaxed);
    m_exhausted.store(true, std::memory_order_relaxed);
    return false;
}

QString OutOfMemoryText(qint64 limit)
{
    return QStringLiteral("工作簿过大（读取需要超过 %1 MB 内存），无法读取").arg(limit >> 20);
}

}   // namespace excel
