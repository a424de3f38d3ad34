/*
 * Turns a zip entry into UTF-8 text run by run. The constructor takes the raw buffer from the
 * budget, and read() inflates into it, the first run settling the encoding before its text is
 * converted. A failure stays: later reads return false at once.
 */
#include "PartStream.h"

#include "MemoryBudget.h"
#include "XmlEncoding.h"

#include <zip.h>

namespace excel {

namespace {

constexpr qsizetype kRawBytes = 1 << 20;

} // namespace

// Owns file from here on, even when the budget refuses; the destructor closes it.
PartStream::PartStream(zip_file *file, qint64 limit, MemoryBudget *budget) : m_file(file), m_limit(limit), m_budget(budget)
{
    if (!m_budget->take(kRawBytes)) {
        m_failure = Failure::OutOfMemory;
        return;
    }
    m_taken = kRawBytes;
    m_raw.resize(kRawBytes);
}

PartStream::~PartStream()
{
    if (m_file)
        zip_fclose(m_file);
    m_budget->give(m_taken);
}

bool PartStream::begin(QByteArray *out, qsizetype at)
{
    // The first bytes tell the encoding: a mark or "<?" in UTF-16 or
    // UTF-32, else the declaration's name.
    m_started = true;
    if (const std::optional<QStringConverter::Encoding> wide = XmlEncoding::Wide(m_raw)) {
        m_utf8 = false;
        m_decoder = QStringDecoder(*wide);
    } else {
        m_declared = XmlEncoding::Declared(m_raw);
        if (!XmlEncoding::ReadsAsUtf8(m_declared)) {
            m_utf8 = false;
            m_decoder = QStringDecoder(m_declared.constData());
            if (!m_decoder.isValid())
                return fail(Failure::UnknownEncoding);
        }
    }
    (void)out;
    (void)at;
    return true;
}

bool PartStream::read(QByteArray *out, qsizetype bytes)
{
    // Also covers a refused constructor, whose raw buffer is empty and could not take a run.
    if (m_failure != Failure::None)
        return false;
    const qsizetype start = out->size();
    // bytes is only a target: a call for 10 still takes a whole run, up to 1 MiB inflated.
    while (!m_end && out->size() - start < bytes) {
        const zip_int64_t n = zip_fread(m_file, m_raw.data(), zip_uint64_t(kRawBytes));
        if (n < 0)
            return fail(Failure::Damaged);
        if (n == 0) {
            m_end = true;
            // Bytes still held back here begin a character whose rest will not come.
            if (!m_pending.isEmpty())
                return fail(Failure::NotInEncoding);
            break;
        }
        m_inflated += n;
        if (m_inflated > m_limit)
            return fail(Failure::TooLarge);
        const QByteArrayView raw(m_raw.constData(), qsizetype(n));
        const bool first = !m_started;
        if (first) {
            // begin() looks at m_raw itself, so it must hold only the bytes just read.
            m_raw.truncate(qsizetype(n));
            const bool ok = begin(out, start);
            m_raw.resize(kRawBytes);
            if (!ok)
                return false;
        }
        const qsizetype from = out->size();
        if (m_utf8) {
            // The cut character's start goes first: with C3 held back and A9 opening this run,
            // both are checked as one character.
            out->append(m_pending);
            out->append(raw);
            m_pending.clear();
            bool bad = false;
            const qsizetype whole = XmlEncoding::Utf8Prefix(QByteArrayView(*out).sliced(from), &bad);
            if (bad)
                return fail(Failure::NotInEncoding);
            m_pending = out->mid(from + whole);
            out->truncate(from + whole);
        } else {
            QString text = m_decoder.decode(raw);
            if (m_decoder.hasError())
                return fail(Failure::NotInEncoding);
            // Only at the part's start is U+FEFF a mark; later it stays as text.
            if (first && text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
            out->append(text.toUtf8());
        }
        if (first && XmlEncoding::HasDoctype(out->mid(from)))
            return fail(Failure::Doctype);
    }
    return true;
}

} // namespace excel
