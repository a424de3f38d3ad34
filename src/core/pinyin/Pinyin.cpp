/*
 * Turns a name into a code of pinyin initials by way of its GBK bytes. PinyinCode splits the name
 * into characters and encodes each one; PinyinInitials pairs lead and trail bytes, and
 * PinyinInitialOf looks up the resulting zone and position, by boundaries for level 1 and by a
 * direct index for level 2. A result of 0 means "no initial" and makes the callers keep the
 * original character.
 */
#include "Pinyin.h"

#include <iconv.h>


namespace {

struct Boundary {
    int code;
    char initial;
};

// First zone-position code of each initial among the level-1 characters,
// which GB2312 orders by reading.
constexpr Boundary kLevel1[] = {
    {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'}, {2433, 'G'}, {2594, 'H'},
    {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'}, {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'},
    {4027, 'R'}, {4086, 'S'}, {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'},
};
constexpr int kLevel1Last = 5589;
constexpr int kLevel2Entries = 3008;

bool InGb2312Range(unsigned char byte)
{
    return byte >= 0xA1 && byte <= 0xFE;
}

bool IsLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

// Converts one character to GBK; empty when the code page has no such
// character.
class GbkEncoder
{
public:
    // When the converter can't be opened, encode() returns empty for every character, so
    // PinyinCode then yields only '?'.
    GbkEncoder() : m_cd(iconv_open("CP936", "UTF-8")) {}
    ~GbkEncoder()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    GbkEncoder(const GbkEncoder &) = delete;
    GbkEncoder &operator=(const GbkEncoder &) = delete;

    QByteArray encode(const QString &character)
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            return QByteArray();
        QByteArray in = character.toUtf8();
        char out[16];
        char *inPtr = in.data();
        size_t inLeft = size_t(in.size());
        char *outPtr = out;
        size_t outLeft = sizeof out;
        // Returns the converter to its initial state, so that a character that failed earlier
        // can't affect this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
            return QByteArray();
        return QByteArray(out, qsizetype(outPtr - out));
    }

private:
    iconv_t m_cd;
};

} // namespace

char PinyinInitialOf(int zone, int position)
{
    if (position < 1 || position > 94)
        return 0;
    const int code = zone * 100 + position;
    // The last boundary not above the code wins, so kLevel1 must stay ascending: 1636 still gives
    // 'A', 1637 gives 'B'.
    if (code >= kLevel1[0].code && code <= kLevel1Last) {
        char initial = 0;
        for (const Boundary &b : kLevel1)
            if (code >= b.code)
                initial = b.initial;
        return initial;
    }
    // Zone 56, position 1 gives index 0; zone 87, position 94 gives 31 * 94 + 93 = 3007, the last
    // entry. Codes 5590 to 5594 give -5 to -1 and so have no initial.
    const int index = (zone - 56) * 94 + (position - 1);
    if (index >= 0 && index < kLevel2Entries)
        return kPinyinLevel2[index];
    return 0;
}

QByteArray PinyinInitials(const QByteArray &gbk)
{
    QByteArray out;
    out.reserve(gbk.size());
    for (qsizetype i = 0; i < gbk.size(); ++i) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        // A lead byte at the very end has no trail byte to pair with and is copied as it is, like
        // a single-byte character.
        if (!IsLeadByte(lead) || i + 1 >= gbk.size()) {
            out.append(char(lead));
            continue;
        }
        const auto trail = static_cast<unsigned char>(gbk[i + 1]);
        ++i;
        // Bytes B0 A1 become zone 16, position 1, code 1601, hence 'A'. GBK pairs outside the
        // GB2312 range pass through as two bytes.
        const char initial =
            InGb2312Range(lead) && InGb2312Range(trail) ? PinyinInitialOf(lead - 0xA0, trail - 0xA0) : 0;
        if (initial) {
            out.append(initial);
        } else {
            out.append(char(lead));
            out.append(char(trail));
        }
    }
    return out;
}

QString PinyinCode(const QString &name)
{
    // Character by character, so that what the code page lacks becomes one
    // '?' and every other character keeps its own form.
    GbkEncoder encoder;
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A surrogate pair is one character and is encoded whole; a lone surrogate is taken by
        // itself.
        const qsizetype length = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString character = name.mid(i, length);
        i += length - 1;
        const QByteArray bytes = encoder.encode(character);
        if (bytes.isEmpty()) {
            out += QLatin1Char('?');
            continue;
        }
        const QByteArray initials = PinyinInitials(bytes);
        // Two bytes in and one out means an initial was found. A single-byte character also gives
        // one byte, hence the check on both sizes.
        if (initials.size() == 1 && bytes.size() == 2)
            out += QLatin1Char(initials[0]);
        else
            out += character;
    }
    return out;
}
