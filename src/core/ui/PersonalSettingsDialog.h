#pragma once

#include "DialogFrame.h"

class QLineEdit;
class QPushButton;

// 我的设置: the idle minutes after which the program locks itself, kept
// with the operator on the server. 0 switches the idle lock off. Esc
// closes it.
class PersonalSettingsDialog : public DialogFrame
{
    Q_OBJECT

public:
    explicit PersonalSettingsDialog(QWidget *parent = nullptr);

    QLineEdit *m_lockMinutesEdit = nullptr;   // 离开锁定时间, whole minutes
    QPushButton *m_saveButton = nullptr;      // 保存
    QPushButton *m_exitButton = nullptr;      // 退出

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepareOnShow() override;
    void save();
    void keepWholeMinutes();
};
