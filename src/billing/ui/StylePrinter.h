#pragma once

#include "platform/report/PreparedReport.h"

#include <QString>
#include <QVector>
#include <functional>

class BillEntryForm;

// Printing bills through a print style, where the operator sees the
// outcome: the preview window or the printer by PrintPreview, the designer
// for a style's template, the bill SMS when the account set sends it after
// printing.
// A failure is shown in the information box and nothing is printed, counted
// or queued; a print that output nothing (no pages, the printer refused)
// queues no SMS either. The hooks default to the real windows; tests replace them.
class StylePrinter
{
public:
    StylePrinter();

    std::function<void(const QString &)> info;                     // ShowInfo
    std::function<void(const report::PreparedReport &)> preview;   // the modal preview
    std::function<bool()> design;                                   // the designer on frxReport1
    std::function<void(int saleId)> sendBillSms;                    // SendBillSms

    // One bill through the style; true when the report was shown or printed.
    bool printWithStyle(int saleId, const QString &where, int recId, int copies);
    // The style's template in the designer; true when it was opened.
    bool designStyle(int recId);
    // The entry form's 打印预览: right 0100611, a saved bill, the print,
    // then the SMS after printing.
    void printBill(int saleId, int recId);
    // Several bills as one report (the bill query's combined print); once
    // the report was shown or printed, the SMS after printing goes out for
    // every bill taken. true when it was.
    bool printBills(const QVector<int> &saleIds, int recId);

private:
    bool output(const report::PreparedReport &prepared);
};

// Makes the entry form's 打印预览 (and the preview after a save) print
// through StylePrinter, telling the operator through the form's info box and
// queuing the SMS after printing through its sendBillSms.
void ConnectBillPrinting(BillEntryForm &form);
