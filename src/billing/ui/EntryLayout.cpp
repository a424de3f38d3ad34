/*
 * Computes where bill entry's fields and labels go for a given panel width, and sets up and fills
 * its editable lists without losing the typed text.
 */
#include "EntryLayout.h"

#include <QComboBox>
#include <QLabel>

namespace entrylayout {

FieldColumns ColumnsFor(int panelWidth)
{
    FieldColumns c;
    c.width = FieldWidthFor(panelWidth);
    // A panel 1188 wide gives fields of 200 at 72, 374, 676 and 978.
    for (int i = 0; i < 4; ++i)
        c.x[size_t(i)] = kFirstFieldLeft + i * (c.width + 102);
    return c;
}

void PlaceField(QLabel *label, QWidget *field, int left, int top, int width, int rowHeight)
{
    // Fields keep their natural height within the row they sit in.
    const int h = qMin(field->sizeHint().height(), rowHeight);
    field->setGeometry(left, top + (rowHeight - h) / 2, width, h);
    label->adjustSize();
    // The label's width counts only after adjustSize(), so it is moved last.
    label->move(left - label->width() - 2, field->y() + (h - label->height()) / 2);
}

void CentreIn(QWidget *w, int left, int panelHeight)
{
    w->adjustSize();
    w->move(left, (panelHeight - w->height()) / 2);
}

Panel::Panel(int height, QWidget *parent) : QWidget(parent) { setFixedHeight(height); }

void Panel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (resized)
        resized();
}

QComboBox *MakeListBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setMaxVisibleItems(20);
    return box;
}

void SetItems(QComboBox *box, const QStringList &items)
{
    // clear() also empties the edit line, so the text is saved first. Index -1 keeps the first
    // added item from being chosen, and comes before the text because it clears the line too.
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void SetText(QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    box->setCurrentIndex(i);
    if (i < 0)
        box->setEditText(text);
}

} // namespace entrylayout
