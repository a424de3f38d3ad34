#pragma once

#include <QPointer>
#include <QWidget>

class QMdiSubWindow;

// Base of the main window's MDI children. The caption is the window title;
// the child keeps its tab in step (selected when the child is activated,
// removed when it closes) and is freed when it closes.
class MdiChildForm : public QWidget
{
    Q_OBJECT

public:
    explicit MdiChildForm(const QString &caption, QWidget *parent = nullptr);

    QString caption() const;
    QMdiSubWindow *subWindow() const;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void trackSubWindow();

    QPointer<QMdiSubWindow> m_subWindow;
};
