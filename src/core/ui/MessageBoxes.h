#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

// The information box through which results and errors reach the user:
// caption "提示", the information icon, an OK button. The text is shown as
// plain text always; a message that happens to look like markup stays as it
// is. The owner is the application's active window.
void ShowInfo(const QString &text);

// The question box of every Yes/No question: caption "询问", the question
// icon, Yes and No; true when the operator chooses Yes. Esc answers No.
bool ConfirmBox(const QString &question);

// The boxes as ShowInfo and ConfirmBox show them, not yet shown.
std::unique_ptr<QMessageBox> MakeInfoBox(const QString &text, QWidget *parent = nullptr);
std::unique_ptr<QMessageBox> MakeConfirmBox(const QString &question, QWidget *parent = nullptr);
