#pragma once

#include "core/ui/SessionPrompts.h"

#include "platform/rpc/Result.h"

#include "core/ui/MdiChildForm.h"

#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QToolButton;
class ServerListView;

// 短信查询: the SMS the server keeps (queued by the bill SMS, the send window
// and the batch window, with the state and kind the server records), newest
// first, page by page; narrowed by today, this month or all and a keyword;
// the selected message read in full below the list; checked or selected
// messages deleted; the list exported. Operators who are no administrators
// see only their own messages, which the server enforces.
class SmsQueryWindow : public MdiChildForm
{
    Q_OBJECT

public:
    explicit SmsQueryWindow(QWidget *parent = nullptr);

    static QString Caption() { return QStringLiteral("短信查询"); }

    QComboBox *m_rangeBox = nullptr;          // 查询范围
    QLineEdit *m_keywordEdit = nullptr;       // 关键词
    QToolButton *m_searchButton = nullptr;    // 查询
    QToolButton *m_deleteButton = nullptr;    // 删除
    QToolButton *m_closeButton = nullptr;     // 退出
    ServerListView *m_list = nullptr;
    QSplitter *m_splitter = nullptr;
    QPlainTextEdit *m_textMemo = nullptr;     // 短信内容

    // The hidden keys of a row.
    enum Key { SmsIdKey = 0, BillCodeKey = 1, ContentKey = 2 };

    // The filters; each keeps the page and the paging mode.
    void search();
    void chooseRange();
    void deleteMessages();

    // The boxes the window opens; tests replace them.
    SessionPrompts prompts;   // the information box and the Yes/No question
    std::function<void(const QString &lines)> showFailures;  // the failed-records dialog

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The reads the window makes when it first opens.
    void loadOnFirstShow();
    void startOnShow();
    void loadWith(const QString &where);
    void showMessage(int row);
    // One AA_Delete1 of a message: "" when it went, else the reason.
    rpc::Result<QString> deleteMessage(qint64 smsId);
    void tell(const QString &text);
    bool ask(const QString &question);

};
