#include "ModifyBillDialog.h"

#include "StylePrinter.h"
#include "BillEntryForm.h"
#include "admin/BillSms.h"
#include "core/ui/FirstShow.h"

#include <QVBoxLayout>

ModifyBillDialog::ModifyBillDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("修改单据"));
    resize(827, 466);
    setMinimumSize(835, 500);
    setWindowState(Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new BillEntryForm(this);
    m_form->setMode(EntryMode::Modify);
    m_form->closeHost = [this] { done(m_form->saved() ? Accepted : Rejected); };
    // The same printing and SMS as bill entry, so the form behaves alike in
    // both hosts.
    ConnectBillPrinting(*m_form);
    m_form->sendBillSms = SendBillSms;
    layout->addWidget(m_form);
    RunOnFirstShow(this, [this] {
        m_form->setSaleId(m_saleId);
        m_form->loadLookups();
        m_form->startEntry();
        m_form->focusCustomer();
    });
}

void ModifyBillDialog::done(int result)
{
    m_saved = m_form->saved();
    QDialog::done(result);
}

void ModifyBillDialog::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // The dialog hands its focus widget a tab focus on showing, and the
    // number's line edit selects all its text on that: the first key typed
    // would replace the customer number.
    if (visible && m_form)
        m_form->focusCustomer();
}
