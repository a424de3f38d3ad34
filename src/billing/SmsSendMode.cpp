/*
 * Reads the SMS send mode from the current session at each call.
 */
#include "SmsSendMode.h"

#include "core/SessionState.h"

SmsSendMode CurrentSmsSendMode()
{
    return Session().SmsSendType;
}
