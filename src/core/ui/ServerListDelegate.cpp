/*
 * Paints list cells completely by itself instead of leaving them to the style. For each cell paint
 * picks a background, draws the grid lines, then places check box, image and text from left to
 * right, each one moving the left edge of the room that remains. What it shows comes from the
 * model's roles, and the check state of column 0 colours the whole row. Row height is set here
 * too, while clicks are left to the list.
 */
#include "ServerListDelegate.h"

#include "ServerListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>

ServerListDelegate::ServerListDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// The order of the tests is the priority: totals, then checked or selected, then striping.
// Positions count from 0, so the second and fourth rows are striped. An unmarked row at position 2
// gets an invalid colour, which paint replaces with the palette's base.
QColor ServerListDelegate::rowBackground(int position, bool checked, bool selected, bool totals)
{
    if (totals)
        return totalsRowColour();
    if (checked || selected)
        return checkedRowColour();
    if (position % 2 == 1)
        return oddRowColour();
    return {};
}

QRect ServerListDelegate::checkBoxRect(const QRect &cell, const QWidget *widget)
{
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
    // Centred vertically: a 13-pixel box in a 20-pixel cell starts 3 pixels down. Painting and hit
    // testing must both use this rectangle, or clicks would miss the visible box.
    return QRect(cell.left() + 3, cell.top() + (cell.height() - h) / 2, w, h);
}

void ServerListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *widget = option.widget;
    const QModelIndex first = index.sibling(index.row(), 0);
    const QVariant checkState = first.data(Qt::CheckStateRole);
    const bool checked = checkState.isValid() && checkState.toInt() == Qt::Checked;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool totals = index.data(ServerListModel::TotalsRole).toBool();
    // The desktop highlight applies only with aqua switched off, and then wins over the checked
    // colour; a totals row keeps its own colour even when selected.
    const bool highlight = selected && !m_selectedAqua && !totals;
    QColor background = highlight ? option.palette.color(QPalette::Highlight)
                                  : rowBackground(index.row(), checked, selected && m_selectedAqua, totals);
    if (!background.isValid())
        background = option.palette.color(QPalette::Base);

    painter->save();
    painter->fillRect(option.rect, background);
    painter->setPen(QColor(0xD8, 0xD8, 0xD8));
    // Only the right and bottom edges are drawn; the cells to the left and above supply the
    // others, so lines are not doubled.
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    QRect textRect = option.rect.adjusted(3, 0, -3, 0);
    if (index.column() == 0 && checkState.isValid()) {
        QStyleOptionViewItem box(option);
        box.rect = checkBoxRect(option.rect, widget);
        // Replaces the copied state, so that selection, hover and focus do not alter the look of
        // the box.
        box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        const QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
        textRect.setLeft(box.rect.right() + 4);
    }
    // A list with row images keeps the image's room in rows without one, so
    // that the captions stay in one column.
    const QVariant decoration = index.column() == 0 ? index.data(Qt::DecorationRole) : QVariant();
    if (decoration.isValid()) {
        // An icon size set on the view takes precedence over the one in the option.
        QSize size = option.decorationSize;
        if (const auto *view = qobject_cast<const QAbstractItemView *>(widget))
            if (view->iconSize().isValid())
                size = view->iconSize();
        const QRect iconRect(textRect.left(), option.rect.top() + (option.rect.height() - size.height()) / 2,
                             size.width(), size.height());
        qvariant_cast<QIcon>(decoration).paint(painter, iconRect);
        textRect.setLeft(iconRect.right() + 4);
    }

    const QVariant foreground = index.data(Qt::ForegroundRole);
    const QPalette::ColorRole own = highlight ? QPalette::HighlightedText : QPalette::Text;
    // The row's own colour is dropped on the highlight, where it could be unreadable. A value that
    // gives no valid colour falls back to the palette.
    QColor text = foreground.isValid() && !highlight ? qvariant_cast<QColor>(foreground) : option.palette.color(own);
    if (!text.isValid())
        text = option.palette.color(own);
    painter->setPen(text);
    painter->setFont(option.font);
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    const int align = alignment.isValid() ? alignment.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
    const QString shown =
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, align, shown);
    painter->restore();
}

QSize ServerListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The row height is a minimum: a font 15 high needs 19 and gets 20, a font 18 high gets 22.
    size.setHeight(std::max(option.fontMetrics.height() + 4, m_rowHeight));
    return size;
}

// The base class would toggle the check on a click; returning false without calling it leaves that
// to the list, so one click does not toggle twice.
bool ServerListDelegate::editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &)
{
    return false;
}
