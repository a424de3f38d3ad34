#include "core/ReplyText.h"
#include "platform/rpc/RpcError.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TEST(WriteReplyText, OnlyAnEmptyTextIsSuccessAndOnlyATextIsAnAnswer)
{
    // A text, empty or not, is the server's answer.
    EXPECT_EQ(WriteReplyText(QJsonArray{QString(), QStringLiteral("12")}, "m"), QString());
    EXPECT_EQ(WriteReplyText(QJsonArray{QStringLiteral("单据已审核")}, "m"), QStringLiteral("单据已审核"));

    // Anything else in element 0 is no answer: never read as "" and success.
    const QJsonArray noText[] = {
        QJsonArray{},
        QJsonArray{0},
        QJsonArray{1, QStringLiteral("")},
        QJsonArray{QJsonValue::Null},
        QJsonArray{true},
        QJsonArray{QJsonObject{}},
        QJsonArray{QJsonArray{QStringLiteral("")}},
    };
    for (const QJsonArray &reply : noText) {
        try {
            WriteReplyText(reply, "AA_NoPassDelBill");
            ADD_FAILURE() << "accepted element 0 of type " << int(reply.at(0).type());
        } catch (const rpc::RpcError &e) {
            EXPECT_EQ(e.kind(), rpc::RpcError::Kind::Protocol);
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("AA_NoPassDelBill")));
        }
    }
}

} // namespace
