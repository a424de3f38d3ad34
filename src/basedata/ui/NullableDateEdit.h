#pragma once

#include <QDateEdit>
#include <QString>

// A date box that may hold no date. Without one it shows the blank look
// "    -  -" over today's date, from which the operator's first step or
// digit starts; Backspace or Delete takes the date away again.
class NullableDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    bool isNull() const { return m_null; }
    // 'yyyy-MM-dd', or "" without a date.
    QString dateText() const;
    // Fills the box from a stored text ('yyyy-MM-dd...' or ""): never counts
    // as the operator's change.
    void setDateText(const QString &text);

    static QString blankText();

signals:
    // The operator set, changed or removed the date.
    void editedByOperator();

protected:
    QString textFromDateTime(const QDateTime &dateTime) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void stepBy(int steps) override;

private:
    void setNull(bool null);
    void takeOperatorDate();

    bool m_null = true;
    bool m_filling = false;
};
