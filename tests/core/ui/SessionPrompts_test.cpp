#include "core/ServerProxy.h"
#include "core/SessionState.h"
#include "core/ui/SessionPrompts.h"

#include <QStringList>
#include <gtest/gtest.h>

// The window's side of a failed call: without a connection the proxy answers
// its error and the window shows that error's text, through its recorder.
TEST(SessionPrompts, AFailedCallShowsItsOwnText)
{
    Session().Proxy.reset();
    QStringList shown;
    SessionPrompts prompts;
    prompts.info = [&](const QString &t) { shown << t; };
    const rpc::Result<QJsonArray> reply = Server().AA_Update1(QJsonArray{QStringLiteral("aa_staff")});
    ASSERT_FALSE(reply);
    prompts.showError(reply.error());
    EXPECT_EQ(shown, QStringList{QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened.")});

    prompts.confirm = [&](const QString &q) {
        shown << q;
        return false;
    };
    EXPECT_FALSE(prompts.ask(QStringLiteral("是否确定删除？")));
    EXPECT_EQ(shown.last(), QStringLiteral("是否确定删除？"));
}
