#pragma once

#include "platform/localdb/LocalDb.h"

#include <QTextCharFormat>
#include <QWidget>
#include <functional>

class QCheckBox;
class QPushButton;
class QTextBrowser;
class QUrl;

// 每日一贴: one tip of knows.db at a time, newest first, and whether the
// window opens at start-up. Modeless, on top, freed when closed.
class TipOfTheDayWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TipOfTheDayWindow(QWidget *owner = nullptr);

    // Shows the tip window for the owner unless one is open already; the
    // window shown (the open one or the new one).
    static TipOfTheDayWindow *showFor(QWidget *owner);
    static TipOfTheDayWindow *openWindow();

    QTextBrowser *m_tipView = nullptr;
    QPushButton *m_nextButton = nullptr;   // 下一条(&N)
    QPushButton *m_closeButton = nullptr;  // 关闭(&C)
    QCheckBox *m_showAtStartBox = nullptr;

    void showTip();
    void showNextTip();
    // The tip shown, "" before any is read.
    QString currentTip() const;
    // The rule's style: 9 point, and one line wide in the view.
    QTextCharFormat ruleFormat() const;

    // Where a clicked link goes; unset, the desktop opens it.
    std::function<void(const QUrl &)> openLink;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadTips();
    void writeStartUpFlag(bool checked);

    localdb::LocalRows m_tips;
    int m_current = -1;
    bool m_loading = false;
};
