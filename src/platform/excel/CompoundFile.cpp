#include "CompoundFile.h"

#include <QtEndian>
#include <cstring>

namespace excel {

namespace {

constexpr quint32 kMaxRegular = 0xFFFFFFFA;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kNoStream = 0xFFFFFFFF;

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

} // namespace

std::optional<CompoundFile> CompoundFile::parse(QByteArray file, QString *error)
{
    const QString damaged = QStringLiteral("不是可读的 Excel 文件（复合文档已损坏）");
    if (file.size() < 512 || !file.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件"));
        return std::nullopt;
    }
    CompoundFile cf;
    cf.m_file = std::move(file);
    const QByteArray &f = cf.m_file;
    // Excel writes 512-byte sectors in version 3 files and 4096-byte ones in
    // version 4; others have been seen with either, so the shift decides.
    cf.m_sectorShift = U16(f, 30);
    if (cf.m_sectorShift < 7 || cf.m_sectorShift > 16) {
        SetError(error, damaged);
        return std::nullopt;
    }
    const quint32 sectorSize = 1u << cf.m_sectorShift;
    const quint32 perSector = sectorSize / 4;
    // Sectors past the header, the last one perhaps cut short.
    const quint64 sectorCount = f.size() <= qsizetype(sectorSize) ? 0 : (quint64(f.size()) - 1) / sectorSize;
    cf.m_sectorCount = sectorCount;
    cf.m_miniCutoff = U32(f, 56);
    if (cf.m_miniCutoff == kEndOfChain || cf.m_miniCutoff == 0)
        cf.m_miniCutoff = 4096;

    // The FAT's own sectors: the 109 in the header, then the DIFAT chain.
    std::vector<quint32> fatSectors;
    for (int i = 0; i < 109; ++i) {
        const quint32 s = U32(f, 76 + 4 * i);
        if (s <= kMaxRegular && s < sectorCount)
            fatSectors.push_back(s);
    }
    quint32 difat = U32(f, 68);
    for (quint64 guard = 0; difat <= kMaxRegular && difat < sectorCount && guard < sectorCount; ++guard) {
        const qsizetype at = qsizetype(quint64(difat + 1) << cf.m_sectorShift);
        for (quint32 i = 0; i + 1 < perSector; ++i) {
            const quint32 s = U32(f, at + 4 * i);
            if (s <= kMaxRegular && s < sectorCount)
                fatSectors.push_back(s);
        }
        difat = U32(f, at + 4 * (perSector - 1));
    }
    if (fatSectors.empty() || fatSectors.size() > sectorCount) {
        SetError(error, damaged);
        return std::nullopt;
    }
    cf.m_fat.reserve(fatSectors.size() * perSector);
    for (quint32 s : fatSectors) {
        const qsizetype at = qsizetype(quint64(s + 1) << cf.m_sectorShift);
        for (quint32 i = 0; i < perSector; ++i)
            cf.m_fat.push_back(U32(f, at + 4 * i));
    }

    // The directory, 128 bytes an entry.
    const QByteArray dir = cf.chain(U32(f, 48), quint64(-1));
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
        cf.m_entries.push_back(std::move(e));
    }
    if (cf.m_entries.empty() || cf.m_entries[0].type != 5) {
        SetError(error, damaged);
        return std::nullopt;
    }

    // The root's children: its child and the red-black tree below it, each
    // entry visited once.
    std::vector<bool> seen(cf.m_entries.size(), false);
    std::vector<quint32> pending{cf.m_entries[0].child};
    while (!pending.empty()) {
        const quint32 i = pending.back();
        pending.pop_back();
        if (i >= cf.m_entries.size() || seen[i])
            continue;
        seen[i] = true;
        cf.m_rootChildren.push_back(i);
        pending.push_back(cf.m_entries[i].left);
        pending.push_back(cf.m_entries[i].right);
    }

    // The mini stream lives in the root entry's chain, the mini FAT in its own.
    cf.m_miniStream = cf.chain(cf.m_entries[0].start, cf.m_entries[0].size);
    const QByteArray miniFat = cf.chain(U32(f, 60), quint64(-1));
    cf.m_miniFat.reserve(size_t(miniFat.size() / 4));
    for (qsizetype at = 0; at + 4 <= miniFat.size(); at += 4)
        cf.m_miniFat.push_back(U32(miniFat, at));
    return cf;
}

QByteArray CompoundFile::chain(quint32 start, quint64 size) const
{
    const quint32 sectorSize = 1u << m_sectorShift;
    QByteArray out;
    if (size != quint64(-1))
        out.reserve(qsizetype(std::min<quint64>(size, quint64(m_file.size()))));
    quint32 s = start;
    // A chain never holds more sectors than the file has: a longer one loops.
    for (quint64 steps = 0; s <= kMaxRegular && s < m_fat.size() && steps < m_sectorCount; ++steps) {
        const qsizetype at = qsizetype(quint64(s + 1) << m_sectorShift);
        if (at >= m_file.size())
            break;
        // A last sector cut short by the writer reads as far as the file goes.
        out.append(m_file.constData() + at, std::min<qsizetype>(sectorSize, m_file.size() - at));
        if (size != quint64(-1) && quint64(out.size()) >= size)
            break;
        s = m_fat[s];
    }
    if (size != quint64(-1) && quint64(out.size()) > size)
        out.truncate(qsizetype(size));
    return out;
}

QByteArray CompoundFile::miniChain(quint32 start, quint64 size) const
{
    QByteArray out;
    out.reserve(qsizetype(std::min<quint64>(size, quint64(m_miniStream.size()))));
    quint32 s = start;
    const quint64 miniSectors = quint64(m_miniStream.size() + 63) / 64;
    for (quint64 steps = 0; s <= kMaxRegular && s < m_miniFat.size() && steps < miniSectors; ++steps) {
        const qsizetype at = qsizetype(s) * 64;
        if (at >= m_miniStream.size())
            break;
        out.append(m_miniStream.constData() + at, std::min<qsizetype>(64, m_miniStream.size() - at));
        if (quint64(out.size()) >= size)
            break;
        s = m_miniFat[s];
    }
    if (quint64(out.size()) > size)
        out.truncate(qsizetype(size));
    return out;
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

std::optional<QByteArray> CompoundFile::stream(const QString &name) const
{
    const Entry *e = find(name);
    if (!e)
        return std::nullopt;
    if (e->size < m_miniCutoff) {
        // Some writers leave small streams in ordinary sectors all the same.
        QByteArray mini = miniChain(e->start, e->size);
        if (quint64(mini.size()) < e->size) {
            QByteArray regular = chain(e->start, e->size);
            if (regular.size() > mini.size())
                return regular;
        }
        return mini;
    }
    return chain(e->start, e->size);
}

} // namespace excel
