#pragma once

#include <QByteArray>
#include <QStringDecoder>
#include <memory>

struct zip_file;

namespace excel {

class MemoryBudget;

// One part of a package read as it inflates, handed out as UTF-8 in runs:
// the whole part is never held. Its encoding is told by its first bytes
// (XmlEncoding); UTF-8 is checked as it comes, other encodings decoded,
// and a part whose bytes do not keep to their encoding fails, as does one
// that inflates past its bound or has a document type declaration.
class PartStream
{
public:
    enum class Failure { None, TooLarge, Damaged, UnknownEncoding, NotInEncoding, Doctype, OutOfMemory };

    PartStream(zip_file *file, qint64 limit, MemoryBudget *budget);
    PartStream(const PartStream &) = delete;
    PartStream &operator=(const PartStream &) = delete;
    ~PartStream();

    // Appends up to about that many more bytes of the part to *out; false
    // when it failed (failure()).
    bool read(QByteArray *out, qsizetype bytes);
    bool atEnd() const { return m_end; }
    Failure failure() const { return m_failure; }
    // The encoding its declaration names, as written; empty for none.
    QByteArray declared() const { return m_declared; }

private:
    bool fail(Failure f)
    {
        m_failure = f;
        return false;
    }
    bool begin(QByteArray *out, qsizetype at);

    zip_file *m_file;
    qint64 m_limit;
    MemoryBudget *m_budget;
    qint64 m_taken = 0;
    QByteArray m_raw;
    qint64 m_inflated = 0;
    bool m_started = false, m_end = false, m_utf8 = true;
    QStringDecoder m_decoder;
    QByteArray m_declared;
    QByteArray m_pending;   // the start of a UTF-8 character cut by a run
    Failure m_failure = Failure::None;
};

} // namespace excel
