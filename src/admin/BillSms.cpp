#include "BillSms.h"

#include "MobileNumber.h"
#include "SmsExpansion.h"
#include "SmsQueue.h"
#include "SmsTemplates.h"
#include "core/ErrorLog.h"
#include "core/SessionState.h"

void SendBillSms(int saleId) noexcept
{
    try {
        QueuedSms sms;
        sms.referenceId = saleId;
        const QString receiver = ExpandSmsText(SmsKindReceiver, saleId, QString());
        const qsizetype comma = receiver.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            sms.mobile = NormalizeMobile(receiver.left(comma));
            sms.name = receiver.mid(comma + 1);   // a contact may hold commas itself
        } else {
            sms.mobile = NormalizeMobile(receiver);
        }
        if (sms.mobile.isEmpty())
            return;

        const SessionState &s = Session();
        sms.text = ExpandSmsText(SmsKindBill, saleId, SmsTemplate(s.SmsDefaultTemplate)) + s.SmsSignature;
        if (sms.text.isEmpty())
            return;

        // The send mode's digit names the kind; any other digit is the
        // server's to refuse, and neither a refusal nor a failed call is told.
        (void)QueueSms(static_cast<SmsSource>(SendTypeOf(s.SmsSendType)), {sms});
    } catch (const std::exception &e) {
        // Nothing that goes wrong here may reach the save or print behind us.
        LogFailure(QString::fromUtf8(e.what()));
    }
}
