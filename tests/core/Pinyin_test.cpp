/*
 * Checks the conversion of Chinese text to initials on two levels: PinyinCode takes Unicode text,
 * while PinyinInitials works on code page bytes, where a character takes one or two of them.
 * Level-1 characters get their initial from ranges of zone and position codes, level-2 characters
 * from the table kPinyinLevel2 with one entry per position. Characters of the code page without an
 * initial pass through unchanged. The table itself is checked by length, by whole zones and by
 * letter counts.
 */
#include "core/pinyin/Pinyin.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(Pinyin, PinyinCodeGivesTheInitials)
{
    const struct {
        const char *name;
        const char *code;
    } cases[] = {
        {"张三", "ZS"},
        {"自来水公司", "ZLSGS"},
        {"A区3号", "AQ3H"},
        {"丨", "["},
        {"（", "（"},
        {"", ""},
        {"啊", "A"},           // first level-1 character
        {"座", "Z"},           // last level-1 character
        {"亍", "C"},           // first level-2 character
        {"齄", "Z"},           // last level-2 character
        {"澜栎", "LL"},
        {"abc-1", "abc-1"},
        {"€张", "€Z"},          // the single-byte euro sign takes no trail byte
        {"蘭", "蘭"},           // GBK only: no GB2312 code, no initial
        {"😀", "?"},           // not in the code page
    };
    for (const auto &c : cases)
        EXPECT_EQ(PinyinCode(QString::fromUtf8(c.name)), QString::fromUtf8(c.code)) << c.name;
}

TEST(Pinyin, PinyinInitialsNeverReadsPastTheEnd)
{
    // The lengths are given explicitly so that the truncated inputs are exact, and "\xFF" "A" is
    // split because the A would otherwise be read as a further hex digit of the escape.
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {QByteArray("\xD5\xC5", 2), QByteArray("Z")},              // 张
        {QByteArray("\xD5", 1), QByteArray("\xD5", 1)},            // a lead byte alone at the end
        {QByteArray("A\xD5", 2), QByteArray("A\xD5", 2)},
        {QByteArray("\x80", 1), QByteArray("\x80", 1)},            // € alone
        {QByteArray("\x80\xD5\xC5", 3), QByteArray("\x80Z", 2)},   // € before 张
        {QByteArray("\xFF" "A", 2), QByteArray("\xFF" "A", 2)},
        {QByteArray("\xCC\x6D", 2), QByteArray("\xCC\x6D", 2)},    // 蘭: trail byte below 0xA1
        {QByteArray("\xA3\xA8", 2), QByteArray("\xA3\xA8", 2)},    // （
        {QByteArray("\xD7\xFA", 2), QByteArray("\xD7\xFA", 2)},    // unassigned end of zone 55
    };
    for (const auto &c : cases)
        EXPECT_EQ(PinyinInitials(c.in), c.out) << c.in.toHex().constData();
}

TEST(Pinyin, Level1BoundariesStartEachInitial)
{
    // A code is zone times 100 plus position, so 1637 is zone 16, position 37. The pairs 1636/1637
    // and 2786/2787 sit on both sides of a boundary.
    const struct {
        int code;
        char initial;
    } cases[] = {
        {1601, 'A'}, {1636, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'},
        {2433, 'G'}, {2594, 'H'}, {2786, 'H'}, {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'},
        {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'}, {4027, 'R'}, {4086, 'S'}, {4390, 'T'},
        {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'}, {5589, 'Z'},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PinyinInitialOf(c.code / 100, c.code % 100), c.initial) << c.code;
    // Zero means no initial: 5589 is the last level-1 code, so 5590 has none, and zones 15 and 88
    // lie just outside zones 16 to 87.
    EXPECT_EQ(PinyinInitialOf(55, 90), 0);
    EXPECT_EQ(PinyinInitialOf(15, 94), 0);
    EXPECT_EQ(PinyinInitialOf(88, 1), 0);
}

// Zone 56 starts at offset 0 and zone 57 at 94. Nothing checks the argument, so it must stay
// within 56 to 87.
QString Zone(int zone)
{
    return QString::fromLatin1(kPinyinLevel2 + (zone - 56) * 94, 94);
}

TEST(Pinyin, Level2TableKeepsTheGivenZones)
{
    // 32 zones of 94 positions make 3008 entries.
    EXPECT_EQ(qstrlen(kPinyinLevel2), 3008u);
    EXPECT_EQ(Zone(56), QStringLiteral("CJWGNSPGCGNE[Y[BTYYZDXYKYGT[JNNJQMBSGZSCYJSYY[PGKBZGY[YWJKGKLJYWKPJQHY[W[DZLSGMRYPYWWCCKZNKYYG"));
    EXPECT_EQ(Zone(57), QStringLiteral("TTNJJNYKKZYTCJNMCYLQLYPYQFQRPZSLWBTGKJFYXJWZLTBNCXJJJJTXDTTSQZYCDXXHGCK[PHFFSS[YBGXLPPBYLL[HLX"));
    EXPECT_EQ(Zone(87), QStringLiteral("AQTGYLBXMMYGSZLDYDQMJJRGBJTKGDHGKBLQKBDMBYLXWCXYTTYBKMRTJZXQJBHLMHMJJZMQASLDCYXYQDLQCAFYWYXQHZ"));
}

TEST(Pinyin, Level2TableMarksExactlyTheStrokesAndRadicals)
{
    const QString radicals = QStringLiteral(
        "丨丿丶匚刂冂亻勹亠冫冖讠卩阝廴凵艹廾扌囗彳彡犭夂饣忄丬氵宀辶彐屮纟攵灬礻肀钅疒衤虍");
    ASSERT_EQ(radicals.size(), 41);
    for (QChar radical : radicals)
        EXPECT_EQ(PinyinCode(QString(radical)), QStringLiteral("[")) << QString(radical).toStdString();
    // Together with the loop above, an equal count shows that no other character has this entry.
    EXPECT_EQ(QString::fromLatin1(kPinyinLevel2).count(QLatin1Char('[')), 41);
}

// Readings of polyphonic characters differ between dictionaries, so the
// letter counts of the table hold within a tolerance.
TEST(Pinyin, Level2TableLetterCountsAreCloseToTheReference)
{
    const std::map<char, int> reference{
        {'Y', 264}, {'J', 227}, {'L', 225}, {'Z', 215}, {'C', 188}, {'S', 179}, {'X', 167}, {'Q', 161},
        {'H', 143}, {'G', 142}, {'D', 142}, {'B', 130}, {'M', 130}, {'T', 105}, {'P', 100}, {'K', 97},
        {'W', 82},  {'N', 82},  {'F', 80},  {'[', 41},  {'R', 41},  {'A', 36},  {'E', 26},  {'O', 5},
    };
    std::map<char, int> counts;
    for (const char *p = kPinyinLevel2; *p; ++p)
        ++counts[*p];
    // The first pass catches letters the reference lacks, the second letters that are missing or
    // off by more than 8; for Y, 256 to 272 pass.
    for (const auto &[letter, count] : counts)
        EXPECT_TRUE(reference.count(letter)) << "unexpected entry " << letter;
    for (const auto &[letter, want] : reference)
        EXPECT_NEAR(counts[letter], want, 8) << letter;
}

} // namespace
