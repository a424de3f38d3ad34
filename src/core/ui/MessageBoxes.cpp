/*
 * Builds the application's message boxes in two layers: the Make functions return a configured box
 * that has not been shown, and ShowInfo, ConfirmBox and AskSaveChanges run one modally and turn
 * the click into an answer. All of them go through MakeBox, which fixes the text format and the
 * button captions.
 */
#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>

namespace {

std::unique_ptr<QMessageBox> MakeBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QWidget *parent)
{
    // Created with an empty text so that the plain-text format is in place before the real text
    // arrives.
    auto box = std::make_unique<QMessageBox>(icon, title, QString(), buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    SetChineseButtonTexts(*box);
    return box;
}

} // namespace

void SetChineseButtonTexts(QMessageBox &box)
{
    const std::pair<QMessageBox::StandardButton, const char16_t *> texts[] = {
        {QMessageBox::Ok, u"确定"},
        {QMessageBox::Yes, u"是(&Y)"},
        {QMessageBox::No, u"否(&N)"},
        {QMessageBox::Cancel, u"取消"},
    };
    for (const auto &[button, text] : texts) {
        // button() gives null for a button the box lacks, so one table serves every combination.
        if (QAbstractButton *b = box.button(button))
            b->setText(QString::fromUtf16(text));
    }
}

std::unique_ptr<QMessageBox> MakeInfoBox(const QString &text, QWidget *parent)
{
    return MakeBox(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
}

std::unique_ptr<QMessageBox> MakeConfirmBox(const QString &question, QWidget *parent)
{
    auto box = MakeBox(QMessageBox::Question, QStringLiteral("询问"), question, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::Yes);
    // Esc or the title bar's close button counts as No, which ConfirmBox returns as false.
    box->setEscapeButton(QMessageBox::No);
    return box;
}

std::unique_ptr<QMessageBox> MakeSaveChangesBox(const QString &question, QWidget *parent)
{
    auto box = MakeBox(QMessageBox::Question, QStringLiteral("询问"), question,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box->setDefaultButton(QMessageBox::Yes);
    // With three buttons, dismissing the box must not pass for No, which is an answer of its own
    // here.
    box->setEscapeButton(QMessageBox::Cancel);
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

QMessageBox::StandardButton AskSaveChanges(const QString &question, QWidget *parent)
{
    const auto box = MakeSaveChangesBox(question, parent);
    box->exec();
    // The answer is taken from the clicked button; with none, standardButton() yields NoButton,
    // which is turned into Cancel.
    const QMessageBox::StandardButton answer = box->standardButton(box->clickedButton());
    return answer == QMessageBox::NoButton ? QMessageBox::Cancel : answer;
}
