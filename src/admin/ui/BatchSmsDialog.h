#pragma once

#include "core/ui/SessionPrompts.h"

#include "admin/BatchSmsRows.h"

#include <QDialog>
#include <functional>
#include <vector>

class BatchSmsPreviewModel;
class QLabel;
class QPushButton;
class QTreeView;

// 批量发送短信: the SMS for each bill or customer that another list handed
// over (its ticked rows, or the selected one, as ids in list order) are
// shown ready to send; the operator prunes (double-click) and sorts them,
// exports the list, and queues them all in one request.
class BatchSmsDialog : public QDialog
{
    Q_OBJECT

public:
    BatchSmsDialog(BatchSmsSource source, std::vector<qint64> ids, QWidget *owner = nullptr);
    ~BatchSmsDialog() override;

    static QString Title() { return QStringLiteral("批量发送短信(严禁使用本软件发送非法短信)"); }

    QPushButton *m_sendButton = nullptr;     // 发送短信
    QPushButton *m_exportButton = nullptr;   // 导出
    QPushButton *m_exitButton = nullptr;     // 退出
    QTreeView *m_previewView = nullptr;
    BatchSmsPreviewModel *m_preview = nullptr;
    QLabel *m_totalLabel = nullptr;          // 总记录
    QLabel *m_currentRowLabel = nullptr;     // 当前行

    BatchSmsSource source() const { return m_source; }
    // The current row, 1-based; 0 without one.
    int currentRow() const { return m_currentRow; }

    void buildPreview();
    void queueAll();
    void removeSelectedRow();
    void sortByColumn(int column);
    void exportRows();
    // Makes the preview row the current and selected one.
    void selectRow(int row);

    // The boxes the dialog shows; tests replace them.
    SessionPrompts prompts;   // the information box and the Yes/No question

private:
    // The reads the window makes when it first opens.
    void loadOnFirstShow();
    void followSelection();
    void writePanels();
    void tell(const QString &text);
    bool ask(const QString &question);

    BatchSmsSource m_source;
    std::vector<qint64> m_ids;
    int m_currentRow = 0;
    bool m_descending = false;   // the direction of the last sort; the first click sorts Z to A
};

// Opens the batch window over the ids, in list order, after the opener's
// right (0100703 for bills, 0100303 for customers); nothing happens for no
// ids. Modal; the window is gone when this returns.
void OpenBatchSms(QWidget *owner, BatchSmsSource source, std::vector<qint64> ids);
