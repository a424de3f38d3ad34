#pragma once

#include <QtGlobal>

#include <vector>

// A text that grows at its end in blocks and is never moved while it grows.
// Large blocks are mapped from the system one by one, so that handing the
// text on (drain) gives each back to the system as soon as it is copied:
// the column texts of a big reply and the reply made of them are not held
// twice over.
class TextBlocks
{
public:
    TextBlocks() = default;
    ~TextBlocks() { clear(); }
    TextBlocks(TextBlocks &&other) noexcept;
    TextBlocks &operator=(TextBlocks &&other) noexcept;
    TextBlocks(const TextBlocks &) = delete;
    TextBlocks &operator=(const TextBlocks &) = delete;

    // Room for n bytes at the end, in one piece; commit says how much of it was written.
    char *reserve(qsizetype n)
    {
        if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < size_t(n))
            grow(size_t(n));
        Block &b = m_blocks.back();
        return b.data + b.used;
    }
    void commit(const char *end)
    {
        Block &b = m_blocks.back();
        const size_t n = size_t(end - (b.data + b.used));
        b.used += n;
        m_size += qint64(n);
    }
    void append(const char *p, qsizetype n);
    void append(char c) { commit(&(*reserve(1) = c) + 1); }

    // The bytes written.
    qint64 size() const { return m_size; }
    // What the blocks take from the memory.
    qint64 capacity() const { return m_capacity; }

    // Hands each block's bytes to f in order and frees the block after.
    template <class F>
    void drain(F f)
    {
        for (Block &b : m_blocks) {
            f(static_cast<const char *>(b.data), qint64(b.used));
            release(b);
        }
        m_blocks.clear();
        m_size = 0;
        m_capacity = 0;
    }
    void clear();

private:
    struct Block {
        char *data = nullptr;
        size_t size = 0;
        size_t used = 0;
        bool mapped = false;
    };

    void grow(size_t atLeast);
    static void release(Block &b);

    std::vector<Block> m_blocks;
    qint64 m_size = 0;
    qint64 m_capacity = 0;
    size_t m_next = 1024;   // the size of the next block
};
