// A call's inputs read straight from its body mean what the JSON document
// made of the same body meant: the same refusal, the same texts, numbers,
// nulls and arrays, the same whole numbers, for bodies the straight reader
// takes and for those it leaves to the document.

#include "MethodArgs.h"
#include "MethodParams.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string bodyOf(const char *parameters) { return std::string("{\"_parameters\":") + parameters + "}"; }

// Everything a method can read of the inputs.
void expectSame(const MethodArgs &a, const MethodArgs &b, const std::string &body)
{
    SCOPED_TRACE(body);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.namesStaffTable(), b.namesStaffTable());
    for (int i = 0; i < a.size(); ++i) {
        const MethodArgs::Arg &x = a.at(i), &y = b.at(i);
        EXPECT_EQ(int(x.kind), int(y.kind)) << i;
        EXPECT_EQ(x.text, y.text) << i;
        EXPECT_EQ(QString::number(x.number, 'g', 17), QString::number(y.number, 'g', 17)) << i;
        EXPECT_EQ(x.texts, y.texts) << i;
        // An empty text stays a text: a null one would be bound as NULL.
        EXPECT_EQ(x.text.isNull(), y.text.isNull()) << i;
        for (qsizetype t = 0; t < std::min(x.texts.size(), y.texts.size()); ++t)
            EXPECT_EQ(x.texts[t].isNull(), y.texts[t].isNull()) << i << ' ' << t;
        EXPECT_EQ(x.kinds, y.kinds) << i;
    }
}

void expectReadAlike(const std::string &body)
{
    MethodArgs::Refusal straight = MethodArgs::Refusal::None, document = MethodArgs::Refusal::None;
    const MethodArgs a = MethodArgs::read(body, straight);
    const MethodArgs b = MethodArgs::readAsDocument(body, document);
    EXPECT_EQ(int(straight), int(document)) << body;
    expectSame(a, b, body);
}

TEST(MethodArgsTest, BodiesMeanWhatTheirJsonDocumentMeant)
{
    const char *parameters[] = {
        // A bill's save, as bill entry sends it.
        R"([["0","0","1","0","saleid","billtype,billdate","0,'2024-05-06'","2","","1"],["1"],)"
        R"(["defaultname,name","'水费1','自来水费'","saledetailid=0","","saledetailid"],["0"],[],["0"],[]])",
        // Texts repeated, empty ones among them, past the few a body keeps made.
        R"([["", "a", "", "a", "ab", "a"], "", "a", ["1","2","3","4","5","6","7","8","9","10","1","2","", "10"]])",
        R"(["alive", 1, -0, 1.5, 1e2, 1E-7, 0.1, 123456789012345, 9223372036854775807, 9223372036854775808])",
        R"([null, true, false, {"a": [1]}, [], [null, true, {"b": 2}, [1, "x"]], "", "\u0000", "a\"b\\c\/d"])",
        R"([[1, -2.5, 1e300, 9007199254740993, 18446744073709551615], ["😀", "\ud83d\ude00", "\u00e9", "é"]])",
        // Names of the staff table, at each depth the server looks at.
        R"(["select * from AA_STAFF"])", R"([["x", "update aa_staff set a = 1"]])", R"([[["deep", ["aa_staff"]]]])",
        R"([{"sql": "aa_staff"}])", R"([[{"sql": "aa_staff"}]])", R"([1, [2, [3]]])",
        // Left to the document: a lone surrogate, a raw control character,
        // a number beyond 64 bits.
        R"(["\ud800"])", "[\"a\x01\"]", R"([123456789012345678901234567890])", R"([1e400])",
        // Refused either way.
        R"(null)", R"("text")", R"({"a": 1})", R"([1,])", R"([01])", "[\"\xff\"]"};
    for (const char *p : parameters)
        expectReadAlike(bodyOf(p));
    for (const char *body : {"[]", "\"x\"", "{}", R"({"other": 1})", R"({"_parameters": [1], "_parameters": ["last"]})",
                             "\xEF\xBB\xBF{\"_parameters\": [\"bom\"]}", " {\"_parameters\": [\"spaced\"]} ",
                             R"({"_parameters": [1]} trailing)", R"({"a": tru})", "{"})
        expectReadAlike(body);

    // A body beyond what is read straight is read as a document, alike.
    std::string big = "{\"_parameters\":[[";
    while (big.size() < MethodArgs::fastestBodyBytes() + 1000)
        big += "\"0,'2024-05-06','KH0001','王伟'\",";
    big += "\"last\"]]}";
    expectReadAlike(big);
    MethodArgs::Refusal refusal = MethodArgs::Refusal::None;
    EXPECT_EQ(MethodArgs::read(big, refusal).at(0).texts.last(), QStringLiteral("last"));
}

// A number read as a whole number: as QJsonValue::toInt reads it, 0 where
// it is not a whole number within int; a text is read for its digits.
TEST(MethodArgsTest, WholeNumbersReadAsTheDocumentReadsThem)
{
    for (const char *n : {"0", "-0", "7", "1.0", "1e2", "1.5", "-1.5", "2147483647", "2147483648", "-2147483648",
                          "-2147483649", "1e300", "9223372036854775807", "9223372036854775808", "0.0000001"}) {
        const std::string body = bodyOf((std::string("[") + n + "]").c_str());
        MethodArgs::Refusal refusal = MethodArgs::Refusal::None;
        const MethodArgs args = MethodArgs::read(body, refusal);
        const QJsonValue asRead = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("_parameters").toArray().at(0);
        EXPECT_EQ(methodparams::integer(args, 0), asRead.toInt()) << n;
        EXPECT_EQ(methodparams::text(args, 0), QString::number(asRead.toDouble(), 'g', 15)) << n;
    }
    MethodArgs::Refusal refusal = MethodArgs::Refusal::None;
    EXPECT_EQ(methodparams::integer(MethodArgs::read(bodyOf(R"([" 12 "])"), refusal), 0), 12);
    EXPECT_THROW(methodparams::integer(MethodArgs::read(bodyOf(R"(["x"])"), refusal), 0), MethodError);
    EXPECT_THROW(methodparams::text(MethodArgs::read(bodyOf(R"([true])"), refusal), 0), MethodError);
    EXPECT_THROW(methodparams::texts(MethodArgs::read(bodyOf(R"(["x"])"), refusal), 0), MethodError);
    EXPECT_TRUE(methodparams::optionalTexts(MethodArgs::read(bodyOf(R"([null])"), refusal), 0).isEmpty());
}

} // namespace
