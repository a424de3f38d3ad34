#include "SharedStrings.h"

#include "MemoryBudget.h"

namespace excel {

SharedStrings::~SharedStrings()
{
    if (m_budget)
        m_budget->give(m_taken);
}

bool SharedStrings::grow(size_t capacity)
{
    // The list grows by copying: the old and the new are held at once.
    const qint64 bytes = qint64(capacity) * qint64(sizeof(quint32));
    if (m_budget) {
        if (!m_budget->take(bytes))
            return false;
        m_taken += bytes;
    }
    std::vector<quint32> bigger;
    bigger.reserve(capacity);
    bigger.assign(m_places.begin(), m_places.end());
    const qint64 old = qint64(m_places.capacity()) * qint64(sizeof(quint32));
    m_places.swap(bigger);
    bigger = {};
    if (m_budget) {
        m_budget->give(std::min(old, m_taken - bytes));
        m_taken -= std::min(old, m_taken - bytes);
    }
    return true;
}

bool SharedStrings::reserve(qsizetype count)
{
    const size_t want = m_places.size() + size_t(std::max<qsizetype>(count, 0));
    return want <= m_places.capacity() || grow(want);
}

bool SharedStrings::add(QByteArrayView utf8)
{
    if (m_places.size() == m_places.capacity() && !grow(std::max<size_t>(1024, m_places.capacity() * 2)))
        return false;
    const qint64 place = m_texts.addText(utf8);
    if (place == TextArena::kNoPlace)
        return false;
    m_places.push_back(quint32(place));
    return true;
}

} // namespace excel
