#pragma once

#include "core/BusyGuard.h"

#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

// The progress window of exports and batch operations: the please-wait
// window's frame with a bar. Callers show it with the number of items, step
// once per item and hide it, which sets the bar back to 0.
class ProgressWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressWindow(QWidget *parent = nullptr);
    ~ProgressWindow() override;

    // The window of this process, null before it is created.
    static ProgressWindow *instance();
    static QString defaultText();

    QLabel *m_textLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;

    // Shows the window over itemCount items (the text, when given, replaces
    // the default) and makes it paint.
    void start(int itemCount, const QString &text = {});
    // One item done.
    void step();
    // Replaces the text while the window shows.
    void setText(const QString &text);
    // Hides the window; the next run starts at 0 with the default text.
    void finish();

private:
    std::unique_ptr<BusyGuard> m_busy;
};

// A progress run for the lifetime of the scope, on the window of this
// process; nothing shows when there is none.
class ProgressScope
{
public:
    explicit ProgressScope(int itemCount, const QString &text = {});
    ~ProgressScope();
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

    void step();
};
