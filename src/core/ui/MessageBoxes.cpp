#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

std::unique_ptr<QMessageBox> MakeInfoBox(const QString &text, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("提示"), QString(),
                                             QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

std::unique_ptr<QMessageBox> MakeConfirmBox(const QString &question, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("询问"), QString(),
                                             QMessageBox::Yes | QMessageBox::No, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(question);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

void ShowInfo(const QString &text)
{
    MakeInfoBox(text, QApplication::activeWindow())->exec();
}

bool ConfirmBox(const QString &question)
{
    return MakeConfirmBox(question, QApplication::activeWindow())->exec() == QMessageBox::Yes;
}
