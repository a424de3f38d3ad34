#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// 提示: the records a batch operation could not handle, one line each as the
// caller composed it. Only callers with at least one line open it.
class FailedRecordsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FailedRecordsDialog(QWidget *parent = nullptr);

    QPlainTextEdit *m_linesEdit = nullptr;
    QPushButton *m_exitButton = nullptr;   // 退出(&C)

    // The calling protocol: the dialog owned by owner, the lines added in
    // one go, shown modally, freed. Nothing when lines is empty.
    static void showFailures(QWidget *owner, const QString &lines);

protected:
    void showEvent(QShowEvent *event) override;
};
