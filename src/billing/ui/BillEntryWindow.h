#pragma once

#include "core/ui/MdiChildForm.h"

#include <functional>

class QMenu;
class QToolButton;
class BillEntryForm;

// 单据录入: the MDI child in which new bills are made. It stays open until
// the main window closes its children: a close request (the MDI close
// button, Ctrl+F4) is refused without a question, so no bill is lost.
class BillEntryWindow : public MdiChildForm
{
public:
    explicit BillEntryWindow(QWidget *parent = nullptr);

    BillEntryForm *form() const { return m_form; }

    // What the main window's hand-over runs: a copy of the bill
    // Session().CopySaleId, or a new bill for the customer with this number.
    void copyBill();
    void startBillFor(const QString &customerCode);

    // The command channel of the hand-over, found by caption: "复制单据"
    // runs copyBill(), "转入开单" startBillFor(Session().NewBillCustomerCode).
    QMenu *m_handOverMenu = nullptr;
    QToolButton *m_billImportButton = nullptr;   // 批量导入收据

    // Opens the Excel bill import once it exists; until then the button
    // stays disabled.
    void setBillImport(std::function<void(QWidget *owner)> openImport);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    BillEntryForm *m_form = nullptr;
    std::function<void(QWidget *)> m_openImport;
};
