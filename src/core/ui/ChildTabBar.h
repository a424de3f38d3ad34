#pragma once

#include <QPointer>
#include <QTabBar>

class QToolButton;

// The strip of the main window with one tab per MDI child. It paints its own
// tabs (the current one bold blue on the highlight colour) and carries one
// close button, m_closeButton, on the current tab only and never on the
// bill-entry tab. A left double click or the button asks for the active
// child to be closed; tabs can be dragged into another order.
class ChildTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit ChildTabBar(QWidget *parent = nullptr);

    // The close button; it belongs to the bar whichever tab shows it.
    QToolButton *closeButton() const;
    // The first tab whose text equals text, -1 when there is none.
    int findTab(const QString &text) const;
    // Use this rather than removeTab(): QTabBar deletes the buttons of a
    // removed tab, and m_closeButton must outlive every tab.
    void removeChildTab(int index);

signals:
    void closeRequested();

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    void placeCloseButton();

    QPointer<QToolButton> m_closeButton;
};
