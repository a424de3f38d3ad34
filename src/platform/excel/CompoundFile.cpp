#include "CompoundFile.h"

#include "MemoryBudget.h"

#include <QtEndian>
#include <cstring>

namespace excel {

namespace {

constexpr quint32 kMaxRegular = 0xFFFFFFFA;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;

quint32 U32(const QByteArray &b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : kEndOfChain;
}

quint16 U16(const QByteArray &b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// What an entry of the directory costs held: its fields and its name.
constexpr qint64 kEntryBytes = 64 + 32 + 64;

} // namespace

CompoundFile::~CompoundFile()
{
    if (m_budget)
        m_budget->give(m_taken);
}

std::unique_ptr<CompoundFile> CompoundFile::parse(QByteArray file, QString *error, MemoryBudget *budget)
{
    const QString damaged = QStringLiteral("不是可读的 Excel 文件（复合文档已损坏）");
    if (file.size() < 512 || !file.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件"));
        return nullptr;
    }
    std::unique_ptr<CompoundFile> cf(new CompoundFile);
    cf->m_budget = budget;
    auto take = [&](qint64 bytes) {
        if (!budget->take(bytes)) {
            SetError(error, OutOfMemoryText(budget->limit()));
            return false;
        }
        cf->m_taken += bytes;
        return true;
    };
    auto refused = [&](Chain c) {
        if (c == Chain::Loops)
            SetError(error, damaged);
        else
            SetError(error, OutOfMemoryText(budget->limit()));
        return nullptr;
    };
    cf->m_file = std::move(file);
    const QByteArray &f = cf->m_file;
    // Excel writes 512-byte sectors in version 3 files and 4096-byte ones in
    // version 4; others have been seen with either, so the shift decides.
    cf->m_sectorShift = U16(f, 30);
    if (cf->m_sectorShift < 7 || cf->m_sectorShift > 16) {
        SetError(error, damaged);
        return nullptr;
    }
    const quint32 sectorSize = 1u << cf->m_sectorShift;
    const quint32 perSector = sectorSize / 4;
    // Sectors past the header, the last one perhaps cut short.
    const quint64 sectorCount = f.size() <= qsizetype(sectorSize) ? 0 : (quint64(f.size()) - 1) / sectorSize;
    cf->m_sectorCount = sectorCount;
    cf->m_miniCutoff = U32(f, 56);
    if (cf->m_miniCutoff == kEndOfChain || cf->m_miniCutoff == 0)
        cf->m_miniCutoff = 4096;

    // The FAT's own sectors: the 109 in the header, then the DIFAT chain;
    // never more than the file has, and no DIFAT sector twice.
    std::vector<quint32> fatSectors;
    if (!take(qint64(sectorCount / 8 + 1) + qint64(sizeof(quint32)) * qint64(std::min<quint64>(sectorCount, 109) + 1)))
        return nullptr;
    for (int i = 0; i < 109; ++i) {
        const quint32 s = U32(f, 76 + 4 * i);
        if (s <= kMaxRegular && s < sectorCount)
            fatSectors.push_back(s);
    }
    std::vector<bool> seen(size_t(sectorCount), false);
    for (quint32 difat = U32(f, 68); difat <= kMaxRegular && difat < sectorCount; ) {
        if (seen[difat] || fatSectors.size() > sectorCount)
            return refused(Chain::Loops);
        seen[difat] = true;
        const qsizetype at = qsizetype(quint64(difat + 1) << cf->m_sectorShift);
        if (!take(qint64(perSector) * 4))
            return nullptr;
        for (quint32 i = 0; i + 1 < perSector; ++i) {
            const quint32 s = U32(f, at + 4 * i);
            if (s <= kMaxRegular && s < sectorCount)
                fatSectors.push_back(s);
        }
        difat = U32(f, at + 4 * (perSector - 1));
    }
    seen = {};
    if (fatSectors.empty() || fatSectors.size() > sectorCount) {
        SetError(error, damaged);
        return nullptr;
    }
    if (!take(qint64(fatSectors.size()) * qint64(perSector) * 4))
        return nullptr;
    cf->m_fat.reserve(fatSectors.size() * perSector);
    for (quint32 s : fatSectors) {
        const qsizetype at = qsizetype(quint64(s + 1) << cf->m_sectorShift);
        for (quint32 i = 0; i < perSector; ++i)
            cf->m_fat.push_back(U32(f, at + 4 * i));
    }
    fatSectors = {};

    // The directory, 128 bytes an entry.
    {
        QByteArray dir;
        const Chain read = cf->chain(U32(f, 48), quint64(-1), &dir);
        if (read != Chain::Read)
            return refused(read);
        if (!take(dir.size() / 128 * kEntryBytes))
            return nullptr;
        cf->m_entries.reserve(size_t(dir.size() / 128));
        for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
            Entry e;
            const int nameBytes = std::min<int>(U16(dir, at + 64), 64);
            for (int i = 0; i + 1 < nameBytes; i += 2) {
                const quint16 c = U16(dir, at + i);
                if (c == 0)
                    break;
                e.name.append(QChar(c));
            }
            e.type = quint8(dir.at(at + 66));
            e.left = U32(dir, at + 68);
            e.right = U32(dir, at + 72);
            e.child = U32(dir, at + 76);
            e.start = U32(dir, at + 116);
            // Version 3 files leave the high half of the size undefined.
            e.size = U32(dir, at + 120);
            if (U16(f, 26) >= 4)
                e.size |= quint64(U32(dir, at + 124)) << 32;
            cf->m_entries.push_back(std::move(e));
        }
        budget->give(dir.size());
    }
    if (cf->m_entries.empty() || cf->m_entries[0].type != 5) {
        SetError(error, damaged);
        return nullptr;
    }

    // The root's children: its child and the red-black tree below it, each
    // entry visited once.
    std::vector<bool> visited(cf->m_entries.size(), false);
    std::vector<quint32> pending{cf->m_entries[0].child};
    while (!pending.empty()) {
        const quint32 i = pending.back();
        pending.pop_back();
        if (i >= cf->m_entries.size() || visited[i])
            continue;
        visited[i] = true;
        cf->m_rootChildren.push_back(i);
        pending.push_back(cf->m_entries[i].left);
        pending.push_back(cf->m_entries[i].right);
    }
    if (!take(qint64(cf->m_rootChildren.size()) * 8 * 2))
        return nullptr;

    // The mini stream lives in the root entry's chain, the mini FAT in its own.
    Chain read = cf->chain(cf->m_entries[0].start, cf->m_entries[0].size, &cf->m_miniStream);
    if (read != Chain::Read)
        return refused(read);
    cf->m_taken += cf->m_miniStream.size();
    QByteArray miniFat;
    read = cf->chain(U32(f, 60), quint64(-1), &miniFat);
    if (read != Chain::Read)
        return refused(read);
    if (!take(miniFat.size())) {
        budget->give(miniFat.size());
        return nullptr;
    }
    cf->m_miniFat.reserve(size_t(miniFat.size() / 4));
    for (qsizetype at = 0; at + 4 <= miniFat.size(); at += 4)
        cf->m_miniFat.push_back(U32(miniFat, at));
    budget->give(miniFat.size());
    return cf;
}

CompoundFile::Chain CompoundFile::sectors(quint32 start, quint64 size, std::vector<quint32> *out) const
{
    const quint64 sectorSize = quint64(1) << m_sectorShift;
    // The chain's bytes are taken before they are copied: a chain is at
    // most as long as the file, and comes back to no sector it passed.
    std::vector<bool> seen(size_t(m_sectorCount), false);
    BudgetShare share(m_budget);
    if (!share.take(qint64(m_sectorCount / 8 + 1)))
        return Chain::TooLarge;
    quint64 bytes = 0;
    for (quint32 s = start; s <= kMaxRegular && s < m_fat.size() && s < m_sectorCount; s = m_fat[s]) {
        if (seen[s])
            return Chain::Loops;
        seen[s] = true;
        if (out->size() == out->capacity()) {
            const size_t more = std::max<size_t>(64, out->capacity());
            if (!share.take(qint64(more) * 4))
                return Chain::TooLarge;
            out->reserve(out->capacity() + more);
        }
        out->push_back(s);
        bytes += sectorSize;
        if (size != quint64(-1) && bytes >= size)
            break;
    }
    return Chain::Read;
}

CompoundFile::Chain CompoundFile::chain(quint32 start, quint64 size, QByteArray *out) const
{
    const qsizetype sectorSize = qsizetype(1) << m_sectorShift;
    std::vector<quint32> list;
    const Chain found = sectors(start, size, &list);
    if (found != Chain::Read)
        return found;
    qint64 bytes = 0;
    for (quint32 s : list) {
        const qsizetype at = qsizetype(quint64(s + 1) << m_sectorShift);
        if (at >= m_file.size())
            break;
        bytes += std::min<qsizetype>(sectorSize, m_file.size() - at);
    }
    if (size != quint64(-1))
        bytes = qint64(std::min<quint64>(quint64(bytes), size));
    // Taken for the caller, who gives it back with what it was for.
    if (!m_budget->take(bytes))
        return Chain::TooLarge;
    out->reserve(qsizetype(bytes));
    for (quint32 s : list) {
        const qsizetype at = qsizetype(quint64(s + 1) << m_sectorShift);
        if (at >= m_file.size())
            break;
        // A last sector cut short by the writer reads as far as the file goes.
        out->append(m_file.constData() + at, std::min<qsizetype>(sectorSize, m_file.size() - at));
    }
    if (out->size() > bytes)
        out->truncate(qsizetype(bytes));
    return Chain::Read;
}

CompoundFile::Chain CompoundFile::miniChain(quint32 start, quint64 size, QByteArray *out) const
{
    const quint64 miniSectors = quint64(m_miniStream.size() + 63) / 64;
    std::vector<bool> seen(size_t(miniSectors), false);
    out->reserve(qsizetype(std::min<quint64>(size, quint64(m_miniStream.size()))));
    for (quint32 s = start; s <= kMaxRegular && s < m_miniFat.size() && s < miniSectors; s = m_miniFat[s]) {
        if (seen[s])
            return Chain::Loops;
        seen[s] = true;
        const qsizetype at = qsizetype(s) * 64;
        out->append(m_miniStream.constData() + at, std::min<qsizetype>(64, m_miniStream.size() - at));
        if (quint64(out->size()) >= size)
            break;
    }
    if (quint64(out->size()) > size)
        out->truncate(qsizetype(size));
    return Chain::Read;
}

const CompoundFile::Entry *CompoundFile::find(const QString &name) const
{
    for (size_t i : m_rootChildren)
        if (m_entries[i].type == 2 && m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return &m_entries[i];
    // A directory tree some writer got wrong: any stream of that name.
    for (const Entry &e : m_entries)
        if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

bool CompoundFile::hasStream(const QString &name) const { return find(name) != nullptr; }

std::optional<QByteArray> CompoundFile::stream(const QString &name, QString *error, bool *view) const
{
    if (view)
        *view = false;
    const Entry *e = find(name);
    if (!e)
        return std::nullopt;
    auto refuse = [&](Chain c) {
        SetError(error, c == Chain::Loops ? QStringLiteral("不是可读的 Excel 文件（复合文档已损坏）")
                                          : OutOfMemoryText(m_budget->limit()));
        return std::nullopt;
    };
    if (e->size < m_miniCutoff) {
        // Small streams are no larger than the cut-off, and taken by the caller.
        QByteArray mini;
        Chain read = miniChain(e->start, e->size, &mini);
        if (read != Chain::Read)
            return refuse(read);
        if (quint64(mini.size()) < e->size) {
            // Some writers leave small streams in ordinary sectors all the same.
            QByteArray regular;
            read = chain(e->start, e->size, &regular);
            if (read != Chain::Read)
                return refuse(read);
            m_budget->give(regular.size());
            if (regular.size() > mini.size())
                return regular;
        }
        return mini;
    }
    // Most writers lay a stream out in one run of sectors: then it is a
    // view of the file, and costs nothing of its own.
    std::vector<quint32> list;
    Chain read = sectors(e->start, e->size, &list);
    if (read != Chain::Read)
        return refuse(read);
    bool run = !list.empty();
    for (size_t i = 1; i < list.size() && run; ++i)
        run = list[i] == list[i - 1] + 1;
    if (run) {
        const qsizetype at = qsizetype(quint64(list.front() + 1) << m_sectorShift);
        const qsizetype length = qsizetype(std::min<quint64>(e->size, quint64(std::max<qsizetype>(0, m_file.size() - at))));
        if (view)
            *view = true;
        return QByteArray::fromRawData(m_file.constData() + at, length);
    }
    QByteArray copy;
    read = chain(e->start, e->size, &copy);
    if (read != Chain::Read)
        return refuse(read);
    // The caller takes what it holds.
    m_budget->give(copy.size());
    return copy;
}

} // namespace excel
