#pragma once

// Queues the SMS about the saved bill saleid, of the kind the send mode in
// SmsSendType names (SmsSource::AfterBillSave or AfterBillPrint): to the
// bill's mobile number with its contact, the text SmsDefaultTemplate
// expanded for the bill followed by SmsSignature. Nothing is queued when
// the number or the text is empty. Silent by design: it shows nothing, logs
// nothing, ignores the server's answer and lets no exception out, so the
// save, print or import that calls it carries on whatever happens here
// (what could not even be tried goes to the error log).
void SendBillSms(int saleId) noexcept;
