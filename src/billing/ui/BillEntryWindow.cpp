#include "BillEntryWindow.h"

#include "StylePrinter.h"
#include "BillEntryForm.h"
#include "admin/BillSms.h"
#include "core/SessionState.h"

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
    SpeedButton3 = new QToolButton(this);
    SpeedButton3->setText(QStringLiteral(" 批量导入收据"));
    SpeedButton3->setAutoRaise(true);
    SpeedButton3->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    SpeedButton3->setEnabled(false);
    SpeedButton3->setToolTip(QStringLiteral("收据批量导入尚未安装"));
    connect(SpeedButton3, &QToolButton::clicked, this, [this] {
        if (m_openImport)
            m_openImport(this);
    });
    strip->addWidget(SpeedButton3);
    layout->addLayout(strip);

    m_frame = new BillEntryForm(this);
    m_frame->EditMode = 0;
    m_frame->SaleId = 0;
    // The receipt goes out through the chosen print style; the bill SMS is
    // queued when the account set asks for it.
    ConnectBillPrinting(*m_frame);
    m_frame->sendBillSms = SendBillSms;
    layout->addWidget(m_frame, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("复制单据"), this, [this] { copyBill(); });
    PopupMenu1->addAction(QStringLiteral("转入开单"), this, [this] { startBillFor(Session().NewBillCustomerCode); });
}

void BillEntryWindow::setBillImport(std::function<void(QWidget *owner)> openImport)
{
    m_openImport = std::move(openImport);
    SpeedButton3->setEnabled(bool(m_openImport));
    SpeedButton3->setToolTip(QString());
}

void BillEntryWindow::showEvent(QShowEvent *event)
{
    MdiChildForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_frame->LoadLookups();
    m_frame->InitEntry();
    m_frame->FocusCustomer();
}

void BillEntryWindow::copyBill()
{
    m_frame->FocusCustomer();
    m_frame->CopyBill();
}

void BillEntryWindow::startBillFor(const QString &customerCode) { m_frame->StartBillFor(customerCode); }
