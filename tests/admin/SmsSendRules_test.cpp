/*
 * Checks the rules around sending and listing SMS that need no server. Receiver text is split into
 * lines and then into number and name, giving queue rows and a count of bad lines; message text is
 * trimmed, joined and signed; imported files are decoded or refused; and list filters are turned
 * into SQL conditions. Expected values are literal text throughout, as blanks, quotes and
 * separators matter.
 */
#include "admin/SmsQueryFilter.h"
#include "admin/SmsReceivers.h"
#include "admin/SmsTextFile.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

// A dropped line expects both parts empty: the name does not survive when its number is invalid.
struct LineCase {
    const char16_t *line;
    const char16_t *mobile;   // "" when the line is dropped
    const char16_t *name;
};

const LineCase kLines[] = {
    {u"13912345678", u"13912345678", u""},
    {u"13912345678,王伟", u"13912345678", u"王伟"},
    // Everything after the first comma is the name, further commas included.
    {u"13912345678,王伟,财务部", u"13912345678", u"王伟,财务部"},
    // Neither part is trimmed: a blank after the comma opens the name.
    {u"13912345678, 王伟", u"13912345678", u" 王伟"},
    {u"13912345678,", u"13912345678", u""},
    // A blank or a full-width space in front makes the number invalid.
    {u" 13912345678,王伟", u"", u""},
    {u"\u300013912345678", u"", u""},
    {u"12345,王伟", u"", u""},
    {u",王伟", u"", u""},
};

TEST(ReceiverLines, SplitAtTheFirstCommaWithoutTrimming)
{
    for (const LineCase &c : kLines) {
        const ReceiverLine r = SplitReceiverLine(QString::fromUtf16(c.line));
        EXPECT_EQ(r.mobile, QString::fromUtf16(c.mobile)) << QString::fromUtf16(c.line).toStdString();
        EXPECT_EQ(r.name, QString::fromUtf16(c.name)) << QString::fromUtf16(c.line).toStdString();
    }
}

TEST(ReceiverLines, TheBoxGivesARowPerValidLineAndCountsTheBadOnes)
{
    // Six lines come out of this box. The first, fifth and sixth are valid, the fifth ending at a
    // lone carriage return. The blank-led number and 12345 are dropped and counted; the empty
    // second line is skipped without counting, hence 2 and not 3.
    const QString box = QStringLiteral("13912345678,王伟\r\n\r\n 13812345678\n12345,错号\n13912345678\r15012345678,O'Neil\n");
    const ReceiverRows r = SplitReceivers(box, 42, QStringLiteral("内容"));
    // This has to be an ASSERT: the lines below index the rows and would read past the end if
    // fewer came back.
    ASSERT_EQ(r.rows.size(), 3);
    EXPECT_EQ(r.dropped, 2);
    // The same number on two lines is queued twice, in line order.
    EXPECT_EQ(r.rows[0].mobile, QStringLiteral("13912345678"));
    EXPECT_EQ(r.rows[0].name, QStringLiteral("王伟"));
    EXPECT_EQ(r.rows[1].mobile, QStringLiteral("13912345678"));
    EXPECT_EQ(r.rows[1].name, QString());
    EXPECT_EQ(r.rows[2].name, QStringLiteral("O'Neil"));
    for (const QueuedSms &m : r.rows) {
        EXPECT_EQ(m.referenceId, 42);
        EXPECT_EQ(m.text, QStringLiteral("内容"));
    }
    // The queued rows double the quote, once.
    const QJsonArray rows = SmsQueueRows(r.rows);
    // With four elements per row, the third row starts at index 8 with its reference id, and its
    // name is at 10.
    EXPECT_EQ(rows.at(8).toString(), QStringLiteral("42"));
    EXPECT_EQ(rows.at(10).toString(), QStringLiteral("O''Neil"));
}

TEST(ReceiverLines, TextLinesEndAtEveryKindOfLineBreak)
{
    // A carriage return followed by a line feed is one break, not two. A break at the very end
    // opens no further line, while an empty line in the middle is kept.
    EXPECT_EQ(TextLines(QStringLiteral("a\r\nb\nc\rd")), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(TextLines(QStringLiteral("a\r\n")), QStringList{"a"});
    EXPECT_EQ(TextLines(QStringLiteral("a\n\nb")), (QStringList{"a", "", "b"}));
    EXPECT_TRUE(TextLines(QString()).isEmpty());
}

TEST(SmsText, LinesAreJoinedDirectlyAndTheSignatureFollows)
{
    const QString box = QStringLiteral("  \t尊敬的用户：\r\n本月水费已出，\n请按时交费。\u3000\r\n ");
    // Only characters up to U+0020 are trimmed: the full-width space stays.
    EXPECT_EQ(TrimControl(box), QStringLiteral("尊敬的用户：\r\n本月水费已出，\n请按时交费。\u3000"));
    // The text is trimmed first, then its lines are joined with nothing between them. The kept
    // full-width space therefore ends up directly before the signature.
    EXPECT_EQ(ComposeSmsText(box, QStringLiteral("【演示水务】")),
              QStringLiteral("尊敬的用户：本月水费已出，请按时交费。\u3000【演示水务】"));
    // The no-break space lies above U+0020 and stays too, although a usual whitespace trim would
    // remove it.
    EXPECT_EQ(TrimControl(QStringLiteral("\u00a0x\u00a0")), QStringLiteral("\u00a0x\u00a0"));
    EXPECT_EQ(TrimControl(QStringLiteral(" \r\n\t")), QString());
}

TEST(TextFile, DecodedByItsMarkElseAsUtf8OrGb18030)
{
    const QString lines = QStringLiteral("13912345678,王伟\r\n13812345678,李芳\r\n");
    const QByteArray utf8 = lines.toUtf8();
    // The byte order marks are put in front by hand, because QStringEncoder writes none unless
    // told to.
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    utf16le += QStringEncoder(QStringConverter::Utf16LE).encode(lines);
    utf16be += QStringEncoder(QStringConverter::Utf16BE).encode(lines);
    // 王伟 and 李芳 in GB18030 (the same bytes as in GBK).
    const QByteArray gb("13912345678,\xCD\xF5\xCE\xB0\r\n13812345678,\xC0\xEE\xB7\xBC\r\n");
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {{"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + utf8},
                 {"utf-8", utf8},
                 {"utf-16le", utf16le},
                 {"utf-16be", utf16be},
                 {"gb18030", gb}};
    for (const auto &c : cases) {
        const std::optional<QString> text = DecodeTextFile(c.bytes);
        ASSERT_TRUE(text.has_value()) << c.what;
        EXPECT_EQ(*text, lines) << c.what;
    }
    // An empty file is an empty text, not a refusal: a missing value would not compare equal to
    // QString().
    EXPECT_EQ(DecodeTextFile(QByteArray()), QString());
}

TEST(TextFile, AFileThatIsNoTextIsRefused)
{
    // Lengths are given explicitly because the data contains zero bytes, at which a plain C string
    // would end.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const QByteArray zip("PK\x03\x04\x14\0\0\0", 8);
    // The zero bytes are written with three octal digits so that the following 3 and 9 are not
    // taken into the escape. Zip header and unmarked UTF-16 would both pass as UTF-8, so refusing
    // them needs more than a failed decoding.
    const QByteArray utf16WithoutMark("1\0003\0009\0", 6);
    const QByteArray badGb("139\x80\xFF", 5);
    for (const QByteArray &bytes : {png, zip, utf16WithoutMark, badGb}) {
        QString error;
        EXPECT_FALSE(DecodeTextFile(bytes, &error).has_value()) << bytes.toHex().toStdString();
        EXPECT_EQ(error, NotTextFileMessage());
    }
}

TEST(SmsQueryWhere, RangesSearchAndTheOperatorsOwnMessages)
{
    // Both conditions use the server's clock through getdate(). Style 23 gives the date without
    // its time, so the whole current day matches. The day condition names its column through the
    // alias a, which the query around it must define.
    const QString today = QStringLiteral("convert(nvarchar,a.createdate,23)=convert(nvarchar,getdate(),23)");
    const QString month = QStringLiteral("Year(createdate)=Year(getdate()) and Month(createdate)=Month(getdate())");
    EXPECT_EQ(SmsRangeWhere(SmsRange::Today), today);
    EXPECT_EQ(SmsRangeWhere(SmsRange::Month), month);
    EXPECT_EQ(SmsRangeWhere(SmsRange::All), QStringLiteral("1=1"));
    EXPECT_EQ(SmsRangeOf(QStringLiteral("本月短信")), SmsRange::Month);
    EXPECT_EQ(SmsRangeOf(QStringLiteral("全部短信")), SmsRange::All);
    EXPECT_EQ(SmsRangeOf(QStringLiteral("今日短信")), SmsRange::Today);

    // A quote in the keyword is doubled in every pattern; blanks stay.
    EXPECT_EQ(SmsSearchWhere(QStringLiteral(" O'Neil"), SmsRange::Today),
              QStringLiteral("(billcode like '% O''Neil%' or content like '% O''Neil%' or mobile like '% O''Neil%' or "
                             "linkman like '% O''Neil%') and ") +
                  today);
    // Without a keyword there are no patterns, and the range is followed by smsid>0 instead.
    EXPECT_EQ(SmsSearchWhere(QString(), SmsRange::All), QStringLiteral("1=1 and smsid>0"));
    // A keyword of %1 looks like a QString::arg placeholder; it must come through as typed and not
    // be filled with another part of the condition.
    EXPECT_EQ(SmsSearchWhere(QStringLiteral("%1"), SmsRange::Month),
              QStringLiteral("(billcode like '%%1%' or content like '%%1%' or mobile like '%%1%' or linkman like '%%1%') and ") +
                  month);
    // A range chosen after a search drops the keyword.
    EXPECT_EQ(SmsRangeWhere(SmsRangeOf(QStringLiteral("本月短信"))), month);

    // The group 系统管理员 sees every operator's messages, so its condition is unchanged. Any other
    // group, such as 收款人 here, is limited to its own name, with the quote doubled.
    EXPECT_EQ(SmsListWhere(today, QStringLiteral("系统管理员"), QStringLiteral("admin")), today);
    EXPECT_EQ(SmsListWhere(QStringLiteral("1=1"), QStringLiteral("收款人"), QStringLiteral("O'Brien")),
              QStringLiteral("1=1 and (opname='O''Brien')"));
}

} // namespace
