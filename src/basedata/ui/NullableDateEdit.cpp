/*
 * Adds a "no date" state to QDateEdit, which always holds some date itself. m_null marks that
 * state and textFromDateTime then draws the blank look instead of the date underneath. m_filling
 * is raised while code changes the date, so that only the operator's changes reach
 * editedByOperator.
 */
#include "NullableDateEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd");
}

NullableDateEdit::NullableDateEdit(QWidget *parent) : QDateEdit(QDate::currentDate(), parent)
{
    setDisplayFormat(kFormat);
    setCalendarPopup(true);
    setNull(true);
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!m_filling)
            takeOperatorDate();
    });
    // Picking the very date the box holds changes nothing, yet it is a choice.
    connect(calendarWidget(), &QCalendarWidget::clicked, this, [this] {
        if (m_null)
            takeOperatorDate();
    });
}

QString NullableDateEdit::blankText()
{
    return QStringLiteral("    -  -");
}

QString NullableDateEdit::dateText() const
{
    return m_null ? QString() : date().toString(kFormat);
}

void NullableDateEdit::setDateText(const QString &text)
{
    // Only the first ten characters count: "2024-03-05 08:30:00" is read as 2024-03-05. Empty or
    // unreadable text leaves the box without a date, with today underneath.
    const QDate d = QDate::fromString(text.left(10), kFormat);
    m_filling = true;
    setDate(d.isValid() ? d : QDate::currentDate());
    setNull(!d.isValid());
    m_filling = false;
}

void NullableDateEdit::setNull(bool null)
{
    m_null = null;
    // Shows the box's text again through textFromDateTime.
    const bool was = m_filling;
    m_filling = true;
    setDisplayFormat(kFormat);
    m_filling = was;
}

void NullableDateEdit::takeOperatorDate()
{
    if (m_null)
        setNull(false);
    emit editedByOperator();
}

QString NullableDateEdit::textFromDateTime(const QDateTime &dateTime) const
{
    return m_null ? blankText() : QDateEdit::textFromDateTime(dateTime);
}

void NullableDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        const bool had = !m_null;
        m_filling = true;
        setDate(QDate::currentDate());
        setNull(true);
        m_filling = false;
        // Clearing a box that is already blank is no change and sends no signal.
        if (had)
            emit editedByOperator();
        return;
    }
    if (m_null && !event->text().isEmpty() && event->text().at(0).isDigit()) {
        // Typing starts from today's date in its normal look.
        setNull(false);
        emit editedByOperator();
    }
    QDateEdit::keyPressEvent(event);
}

void NullableDateEdit::stepBy(int steps)
{
    if (m_null) {
        // The first step shows the date underneath rather than moving it.
        takeOperatorDate();
        return;
    }
    QDateEdit::stepBy(steps);
}
