#include "TextBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

// Blocks from this size on are mapped on their own; the allocator would keep
// them for itself once freed.
constexpr size_t kMapped = 128 * 1024;
// The largest block a text grows by: what a column's last block leaves
// unused is at most this.
constexpr size_t kLargest = 256 * 1024;
constexpr size_t kPage = 4096;

}   // namespace

TextBlocks::TextBlocks(TextBlocks &&other) noexcept
    : m_blocks(std::move(other.m_blocks)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_next(other.m_next)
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
    if (size >= kMapped) {
        size = (size + kPage - 1) / kPage * kPage;
        void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        b.data = p == MAP_FAILED ? nullptr : static_cast<char *>(p);
        b.mapped = true;
    } else {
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
    else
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
