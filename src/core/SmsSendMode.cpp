/*
 * Converts between sendtype digits and the enum; 1 and 2 survive a round trip, while a digit such
 * as 7 becomes Off and comes back as 0.
 */
#include "SmsSendMode.h"

SmsSendMode SmsSendModeOf(int sendType)
{
    switch (sendType) {
    case 1:
        return SmsSendMode::AfterSave;
    case 2:
        return SmsSendMode::AfterPrint;
    }
    return SmsSendMode::Off;
}

int SendTypeOf(SmsSendMode mode)
{
    switch (mode) {
    case SmsSendMode::AfterSave:
        return 1;
    case SmsSendMode::AfterPrint:
        return 2;
    case SmsSendMode::Off:
        break;
    }
    return 0;
}
