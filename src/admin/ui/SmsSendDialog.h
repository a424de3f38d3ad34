#pragma once

#include "core/ui/SessionPrompts.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// 发送短信: the operator lists receivers (typed, picked from the customers or
// loaded from a text file), composes one text and queues it for every
// receiver in one request; the server sends the messages later. Opened for
// typed numbers from the main menu, or for one bill from the bill query,
// which starts with the bill's receiver and its text.
class SmsSendDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Mode {
        FreeNumbers,   // the rows refer to nothing
        OneBill,       // every row refers to the bill, typed numbers too
    };
    static constexpr int kMaxTextLength = 500;

    SmsSendDialog(Mode mode, int saleId, QWidget *owner = nullptr);

    static QString Title() { return QStringLiteral("发送短信(严禁使用本软件发送非法短信)"); }
    // The counter of a text over the limit, and why 发送 refuses it.
    static QString OverLimitCount(int count);
    static QString OverLimitMessage(int count);

    QPlainTextEdit *m_receiversEdit = nullptr;          // 接收手机号码和联系人
    QPushButton *m_importCustomersButton = nullptr;     // 导入客户
    QPushButton *m_importFileButton = nullptr;          // 导入文本
    QPushButton *m_clearReceiversButton = nullptr;      // 清空号码
    QComboBox *m_templateBox = nullptr;                 // 短信格式
    QComboBox *m_phraseBox = nullptr;                   // 常用短信
    QPlainTextEdit *m_textEdit = nullptr;               // 发送内容, kMaxTextLength characters are sent at most
    QLabel *m_charCountLabel = nullptr;                 // 字符数
    QPushButton *m_clearTextButton = nullptr;           // 清空内容
    QPushButton *m_sendButton = nullptr;                // 发送(&S)
    QPushButton *m_exitButton = nullptr;                // 退出(&C)

    Mode mode() const { return m_mode; }
    int saleId() const { return m_saleId; }

    void chooseTemplate();
    void choosePhrase();
    void importCustomers();
    void importTextFile();
    void sendText();

    // The windows the dialog opens; tests replace them.
    SessionPrompts prompts;   // the information box and the Yes/No question
    // The customer picker: the (phone, contact) pairs of the rows ticked
    // when it was confirmed, in list order; nothing when it was closed.
    std::function<std::vector<std::pair<QString, QString>>()> pickReceivers;
    // The file dialog of 导入文本: the chosen path, "" when cancelled.
    std::function<QString()> chooseTextFile;

    // The customer picker every send window starts with, set once by the
    // program; unset, 导入客户 says the function is missing.
    static inline std::function<std::vector<std::pair<QString, QString>>(QWidget *owner)> customerPicker;

private:
    // The reads the window makes when it first opens.
    void loadOnFirstShow();
    void prepareOnShow();
    void fillPhrases();
    void countCharacters();
    void tell(const QString &text);

    Mode m_mode;
    int m_saleId;
};

// Opens the send window modally: for typed numbers (the main menu, after
// its right 0101002), or for one bill (the bill query, after its right
// 0100703). The window is gone when this returns.
void OpenSmsSend(QWidget *owner, SmsSendDialog::Mode mode, int saleId = 0);
