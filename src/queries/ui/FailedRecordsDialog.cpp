/*
 * Shows a batch operation's failure lines in a small fixed-size modal window with a read-only memo
 * and an exit button. showFailures builds the dialog on the stack, puts the text in before exec,
 * and returns only once the operator has closed it. Nothing is reported back to the caller.
 */
#include "FailedRecordsDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

FailedRecordsDialog::FailedRecordsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_AA_ShowBillInfo"));
    setWindowTitle(QStringLiteral("提示"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(444, 288);
    // showFailures keeps the dialog on the stack, so Qt must not delete it when it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 9, 9, 9);
    auto *heading = new QHBoxLayout;
    // No spacing, so the three labels read as one sentence with only the middle word in red.
    heading->setSpacing(0);
    heading->addWidget(new QLabel(QStringLiteral("以下为"), this));
    auto *failed = new QLabel(QStringLiteral("失败"), this);
    failed->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    heading->addWidget(failed);
    heading->addWidget(new QLabel(QStringLiteral("的记录："), this));
    heading->addStretch();
    layout->addLayout(heading);

    m_linesEdit = new QPlainTextEdit(this);
    m_linesEdit->setObjectName(QStringLiteral("Memo1"));
    m_linesEdit->setReadOnly(true);
    m_linesEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_linesEdit->setFixedSize(425, 201);
    layout->addWidget(m_linesEdit);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_exitButton = new QPushButton(QStringLiteral("退出(&C)"), this);
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_exitButton);
    layout->addLayout(buttons);
}

void FailedRecordsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus starts on the exit button, not in the memo, so a key press can close the window.
    m_exitButton->setFocus();
}

void FailedRecordsDialog::showFailures(QWidget *owner, const QString &lines)
{
    if (lines.isEmpty())
        return;
    FailedRecordsDialog dialog(owner);
    // The callers end every line with CR LF; the memo shows them as lines.
    QString text = lines;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Only one line end is dropped: "A\r\nB\r\n" becomes two lines without an empty third.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    dialog.m_linesEdit->setPlainText(text);
    dialog.exec();
}
