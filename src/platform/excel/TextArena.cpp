#include "TextArena.h"

#include "MemoryBudget.h"

#include <algorithm>
#include <cstring>

namespace excel {

TextArena::~TextArena()
{
    if (m_budget)
        m_budget->give(m_taken);
}

char *TextArena::room(qsizetype bytes)
{
    // Only the last allocation has room left, and it is all of one piece.
    const qint64 capacity = qint64(m_blocks.size()) << kBlockShift;
    if (m_end + bytes > capacity) {
        const qint64 blocks = std::max<qint64>(1, (bytes + kBlockBytes - 1) / kBlockBytes);
        if (capacity + blocks * kBlockBytes > kMaxBytes)
            return nullptr;
        if (m_budget) {
            if (!m_budget->take(blocks * kBlockBytes))
                return nullptr;
            m_taken += blocks * kBlockBytes;
        }
        m_memory.emplace_back(new char[size_t(blocks * kBlockBytes)]);
        m_starts.push_back(capacity);
        for (qint64 i = 0; i < blocks; ++i)
            m_blocks.push_back(m_memory.back().get() + i * kBlockBytes);
        m_end = capacity;
    }
    char *p = const_cast<char *>(at(m_end));
    m_end += bytes;
    return p;
}

void TextArena::truncate(qint64 end)
{
    // Allocations past the end go: what follows must lie in one piece.
    while (!m_starts.empty() && m_starts.back() >= end && (m_starts.back() > end || end > 0)) {
        const qint64 start = m_starts.back();
        const qint64 blocks = (qint64(m_blocks.size()) << kBlockShift) - start;
        if (m_budget) {
            m_budget->give(blocks);
            m_taken -= blocks;
        }
        m_blocks.resize(size_t(start >> kBlockShift));
        m_memory.pop_back();
        m_starts.pop_back();
    }
    m_end = end;
}

qint64 TextArena::addText(QByteArrayView utf8)
{
    char head[10];
    int n = 0;
    for (quint64 v = quint64(utf8.size());; v >>= 7) {
        head[n++] = char((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
        if (v <= 0x7F)
            break;
    }
    char *p = room(n + utf8.size());
    if (!p)
        return kNoPlace;
    std::memcpy(p, head, size_t(n));
    if (!utf8.isEmpty())
        std::memcpy(p + n, utf8.data(), size_t(utf8.size()));
    return m_end - n - utf8.size();
}

qint64 TextArena::addNumber(double value, quint8 format)
{
    char *p = room(9);
    if (!p)
        return kNoPlace;
    std::memcpy(p, &value, 8);
    p[8] = char(format);
    return m_end - 9;
}

QByteArrayView TextArena::bytes(qint64 place) const
{
    const char *p = at(place);
    quint64 size = 0;
    int shift = 0;
    for (;; shift += 7) {
        const quint8 b = quint8(*p++);
        size |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return QByteArrayView(p, qsizetype(size));
}

QString TextArena::text(qint64 place) const { return QString::fromUtf8(bytes(place)); }

double TextArena::number(qint64 place, quint8 *format) const
{
    const char *p = at(place);
    double v;
    std::memcpy(&v, p, 8);
    if (format)
        *format = quint8(p[8]);
    return v;
}

} // namespace excel
