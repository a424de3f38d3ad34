#pragma once

#include "basedata/CustomerFilters.h"

#include <QDate>
#include <QDialog>
#include <QString>

class QComboBox;
class QDateEdit;
class QPushButton;

// 未交费客户查询: one of three conditions on the customer's latest payment
// and a date make the WHERE fragment the opener adds its category to.
class UnpaidConditionsDialog : public QDialog
{
    Q_OBJECT

public:
    // today: the day the dialog's date starts from (its month's first day).
    explicit UnpaidConditionsDialog(const QDate &today = QDate::currentDate(), QWidget *parent = nullptr);

    QComboBox *m_kindBox = nullptr;   // 未交费类型
    QDateEdit *m_dateEdit = nullptr;  // 日期
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

    // The fragment 确定 built; empty after 取消, Esc or the close box.
    QString resultWhere() const { return m_resultWhere; }

    void confirm();

    // Runs the dialog modally; the fragment, empty when cancelled.
    static QString Ask(QWidget *parent);

private:
    QString m_resultWhere;
};
