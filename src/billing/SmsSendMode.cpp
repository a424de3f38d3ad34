#include "SmsSendMode.h"

#include "core/SessionState.h"

SmsSendMode SmsSendModeOf(int sendType)
{
    switch (sendType) {
    case 1: return SmsSendMode::AfterSave;
    case 2: return SmsSendMode::AfterPrint;
    }
    return SmsSendMode::Off;
}

SmsSendMode CurrentSmsSendMode() { return SmsSendModeOf(Session().SmsSendType); }
