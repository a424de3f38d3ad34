#pragma once

#include <QDialog>
#include <QList>

class QEvent;
class QFrame;
class QLabel;
class QPushButton;
class QShowEvent;

// Whether the event is a press of Return or Enter.
bool IsEnterKey(const QEvent *event);

// Enter in a widget of the chain moves the focus to the next one. Returns
// whether the event was such a key in one of them (any but the last).
bool MoveFocusOnEnter(const QObject *watched, const QEvent *event, const QList<QWidget *> &chain);

// A grey label: what the operator reads but does not type.
QLabel *GreyLabel(const QString &text, QWidget *parent);

// The frame of the system's small fixed dialogs: a title bar with the
// system menu only, a size the operator cannot change, the dialog's own
// show step, and Enter walking from input to input.
class DialogFrame : public QDialog
{
    Q_OBJECT

public:
    DialogFrame(const QString &objectName, const QString &title, QWidget *parent = nullptr);

protected:
    // The dialog's show step, each time the program shows it (not when the
    // window system maps it again).
    virtual void prepareOnShow() {}

    // Enter in a widget of the chain moves the focus to the next one; the
    // last one only receives it.
    void setEnterChain(const QList<QWidget *> &chain);

    // The raised panel that holds the inputs of the account dialogs.
    QFrame *newRaisedPanel();

    struct SaveExit {
        QPushButton *save = nullptr;   // 保存(&S), the default button
        QPushButton *exit = nullptr;   // 退出(&C), rejects the dialog
    };
    // Lays the panel out on the left, taking the spare width, beside a
    // column with the command (when there is one) at its top and 保存 over
    // 退出 at its bottom.
    SaveExit addSaveExitColumn(QFrame *panel, QPushButton *topCommand = nullptr);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> m_enterChain;
};
