// An answer written straight holds the bytes QJsonDocument wrote of it, and
// what it cannot write the same way it leaves to QJsonDocument.

#include "WireJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <string>

namespace {

// QJsonDocument takes only an object or an array as its root, so the value is wrapped as
// {"result":[v]}. The tests below lean on that exact compact wrapper, both when they write it by
// hand and when they cut it off again.
std::string byDocument(const QJsonValue &v)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("result"), QJsonArray{v}}}).toJson(QJsonDocument::Compact).toStdString();
}

// Builds a string from raw UTF-16 units, so that unpaired surrogates and control characters can be
// given as they are. The QString copies the units, so it may outlive the list.
QString text(std::initializer_list<char16_t> units) { return QString(reinterpret_cast<const QChar *>(units.begin()), qsizetype(units.size())); }

TEST(WireJsonTest, APlainAnswerIsWrittenAsTheDocumentWroteIt)
{
    // The units sit at the edges of the encoding: 0x1f is the last control character JSON must
    // escape, 0x07ff the last to take two bytes in UTF-8 and 0x0800 the first to take three.
    const QList<QString> texts{
        QString(),
        QStringLiteral("lanli-server"),
        QStringLiteral("保存成功"),
        QStringLiteral("SF202612180001"),
        QStringLiteral("quote \" and backslash \\ inside"),
        QStringLiteral("line\r\nbreak\ttab"),
        text({u'a', 0x01, u'b', 0x1f, 0x7f}),
        text({0x00e9, 0x07ff, 0x0800, 0xfffd, 0xffff}),
        text({0xd83d, 0xde00}),   // a pair: one character past 16 bits
        text({u'x', 0xd800}),     // a lone high surrogate
        text({0xdc00, u'y'}),     // a lone low one
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！"),
    };
    QList<QJsonValue> values{QJsonValue(true), QJsonValue(false), QJsonValue(QJsonValue::Null)};
    QJsonArray all;
    for (const QString &t : texts) {
        values << QJsonValue(t);
        all.append(t);
    }
    values << QJsonValue(all) << QJsonValue(QJsonArray{}) << QJsonValue(QJsonArray{QJsonArray{"a", QJsonValue::Null}, true, all});
    for (const QJsonValue &v : values) {
        std::string out = "{\"result\":[";
        ASSERT_TRUE(wirejson::appendPlainValue(out, v)) << byDocument(v);
        out += "]}";
        EXPECT_EQ(out, byDocument(v));
    }
    // A column's text is the same string.
    for (const QString &t : texts) {
        TextBlocks blocks;
        wirejson::writeString(blocks, t);
        std::string out;
        blocks.drain([&](const char *p, qint64 n) { out.append(p, size_t(n)); });
        const std::string doc = byDocument(t);
        // The wrapper's head {"result":[ is 11 characters and its tail ]} is 2, hence 13. For the
        // text ab the document is 17 long, and the 4 characters from 11 on are "ab" with its
        // quotes.
        EXPECT_EQ(out, doc.substr(11, doc.size() - 13));
    }
}

TEST(WireJsonTest, NumbersObjectsAndTheUndefinedAreLeftToTheDocument)
{
    for (const QJsonValue &v : {QJsonValue(3), QJsonValue(1e15), QJsonValue(qint64(1) << 60), QJsonValue(0.1),
                                QJsonValue(QJsonObject{{"a", "b"}}), QJsonValue(QJsonValue::Undefined),
                                QJsonValue(QJsonArray{"a", 1}), QJsonValue(QJsonArray{QJsonArray{QJsonObject{}}})}) {
        std::string out = "{\"result\":[";
        EXPECT_FALSE(wirejson::appendPlainValue(out, v)) << byDocument(v);
        // A refusal must leave what was already in the buffer as it was, even for an array whose
        // first element, "a", could have been written before the number after it was met.
        EXPECT_EQ(out, "{\"result\":[");
    }
}

}   // namespace
