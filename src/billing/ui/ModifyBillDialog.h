#pragma once

#include <QDialog>

class BillEntryForm;

// 修改单据: the modal window in which one saved bill is modified. The opener
// sets SaleId, shows it and reads Saved afterwards (1 after a saved change).
class ModifyBillDialog : public QDialog
{
public:
    explicit ModifyBillDialog(QWidget *parent = nullptr);

    int SaleId = 0;
    int Saved = 0;

    BillEntryForm *frame() const { return m_frame; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    BillEntryForm *m_frame = nullptr;
    bool m_shown = false;
};
