#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// The one painting rule of every server list: odd rows on clInfoBk,
// checked or selected rows on clAqua, the totals row on clMoneyGreen, the
// text always in the row's own colour (the window's state colours, else the
// list's text colour) so that it stays readable on every background, and
// light grid lines. The delegate paints the check box, the image and the
// text itself; it never toggles a check (the list does, on a press on the
// box).
class ServerListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ServerListDelegate(QObject *parent = nullptr);

    static QColor oddRowColour() { return QColor(0xFF, 0xFF, 0xE1); }       // clInfoBk
    static QColor checkedRowColour() { return QColor(0x00, 0xFF, 0xFF); }   // clAqua
    static QColor totalsRowColour() { return QColor(0xC0, 0xDC, 0xC0); }    // clMoneyGreen
    // The background of a row at view position `position`; invalid for the
    // list's own colour.
    static QColor rowBackground(int position, bool checked, bool selected, bool totals = false);

    // Where the check box of a cell of column 0 is drawn (and hit).
    static QRect checkBoxRect(const QRect &cell, const QWidget *widget);

    // The height of every row: the text or the 20-pixel images, whichever is taller.
    void setRowHeight(int height) { m_rowHeight = height; }
    // Whether selected rows are drawn on clAqua (else in the desktop's
    // highlight with its text colour).
    void setSelectedAqua(bool aqua) { m_selectedAqua = aqua; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    int m_rowHeight = 20;
    bool m_selectedAqua = true;
};
