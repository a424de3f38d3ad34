#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>

namespace excel {

// The most that one reading of a workbook may hold, in bytes: the file,
// the parts inflated from it, the shared strings, the pieces read in
// parallel and the cells of the table. Reading and refusing a workbook
// then stays well under 512 MiB of memory, whatever the file claims.
constexpr qint64 kMaxReadBytes = qint64(256) << 20;

// What a cell's text costs held in a table: its place in its row, and the
// characters it holds alone (a shared string is paid for once, where the
// shared strings are read). The allocator's own bytes are counted in.
constexpr qint64 kCellSlotBytes = qint64(sizeof(QString));
constexpr qint64 StringBytes(qsizetype chars)
{
    return 32 + 2 * qint64(chars);
}

// The bytes a reading holds, taken before what they are for is made and
// given back when it is let go. The pieces of a sheet read on several
// threads take from one budget.
class MemoryBudget
{
public:
    explicit MemoryBudget(qint64 limit = kMaxReadBytes) : m_limit(limit) {}
    MemoryBudget(const MemoryBudget &) = delete;
    MemoryBudget &operator=(const MemoryBudget &) = delete;

    // False, and false for every take after it, when the bytes would pass
    // the limit: a reading that ran out stops everywhere.
    bool take(qint64 bytes);
    void give(qint64 bytes) { m_held.fetch_sub(bytes, std::memory_order_relaxed); }
    bool exhausted() const { return m_exhausted.load(std::memory_order_relaxed); }
    qint64 held() const { return m_held.load(std::memory_order_relaxed); }
    // The most it held at once.
    qint64 peak() const { return m_peak.load(std::memory_order_relaxed); }
    qint64 limit() const { return m_limit; }

private:
    const qint64 m_limit;
    std::atomic<qint64> m_held{0};
    std::atomic<qint64> m_peak{0};
    std::atomic<bool> m_exhausted{false};
};

// The bytes one part of a reading took from a budget, so that they can be
// given back together when that part is let go.
class BudgetShare
{
public:
    explicit BudgetShare(MemoryBudget *budget) : m_budget(budget) {}
    BudgetShare(const BudgetShare &) = delete;
    BudgetShare &operator=(const BudgetShare &) = delete;
    ~BudgetShare() { release(); }

    bool take(qint64 bytes)
    {
        if (!m_budget->take(bytes))
            return false;
        m_taken += bytes;
        return true;
    }
    // Gives back what was taken: the memory it was for is gone.
    void release()
    {
        m_budget->give(m_taken);
        m_taken = 0;
    }
    // Keeps what was taken on the budget after this share is gone: the
    // memory lives on in what the reading hands out.
    void keep() { m_taken = 0; }
    qint64 taken() const { return m_taken; }
    MemoryBudget *budget() const { return m_budget; }

private:
    MemoryBudget *m_budget;
    qint64 m_taken = 0;
};

// The refusal of a workbook whose reading would pass its budget.
QString OutOfMemoryText(qint64 limit = kMaxReadBytes);

}   // namespace excel
