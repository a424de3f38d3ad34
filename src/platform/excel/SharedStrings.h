#pragma once

#include "TextArena.h"

#include <QByteArrayView>
#include <QString>
#include <vector>

namespace excel {

class MemoryBudget;

// The strings a workbook holds once for all its sheets (the shared
// strings of an .xlsx, the SST of an .xls), by index, packed in a
// TextArena: a few bytes over their UTF-8 each.
class SharedStrings
{
public:
    explicit SharedStrings(MemoryBudget *budget = nullptr) : m_budget(budget), m_texts(budget) {}
    SharedStrings(const SharedStrings &) = delete;
    SharedStrings &operator=(const SharedStrings &) = delete;
    ~SharedStrings();

    // False when the budget cannot hold it.
    bool add(QByteArrayView utf8);
    bool add(const QString &text) { return add(QByteArrayView(text.toUtf8())); }
    // Room for that many more, taken at once; false when the budget cannot hold it.
    bool reserve(qsizetype count);

    qsizetype size() const { return qsizetype(m_places.size()); }
    QString text(qsizetype i) const { return m_texts.text(m_places[size_t(i)]); }
    QByteArrayView bytes(qsizetype i) const { return m_texts.bytes(m_places[size_t(i)]); }

    // What the strings took from the budget.
    qint64 takenBytes() const { return m_taken + m_texts.takenBytes(); }
    // Keeps the strings, no longer counted by the budget they came from.
    void detach()
    {
        m_budget = nullptr;
        m_taken = 0;
        m_texts.detach();
    }

private:
    bool grow(size_t capacity);

    MemoryBudget *m_budget;
    TextArena m_texts;
    std::vector<quint32> m_places;
    qint64 m_taken = 0;
};

} // namespace excel
