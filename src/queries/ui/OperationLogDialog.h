#pragma once

#include <QDialog>

class QToolButton;
class ServerListView;

// Whose lines a log shows; the value is the server's logflag.
enum class OperationLogKind { Bill = 1 };

// 操作日志: the log lines the server wrote for one record (who did what and
// when), read-only, oldest first.
class OperationLogDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OperationLogDialog(QWidget *parent = nullptr);

    int m_recordId = 0;   // the bill's saleid
    OperationLogKind m_kind = OperationLogKind::Bill;

    ServerListView *m_list = nullptr;
    QToolButton *m_exportButton = nullptr;   // 导出
    QToolButton *m_exitButton = nullptr;     // 退出

    // Reads the lines of m_recordId and m_kind; a failed read leaves the
    // list empty and says nothing.
    void loadLog();

private:
    // The reads the window makes when it first opens.
    void loadOnFirstShow();
};

// Shows the log lines of the record modally.
void ShowOperationLog(int recordId, OperationLogKind kind);
