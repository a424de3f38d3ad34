#include "RefusalLog.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

// The server's lines about refusals: one per kind and address at once, the
// others of the minute counted into one line when it is over.

namespace {

std::string linesOf(std::FILE *f)
{
    std::rewind(f);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f))
        out += buffer;
    return out;
}

TEST(RefusalLog, OneLineAKindAndAddressWithTheCountOfTheOthers)
{
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        httpconn::RefusalLog log(f);
        for (int i = 0; i < 5; ++i)
            log.note("503 too many connections", "127.0.0.2", "服务器正忙");
        log.note("503 too many connections", "127.0.0.3", "服务器正忙");
        log.note("408 silence", "127.0.0.2");
        EXPECT_EQ(linesOf(f), "lanli-server: 503 too many connections from 127.0.0.2: 服务器正忙\n"
                              "lanli-server: 503 too many connections from 127.0.0.3: 服务器正忙\n"
                              "lanli-server: 408 silence from 127.0.0.2\n");
    }
    // The minute is over when the log goes: the count of the others follows.
    const std::string all = linesOf(f);
    EXPECT_NE(all.find("lanli-server: 503 too many connections from 127.0.0.2: 4 more in the last "), std::string::npos)
        << all;
    EXPECT_EQ(all.find("127.0.0.3: 0 more"), std::string::npos) << all;
    std::fclose(f);
}

}   // namespace
