/*
 * Hosts the bill entry form in new-bill mode inside an MDI child, with a strip above it for the
 * import button. The constructor wires the printing and SMS hooks, and the first show loads the
 * lookups and starts a bill. Later bills arrive through copyBill() and startBillFor(), called
 * directly or by the actions of m_handOverMenu. Close requests are ignored, so the window and the
 * bill in it stay.
 */
#include "BillEntryWindow.h"

#include "StylePrinter.h"
#include "BillEntryForm.h"
#include "admin/BillSms.h"
#include "core/SessionState.h"
#include "core/ui/FirstShow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

BillEntryWindow::BillEntryWindow(QWidget *parent) : MdiChildForm(QStringLiteral("单据录入"), parent)
{
    resize(929, 392);
    setMinimumSize(835, 500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *strip = new QHBoxLayout;
    strip->addStretch();
    m_billImportButton = new QToolButton(this);
    m_billImportButton->setText(QStringLiteral(" 批量导入收据"));
    m_billImportButton->setAutoRaise(true);
    m_billImportButton->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    m_billImportButton->setEnabled(false);
    m_billImportButton->setToolTip(QStringLiteral("收据批量导入尚未安装"));
    connect(m_billImportButton, &QToolButton::clicked, this, [this] {
        if (m_openImport)
            m_openImport(this);
    });
    strip->addWidget(m_billImportButton);
    layout->addLayout(strip);

    m_form = new BillEntryForm(this);
    m_form->setMode(EntryMode::New);
    // The receipt goes out through the chosen print style; the bill SMS is
    // queued when the account set asks for it.
    ConnectBillPrinting(*m_form);
    m_form->sendBillSms = SendBillSms;
    layout->addWidget(m_form, 1);

    // The captions are lookup keys, so changing either text breaks the hand-over. The customer
    // number is read from Session() when the action runs, not when the menu is built.
    m_handOverMenu = new QMenu(this);
    m_handOverMenu->addAction(QStringLiteral("复制单据"), this, [this] { copyBill(); });
    m_handOverMenu->addAction(QStringLiteral("转入开单"), this,
                              [this] { startBillFor(Session().NewBillCustomerCode); });
    // Waiting for the first show lets the creator fill form hooks such as openFeeConfig after the
    // constructor returns.
    RunOnFirstShow(this, [this] {
        m_form->loadLookups();
        m_form->startEntry();
        m_form->focusCustomer();
    });
}

void BillEntryWindow::setBillImport(std::function<void(QWidget *owner)> openImport)
{
    m_openImport = std::move(openImport);
    // An empty function disables the button again.
    m_billImportButton->setEnabled(bool(m_openImport));
    m_billImportButton->setToolTip(QString());
}

void BillEntryWindow::closeEvent(QCloseEvent *event)
{
    // The main window frees this child itself when it closes its children.
    event->ignore();
}

void BillEntryWindow::copyBill()
{
    m_form->focusCustomer();
    m_form->copyBill();
}

void BillEntryWindow::startBillFor(const QString &customerCode) { m_form->startBillFor(customerCode); }
