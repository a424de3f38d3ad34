/*
 * Takes a bill or a style from its id to a window or the printer and turns exceptions from
 * preparing a report into an information box. Both printing paths prepare a report first and then
 * share output(), which picks preview or printer; its result decides whether an SMS may follow.
 * The constructor fills the hooks with the real windows, and ConnectBillPrinting() swaps two of
 * them for those of an entry form.
 */
#include "StylePrinter.h"

#include "BillEntryForm.h"

#include "admin/BillSms.h"
#include "billing/SmsSendMode.h"
#include "billing/StylePrint.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/BusyWindow.h"
#include "platform/report/ui/DesignerWindow.h"
#include "platform/report/ui/PreviewWindow.h"

#include <QApplication>

namespace {

QWidget *Owner() { return QApplication::activeWindow(); }

QString FailureText(const std::exception &e)
{
    // A PrintError carries its own text for the operator; for other exceptions what() is read as
    // UTF-8.
    if (const auto *p = dynamic_cast<const PrintError *>(&e))
        return p->message();
    return QString::fromStdString(e.what());
}

} // namespace

StylePrinter::StylePrinter()
    : info([](const QString &text) { ShowInfo(text); }),
      preview([](const report::PreparedReport &prepared) { report::PreviewWindow::showModal(prepared, Owner()); }),
      design([] {
          SharedResources &dm = sharedResources();
          return report::DesignerWindow::designModal(dm.frxReport1, dm.frxDataSources(), Owner());
      }),
      sendBillSms([](int saleId) { SendBillSms(saleId); })
{
}

bool StylePrinter::output(const report::PreparedReport &prepared)
{
    // A report without pages outputs nothing, on the screen or the printer.
    if (prepared.isEmpty())
        return false;
    // A shown preview counts as output, whether or not the operator goes on to print from it. On
    // the printer path the printer's own result counts.
    if (Session().PrintPreview) {
        preview(prepared);
        return true;
    }
    return PrintPreparedReport(prepared);
}

bool StylePrinter::printWithStyle(int saleId, const QString &where, int recId, int copies)
{
    try {
        return output(PrepareBillReport(saleId, where, recId, copies));
    } catch (const std::exception &e) {
        info(FailureText(e));
        return false;
    }
}

bool StylePrinter::designStyle(int recId)
{
    try {
        // A throw here skips design(), so the designer never opens on a style that failed to
        // prepare. The result of design() is ignored: true means opened, not changed.
        PrepareStyleDesign(recId);
        design();
        return true;
    } catch (const std::exception &e) {
        info(FailureText(e));
        return false;
    }
}

void StylePrinter::printBill(int saleId, int recId)
{
    if (!HasRight(Right::BillEntryPrint)) {
        info(RightRefusalText(QStringLiteral("单据录入"), QStringLiteral("打印")));
        return;
    }
    if (saleId == 0) {
        info(QStringLiteral("请先保存新增后再打印预览！"));
        return;
    }
    // The send mode is looked at only after a successful output, so a refused or empty print sends
    // nothing.
    if (printWithStyle(saleId, QString(), recId, 1) && CurrentSmsSendMode() == SmsSendMode::AfterPrint)
        sendBillSms(saleId);
}

bool StylePrinter::printBills(const QVector<int> &saleIds, int recId)
{
    if (saleIds.isEmpty())
        return false;
    report::PreparedReport prepared;
    QVector<int> taken;
    try {
        // Lives inside the try block so that the hint is gone before the failure box or the
        // preview appears.
        WaitHintScope wait(QStringLiteral("正在准备报表，请稍候......"));
        prepared = PrepareBillsReport(saleIds, recId, [&taken](int saleId) { taken << saleId; });
    } catch (const std::exception &e) {
        info(FailureText(e));
        return false;
    }
    // The SMS tells the customer the receipt was printed: only once it was.
    if (!output(prepared))
        return false;
    // Goes by the ids reported during preparation, not by those asked for: if 2 of 3 bills were
    // reported, 2 messages go out.
    if (CurrentSmsSendMode() == SmsSendMode::AfterPrint) {
        for (int saleId : taken)
            sendBillSms(saleId);
    }
    return true;
}

void ConnectBillPrinting(BillEntryForm &form)
{
    // The form's own boxes and SMS hook, read at each print, so whatever the
    // host sets there also governs its prints.
    form.printPreview = [&form](int saleId, int recId) {
        StylePrinter printer;
        printer.info = [&form](const QString &text) { form.info(text); };
        // The form's hook may be unset, and calling an empty std::function would throw.
        printer.sendBillSms = [&form](int id) {
            if (form.sendBillSms)
                form.sendBillSms(id);
        };
        printer.printBill(saleId, recId);
    };
}
