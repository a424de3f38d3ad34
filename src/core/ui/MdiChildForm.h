#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

class QMdiSubWindow;

// Base of the main window's MDI children. The caption is the window title;
// the child keeps its tab in step (selected when the child is activated,
// removed when it closes) and is freed when it closes. Esc closes it, unless
// something inside takes the key first: an open drop-down list closes only
// itself.
class MdiChildForm : public QWidget
{
    Q_OBJECT

public:
    explicit MdiChildForm(const QString &caption, QWidget *parent = nullptr);

    QString caption() const;
    QMdiSubWindow *subWindow() const;

protected:
    // Opens as large as the main window's client area, never smaller than
    // minimum (by default the main window's own minimum).
    void sizeToMainClientArea();
    void sizeToMainClientArea(const QSize &minimum);

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void trackSubWindow();

    QPointer<QMdiSubWindow> m_subWindow;
};
