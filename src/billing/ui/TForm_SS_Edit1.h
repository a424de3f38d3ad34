#pragma once

#include <QDialog>

class TFrame_SS_Sale_HideDetail1;

// 修改单据: the modal window in which one saved bill is modified. The opener
// sets SaleId, shows it and reads Saved afterwards (1 after a saved change).
class TForm_SS_Edit1 : public QDialog
{
public:
    explicit TForm_SS_Edit1(QWidget *parent = nullptr);

    int SaleId = 0;
    int Saved = 0;

    TFrame_SS_Sale_HideDetail1 *frame() const { return m_frame; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TFrame_SS_Sale_HideDetail1 *m_frame = nullptr;
    bool m_shown = false;
};
