#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

class QWidget;

// The information box through which results and errors reach the user:
// caption "提示", the information icon, an OK button. The text is shown as
// plain text always; a message that happens to look like markup stays as it
// is. The owner is the application's active window.
void ShowInfo(const QString &text);

// The question box of every Yes/No question: caption "询问", the question
// icon, Yes and No; true when the operator chooses Yes. Esc answers No.
bool ConfirmBox(const QString &question);

// The question of an editor closed with unsaved changes: caption "询问",
// the question icon, Yes, No and Cancel, Yes the default; the answer, Cancel
// when the box is closed otherwise.
QMessageBox::StandardButton AskSaveChanges(const QString &question, QWidget *parent);

// The boxes as ShowInfo, ConfirmBox and AskSaveChanges show them, not yet shown.
std::unique_ptr<QMessageBox> MakeInfoBox(const QString &text, QWidget *parent = nullptr);
std::unique_ptr<QMessageBox> MakeConfirmBox(const QString &question, QWidget *parent = nullptr);
std::unique_ptr<QMessageBox> MakeSaveChangesBox(const QString &question, QWidget *parent = nullptr);

// The standard buttons of a box in the operator's words: 确定, 是(&Y),
// 否(&N), 取消, whatever the desktop's language.
void SetChineseButtonTexts(QMessageBox &box);
