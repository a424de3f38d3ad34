/*
 * Paints the program's pictures at run time into pixmaps. Two helpers do the shared work: one
 * fills a picture with sky and waves, the other outlines a water drop, which is then painted at
 * the size asked for. The public functions lay these under or beside text, a sheet and an arrow.
 * Nothing is cached, so each call paints afresh, and since QPixmap is used, the application object
 * must exist first.
 */
#include "ProgramArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kDeepBlue(40, 90, 160);
const QColor kLightBlue(110, 170, 220);

// A blue sky over rows of white waves, the first at from (a fraction of the
// height), each further one a tenth lower.
void PaintWater(QPainter &painter, const QSize &size, qreal from, int rows)
{
    QLinearGradient sky(QPointF(0, 0), QPointF(size.width(), size.height()));
    sky.setColorAt(0, kDeepBlue);
    sky.setColorAt(1, kLightBlue);
    painter.fillRect(QRect(QPoint(0, 0), size), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 120), 3));
    // Each step of 40 pixels adds a crest 20 wide and a trough 20 wide. The last step may run past
    // the right edge, where the pixmap clips it, so no gap is left there. With from 0.62 and 3
    // rows the waves lie at 0.62, 0.72 and 0.82 of the height.
    for (int row = 0; row < rows; ++row) {
        QPainterPath wave;
        const qreal y = size.height() * (from + 0.1 * row);
        wave.moveTo(0, y);
        for (int x = 0; x <= size.width(); x += 40) {
            wave.quadTo(x + 10, y - 8, x + 20, y);
            wave.quadTo(x + 30, y + 8, x + 40, y);
        }
        painter.drawPath(wave);
    }
}

QPainterPath Drop(const QRectF &box)
{
    QPainterPath drop;
    const qreal cx = box.center().x();
    drop.moveTo(cx, box.top());
    drop.cubicTo(cx + box.width() * 0.15, box.top() + box.height() * 0.3, box.right(), box.top() + box.height() * 0.45,
                 box.right(), box.top() + box.height() * 0.65);
    drop.arcTo(QRectF(box.left(), box.bottom() - box.width(), box.width(), box.width()), 0, -180);
    drop.cubicTo(box.left(), box.top() + box.height() * 0.45, cx - box.width() * 0.15, box.top() + box.height() * 0.3,
                 cx, box.top());
    return drop;
}

QPixmap DropPixmap(int side)
{
    QPixmap pixmap(side, side);
    // A new pixmap has undefined content, and the drop covers only part of it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(side * 0.18, side * 0.04, side * 0.64, side * 0.92);
    QLinearGradient water(box.topLeft(), box.bottomRight());
    water.setColorAt(0, kLightBlue);
    water.setColorAt(1, kDeepBlue);
    // The outline grows with the picture but stays at least one pixel wide: 64 gives about 2.7, 16
    // would give 0.67 and gets 1.
    painter.setPen(QPen(kDeepBlue.darker(130), qMax(1.0, side / 24.0)));
    painter.setBrush(water);
    painter.drawPath(Drop(box));
    return pixmap;
}

} // namespace

QPixmap ProgramBanner(const QSize &size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    // The water the receipts are about.
    PaintWater(painter, size, 0.62, 3);
    painter.drawPixmap(QRect(40, 28, 64, 64), DropPixmap(64));
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(34);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 30, size.width(), 60), Qt::AlignCenter, QStringLiteral("澜栎客户端"));
    QFont line = title;
    line.setPixelSize(15);
    line.setBold(false);
    painter.setFont(line);
    painter.drawText(QRect(0, 86, size.width(), 24), Qt::AlignCenter, QStringLiteral("水费收据网络管理系统"));
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is painted on its own rather than scaled from one picture, so the outline keeps
    // its minimum width in the small ones.
    for (int side : {16, 24, 32, 48, 64})
        icon.addPixmap(DropPixmap(side));
    return icon;
}

QPixmap ImportPicture(const QSize &size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    PaintWater(painter, size, 0.8, 2);
    // A sheet with a header row and grid lines.
    const QRectF sheet(size.width() * 0.15, size.height() * 0.12, size.width() * 0.7, size.height() * 0.45);
    painter.setPen(QPen(QColor(30, 60, 110), 1.5));
    painter.setBrush(Qt::white);
    painter.drawRect(sheet);
    painter.fillRect(QRectF(sheet.left(), sheet.top(), sheet.width(), sheet.height() / 6), QColor(60, 140, 80));
    painter.setPen(QPen(QColor(170, 170, 170), 1));
    // The sheet is six rows high and the header fills the first, so the lines start at two sixths.
    for (int i = 2; i < 6; ++i)
        painter.drawLine(QPointF(sheet.left(), sheet.top() + sheet.height() * i / 6),
                         QPointF(sheet.right(), sheet.top() + sheet.height() * i / 6));
    for (int i = 1; i < 4; ++i)
        painter.drawLine(QPointF(sheet.left() + sheet.width() * i / 4, sheet.top() + sheet.height() / 6),
                         QPointF(sheet.left() + sheet.width() * i / 4, sheet.bottom()));
    // The arrow down into the drop.
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    const qreal cx = size.width() / 2.0;
    // The arrow runs from 10 pixels below the sheet to 0.7 of the height. At a height of 300 the
    // sheet ends at 171, the shaft goes from 181 to 210 and the drop starts at 216.
    painter.drawLine(QPointF(cx, sheet.bottom() + 10), QPointF(cx, size.height() * 0.7));
    painter.drawLine(QPointF(cx - 10, size.height() * 0.7 - 10), QPointF(cx, size.height() * 0.7));
    painter.drawLine(QPointF(cx + 10, size.height() * 0.7 - 10), QPointF(cx, size.height() * 0.7));
    // The side comes from the width but the top from the height, so the drop fits only while 0.2
    // of the width is at most 0.28 of the height.
    const int drop = int(size.width() * 0.2);
    painter.drawPixmap(QRect(int(cx - drop / 2.0), int(size.height() * 0.72), drop, drop), DropPixmap(drop));
    return pixmap;
}
