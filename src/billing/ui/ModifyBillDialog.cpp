#include "ModifyBillDialog.h"

#include "StylePrinter.h"
#include "BillEntryForm.h"
#include "admin/BillSms.h"

#include <QVBoxLayout>

ModifyBillDialog::ModifyBillDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("修改单据"));
    resize(827, 466);
    setMinimumSize(835, 500);
    setWindowState(Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new BillEntryForm(this);
    m_frame->EditMode = 1;
    m_frame->closeHost = [this] { done(m_frame->Saved ? Accepted : Rejected); };
    // The same printing and SMS as bill entry, so the frame behaves alike in
    // both hosts.
    ConnectBillPrinting(*m_frame);
    m_frame->sendBillSms = SendBillSms;
    layout->addWidget(m_frame);
}

void ModifyBillDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_frame->SaleId = SaleId;
    m_frame->LoadLookups();
    m_frame->InitEntry();
    m_frame->FocusCustomer();
}

void ModifyBillDialog::done(int result)
{
    Saved = m_frame->Saved;
    QDialog::done(result);
}
