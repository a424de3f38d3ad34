#pragma once

#include <QDialog>

class QToolButton;
class ServerListView;

// 操作日志: the log lines the server wrote for one record (who did what and
// when), read-only, oldest first.
class OperationLogDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OperationLogDialog(QWidget *parent = nullptr);

    int LogBillId = 0;
    int LogFlag = 0;   // 1: the lines of a bill

    ServerListView *List = nullptr;
    QToolButton *ExportButton = nullptr;   // 导出
    QToolButton *ExitButton = nullptr;     // 退出

    // Reads the lines of LogBillId and LogFlag; a failed read leaves the
    // list empty and says nothing.
    void LoadOperatorLog();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};

// Shows the log lines of the record modally.
void ShowOperatorLog(int id, int kind);
