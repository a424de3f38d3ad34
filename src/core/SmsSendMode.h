#pragma once

// When the SMS about a bill is queued, as the account set's SMS settings say
// (their sendtype, which the session keeps as SmsSendType).
enum class SmsSendMode {
    Off,          // no bill SMS
    AfterSave,    // when a new bill is saved: sendtype 1
    AfterPrint,   // when a bill is printed: sendtype 2
};

// The mode of a sendtype digit; any other digit sends nothing.
SmsSendMode SmsSendModeOf(int sendType);
// The sendtype digit of a mode: 0, 1 or 2.
int SendTypeOf(SmsSendMode mode);
