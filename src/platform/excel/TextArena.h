#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace excel {

class MemoryBudget;

// The texts and numbers a reading keeps, packed one after the other in
// blocks that never move, so that a place once handed out stays good: a
// text as its length (seven bits a byte) and its UTF-8 bytes, a number as
// its eight bytes and a byte for its format. A place fits in 30 bits: the
// budget ends a reading long before a gigabyte.
class TextArena
{
public:
    static constexpr qint64 kNoPlace = -1;
    static constexpr qint64 kMaxBytes = qint64(1) << 30;

    // Without a budget the arena takes what it needs.
    explicit TextArena(MemoryBudget *budget = nullptr) : m_budget(budget) {}
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;
    ~TextArena();

    // The place of the text, kNoPlace when the budget cannot hold it.
    qint64 addText(QByteArrayView utf8);
    qint64 addNumber(double value, quint8 format);

    QString text(qint64 at) const;
    QByteArrayView bytes(qint64 at) const;
    double number(qint64 at, quint8 *format) const;

    // Forgets what was added from that place on (a place it handed out).
    void truncate(qint64 end);

    // What the blocks hold, and what they took from the budget.
    qint64 size() const { return m_end; }
    qint64 takenBytes() const { return m_taken; }
    // Keeps the blocks, no longer counted: the budget they came from is gone.
    void detach() { m_budget = nullptr; m_taken = 0; }

private:
    char *room(qsizetype bytes);
    const char *at(qint64 place) const { return m_blocks[size_t(place >> kBlockShift)] + (place & kBlockMask); }

    static constexpr int kBlockShift = 20;
    static constexpr qint64 kBlockBytes = qint64(1) << kBlockShift;
    static constexpr qint64 kBlockMask = kBlockBytes - 1;

    MemoryBudget *m_budget;
    std::vector<std::unique_ptr<char[]>> m_memory;
    // Where each block of kBlockBytes begins; a text longer than a block
    // has a run of them in one allocation.
    std::vector<const char *> m_blocks;
    std::vector<qint64> m_starts;   // of each allocation
    qint64 m_end = 0, m_taken = 0;
};

} // namespace excel
