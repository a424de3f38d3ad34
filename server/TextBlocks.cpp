#include "TextBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

// Once a text holds this much, its further blocks are mapped on their own:
// the allocator would keep them for itself once freed, where a big reply
// wants them given back as it is assembled. Smaller texts, most replies,
// take their blocks from the allocator, which is cheaper than mapping.
constexpr qint64 kMappedPast = 1024 * 1024;
// The largest block a text grows by: what a column's last block leaves
// unused is at most this.
constexpr size_t kLargest = 256 * 1024;
constexpr size_t kPage = 4096;
constexpr size_t kSmallest = 1024;

// Blocks of the usual sizes (1 KB, 2 KB ... kLargest) freed by one reply are
// kept for the next, up to kKept in all: without them every read would
// grow the allocator's heap and fault its pages in afresh, and give them
// back after, which costs a read of a thousand rows more than writing them.
class Kept
{
public:
    static constexpr qint64 kKept = 16 * 1024 * 1024;

    static Kept &instance()
    {
        static Kept kept;
        return kept;
    }
    // A kept block of that size, or null.
    char *take(size_t size)
    {
        const int c = sizeClass(size);
        if (c < 0)
            return nullptr;
        std::lock_guard guard(m_lock);
        if (m_free[c].empty())
            return nullptr;
        char *p = m_free[c].back();
        m_free[c].pop_back();
        m_bytes -= qint64(size);
        return p;
    }
    // False when the block is not kept (its size is unusual or the store full).
    bool keep(char *p, size_t size)
    {
        const int c = sizeClass(size);
        if (c < 0)
            return false;
        std::lock_guard guard(m_lock);
        if (m_bytes + qint64(size) > kKept)
            return false;
        m_free[c].push_back(p);
        m_bytes += qint64(size);
        return true;
    }

private:
    static int sizeClass(size_t size)
    {
        int c = 0;
        for (size_t s = kSmallest; s <= kLargest; s *= 2, ++c)
            if (s == size)
                return c;
        return -1;
    }

    std::mutex m_lock;
    std::vector<char *> m_free[10];
    qint64 m_bytes = 0;
};

}   // namespace

TextBlocks::TextBlocks(TextBlocks &&other) noexcept
    : m_blocks(std::move(other.m_blocks))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
    , m_next(other.m_next)
{
    other.m_blocks.clear();
}

TextBlocks &TextBlocks::operator=(TextBlocks &&other) noexcept
{
    if (this != &other) {
        clear();
        m_blocks = std::move(other.m_blocks);
        other.m_blocks.clear();
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_next = other.m_next;
    }
    return *this;
}

void TextBlocks::append(const char *p, qsizetype n)
{
    // A large piece is written across blocks rather than given one of its own.
    while (n > 0) {
        const qsizetype piece = std::min<qsizetype>(n, qsizetype(kLargest));
        char *d = reserve(piece);
        std::memcpy(d, p, size_t(piece));
        commit(d + piece);
        p += piece;
        n -= piece;
    }
}

void TextBlocks::grow(size_t atLeast)
{
    size_t size = std::max(m_next, atLeast);
    m_next = std::min(m_next * 2, kLargest);
    m_blocks.emplace_back();
    Block &b = m_blocks.back();
    if (m_size >= kMappedPast) {
        size = (size + kPage - 1) / kPage * kPage;
        void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        b.data = p == MAP_FAILED ? nullptr : static_cast<char *>(p);
        b.mapped = true;
    } else {
        b.data = Kept::instance().take(size);
        if (!b.data)
            b.data = static_cast<char *>(std::malloc(size));
    }
    if (!b.data) {
        m_blocks.pop_back();
        throw std::bad_alloc();
    }
    b.size = size;
    m_capacity += qint64(size);
}

void TextBlocks::release(Block &b)
{
    if (!b.data)
        return;
    if (b.mapped)
        ::munmap(b.data, b.size);
    else if (!Kept::instance().keep(b.data, b.size))
        std::free(b.data);
    b.data = nullptr;
}

void TextBlocks::clear()
{
    for (Block &b : m_blocks)
        release(b);
    m_blocks.clear();
    m_size = 0;
    m_capacity = 0;
}
