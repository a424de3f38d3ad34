#include "core/SmsSendMode.h"

#include <gtest/gtest.h>

namespace {

// The account set stores the mode as a digit; only 1 and 2 send, and a mode
// goes back to the digit it came from.
TEST(SmsSendMode, TheSendTypeDigitAndTheModeMatch)
{
    const struct {
        int digit;
        SmsSendMode mode;
        int back;
    } cases[] = {
        {0, SmsSendMode::Off, 0}, {1, SmsSendMode::AfterSave, 1}, {2, SmsSendMode::AfterPrint, 2},
        {3, SmsSendMode::Off, 0}, {-1, SmsSendMode::Off, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SmsSendModeOf(c.digit), c.mode) << c.digit;
        EXPECT_EQ(SendTypeOf(SmsSendModeOf(c.digit)), c.back) << c.digit;
    }
}

} // namespace
