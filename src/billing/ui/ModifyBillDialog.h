#pragma once

#include <QDialog>

class BillEntryForm;

// 修改单据: the modal window in which one saved bill is modified. The opener
// sets the bill with setSaleId(), shows it and reads saved() afterwards.
class ModifyBillDialog : public QDialog
{
public:
    explicit ModifyBillDialog(QWidget *parent = nullptr);

    void setSaleId(int saleId) { m_saleId = saleId; }
    // The change was saved.
    bool saved() const { return m_saved; }

    BillEntryForm *form() const { return m_form; }

    void done(int result) override;
    // Showing ends with the caret behind the customer number, nothing selected.
    void setVisible(bool visible) override;

private:
    BillEntryForm *m_form = nullptr;
    int m_saleId = 0;
    bool m_saved = false;
};
