/*
 * Opens a ZIP package held in memory and hands out its parts by name, either whole as UTF-8 or as
 * a stream. The cost of the directory is estimated from the package's end and taken from the
 * budget before libzip may read it. A part is then looked up, its stated size held against the
 * caller's limit, and only after that opened. libzip reads straight from the package's bytes, so
 * these stay in place until the archive is discarded.
 */
#include "ZipPackage.h"

#include "MemoryBudget.h"
#include "PartStream.h"
#include "XmlScanner.h"

#include <QtEndian>
#include <limits>
#include <zip.h>

namespace excel {

namespace {

// What libzip holds for one entry of the directory, its name aside.
constexpr qint64 kEntryBytes = 320;

// "\xl\Workbook.xml" and "xl/workbook.xml" both become the latter. find() does the same byte by
// byte for ASCII names and must agree with this.
QString Normal(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name.toCaseFolded();
}

// The entries and the size of the directory, as the end of the package
// tells them (ZIP64's record when the plain one has no room); nothing when
// it has no end record.
std::optional<std::pair<quint64, quint64>> DirectoryOf(const QByteArray &b)
{
    const auto *d = reinterpret_cast<const uchar *>(b.constData());
    // The end record takes at least 22 bytes and may be followed by a comment of up to 65535, so
    // the search goes backwards over that stretch. In a package shorter than 22 bytes the loop
    // does not run.
    const qsizetype last = b.size() - 22;
    for (qsizetype at = last; at >= 0 && at >= last - 65535; --at) {
        if (qFromLittleEndian<quint32>(d + at) != 0x06054b50)
            continue;
        quint64 entries = qFromLittleEndian<quint16>(d + at + 10);
        quint64 size = qFromLittleEndian<quint32>(d + at + 12);
        // A field filled with ones means the true value is in the ZIP64 record, whose locator
        // stands in the 20 bytes before this one.
        if ((entries == 0xFFFF || size == 0xFFFFFFFF) && at >= 20 && qFromLittleEndian<quint32>(d + at - 20) == 0x07064b50) {
            const quint64 record = qFromLittleEndian<quint64>(d + at - 20 + 8);
            if (record + 56 <= quint64(b.size()) && qFromLittleEndian<quint32>(d + record) == 0x06064b50) {
                entries = qFromLittleEndian<quint64>(d + record + 32);
                size = qFromLittleEndian<quint64>(d + record + 40);
            }
        }
        return std::make_pair(entries, size);
    }
    return std::nullopt;
}

} // namespace

ZipPackage::ZipPackage(QByteArray bytes, MemoryBudget *budget) : m_bytes(std::move(bytes)), m_budget(budget)
{
    const auto directory = DirectoryOf(m_bytes);
    if (!directory)
        return;
    // The directory lies in the file: it has no more entries than it has
    // room for, whatever the end record claims.
    const quint64 entries = std::min<quint64>(directory->first, quint64(m_bytes.size()) / 46 + 1);
    const qint64 cost = qint64(entries) * kEntryBytes + qint64(std::min<quint64>(directory->second, quint64(m_bytes.size())));
    if (!m_budget->take(cost)) {
        m_opened = Opened::TooLarge;
        return;
    }
    // Kept so that the destructor gives back exactly what was taken, also when libzip then fails
    // to open the package.
    m_directoryBytes = cost;
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the buffer with m_bytes: libzip neither copies nor frees it, so m_bytes must
    // not change while m_zip is open.
    zip_source_t *src = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &err);
    if (src) {
        // On success the archive owns the source; on failure it is still ours to free.
        m_zip = zip_open_from_source(src, ZIP_RDONLY, &err);
        if (!m_zip)
            zip_source_free(src);
    }
    zip_error_fini(&err);
    if (m_zip)
        m_opened = Opened::Ok;
}

ZipPackage::~ZipPackage()
{
    // Closes the archive without writing. m_bytes, which it reads from, is destroyed only after
    // this body.
    if (m_zip)
        zip_discard(m_zip);
    m_budget->give(m_directoryBytes);
}

std::optional<quint64> ZipPackage::find(const QString &name) const
{
    if (!m_zip)
        return std::nullopt;
    // A look down the directory: a workbook asks for a handful of parts,
    // and an index of every name would cost what the names cost.
    const QString wanted = Normal(name);
    // An ASCII name is compared with the raw bytes in place, without making a QString for each
    // entry of the directory.
    bool ascii = true;
    for (QChar c : wanted)
        ascii = ascii && c.unicode() < 0x80;
    const QByteArray wantedBytes = ascii ? wanted.toLatin1() : QByteArray();
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *raw = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw)
            continue;
        const char *p = raw;
        bool plain = true;
        for (const char *q = raw; *q && plain; ++q)
            plain = quint8(*q) < 0x80;
        if (plain) {
            if (!ascii)
                continue;
            while (*p == '/' || *p == '\\')
                ++p;
            qsizetype k = 0;
            for (; p[k] && k < wantedBytes.size(); ++k) {
                char c = p[k] == '\\' ? '/' : p[k];
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
                if (c != wantedBytes.at(k))
                    break;
            }
            // Both names must end together, or "xl/workbook.xml" would match an entry that only
            // begins so.
            if (k == wantedBytes.size() && !p[k])
                return quint64(i);
            continue;
        }
        // A name with bytes past ASCII needs its encoding worked out, so libzip converts it to
        // UTF-8 and it is compared in full.
        if (const char *guessed = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            if (Normal(QString::fromUtf8(guessed)) == wanted)
                return quint64(i);
    }
    return std::nullopt;
}

// Nothing comes back for several causes: *tooLarge tells of the limit, *why of memory or the
// encoding, and neither is set for a part that is absent or cannot be read in full.
std::optional<QByteArray> ZipPackage::part(const QString &name, qint64 limit, BudgetShare *share, bool *tooLarge,
                                           QString *why) const
{
    const std::optional<quint64> index = find(name);
    if (!index)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    if (qint64(st.size) > limit || st.size > zip_uint64_t(std::numeric_limits<qsizetype>::max())) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    // Taken before the buffer is allocated, so a large stated size is refused without using the
    // memory.
    if (!share->take(qint64(st.size))) {
        if (why)
            *why = OutOfMemoryText(share->budget()->limit());
        return std::nullopt;
    }
    zip_file_t *file = zip_fopen_index(m_zip, *index, 0);
    if (!file)
        return std::nullopt;
    // Never more than the stated size, whatever the stream inflates to.
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    zip_int64_t done = 0;
    // zip_fread may give fewer bytes than asked for. A stream that ends early or fails leaves done
    // short, and the part is refused below.
    while (done < zip_int64_t(st.size)) {
        const zip_int64_t n = zip_fread(file, data.data() + done, st.size - zip_uint64_t(done));
        if (n <= 0)
            break;
        done += n;
    }
    zip_fclose(file);
    if (done != zip_int64_t(st.size))
        return std::nullopt;
    // Moved, so that a part in another encoding can be freed as soon as it is decoded.
    return XmlScanner::Utf8Document(std::move(data), why, share);
}

// Unlike part(), it does not take the part's size from the budget but passes the budget on, and it
// writes *tooLarge without a test, so that pointer must not be null.
std::unique_ptr<PartStream> ZipPackage::stream(const QString &name, qint64 limit, MemoryBudget *budget, bool *tooLarge) const
{
    const std::optional<quint64> index = find(name);
    if (!index)
        return nullptr;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return nullptr;
    if (qint64(st.size) > limit) {
        *tooLarge = true;
        return nullptr;
    }
    zip_file_t *file = zip_fopen_index(m_zip, *index, 0);
    if (!file)
        return nullptr;
    // The open file reads through m_zip, so the stream is usable only while this package lives.
    return std::make_unique<PartStream>(file, limit, budget);
}

} // namespace excel
