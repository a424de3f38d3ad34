/*
 * Paints prepared pages through a QPainter in template pixels. renderImage() scales a painter to
 * the wanted resolution and hands it to paintPage(), which draws the items in list order, so later
 * ones cover earlier ones, and the page frame last. paintItem() chooses the painting by object
 * type and passes the rectangle and object on to the helpers. These set the pen they need and
 * mostly leave it changed, so no drawing should count on the pen of the one before. The layout
 * cache is optional and affects memos alone; sharing one between pages saves laying out repeated
 * texts.
 */
#include "PageRenderer.h"

#include "Attributes.h"
#include "BarcodeRenderer.h"
#include "MemoLayout.h"
#include "PreparedReport.h"
#include "RichText.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace report {

namespace {

QPen framePen(const FrameSpec &f)
{
    QColor c = attr::color(f.color);
    if (!c.isValid())
        c = Qt::black;
    // The lower bound avoids width 0, which Qt draws one device pixel wide at any scale. Flat caps
    // end a line exactly at its end point.
    QPen pen(c, std::max(0.1, f.width));
    pen.setCapStyle(Qt::FlatCap);
    switch (f.style) {
    case FrameStyle::Dash: pen.setStyle(Qt::DashLine); break;
    case FrameStyle::Dot: pen.setStyle(Qt::DotLine); break;
    case FrameStyle::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case FrameStyle::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    // Solid and double frames keep the pen's solid line; drawLine() makes the pair for a double
    // one.
    default: break;
    }
    return pen;
}

// normal is the unit vector across the line and matters for double lines alone. With width 1 the
// two lines lie at -1 and +1, which leaves a gap of 1 between them.
void drawLine(QPainter *p, const FrameSpec &f, QPointF a, QPointF b, QPointF normal)
{
    const QPen pen = framePen(f);
    p->setPen(pen);
    if (f.style == FrameStyle::Double) {
        const double off = std::max(1.0, f.width);
        p->drawLine(a - normal * off, b - normal * off);
        p->drawLine(a + normal * off, b + normal * off);
    } else {
        p->drawLine(a, b);
    }
}

void drawFrame(QPainter *p, const QRectF &r, const FrameSpec &f)
{
    if (!f.sides)
        return;
    if (f.style != FrameStyle::Double) {
        // One pen and one path for all sides: a PDF page gets one stroke
        // instead of a graphics state and a stroke per side.
        p->setPen(framePen(f));
        if ((f.sides & (FrameLeft | FrameRight | FrameTop | FrameBottom)) == (FrameLeft | FrameRight | FrameTop | FrameBottom)) {
            // drawRect() also fills, so a brush left set would paint over the content drawn before
            // the frame.
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
            return;
        }
        QLineF lines[4];
        int n = 0;
        if (f.sides & FrameLeft) lines[n++] = QLineF(r.topLeft(), r.bottomLeft());
        if (f.sides & FrameRight) lines[n++] = QLineF(r.topRight(), r.bottomRight());
        if (f.sides & FrameTop) lines[n++] = QLineF(r.topLeft(), r.topRight());
        if (f.sides & FrameBottom) lines[n++] = QLineF(r.bottomLeft(), r.bottomRight());
        p->drawLines(lines, n);
        return;
    }
    if (f.sides & FrameLeft) drawLine(p, f, r.topLeft(), r.bottomLeft(), QPointF(1, 0));
    if (f.sides & FrameRight) drawLine(p, f, r.topRight(), r.bottomRight(), QPointF(1, 0));
    if (f.sides & FrameTop) drawLine(p, f, r.topLeft(), r.topRight(), QPointF(0, 1));
    if (f.sides & FrameBottom) drawLine(p, f, r.bottomLeft(), r.bottomRight(), QPointF(0, 1));
}

void fill(QPainter *p, const QRectF &r, qint64 color)
{
    const QColor c = attr::color(color);
    // An invalid colour means no background, so whatever lies beneath stays visible.
    if (c.isValid())
        p->fillRect(r, c);
}

std::shared_ptr<const MemoLayout> memoLayout(const ReportObject &o, const QString &text, double boxWidth,
                                             MemoLayoutCache *layouts)
{
    // Both ways give the same layout; the cache just saves making it again.
    if (layouts)
        return layouts->layout(o, text, boxWidth);
    return std::make_shared<const MemoLayout>(o, text, o.font, boxWidth);
}

void paintMemo(QPainter *p, const QRectF &r, const ReportObject &o, const QString &text, MemoLayoutCache *layouts)
{
    // Background first, then text, then the frame over both. An empty text skips the layout but
    // keeps background and frame.
    fill(p, r, o.color);
    if (!text.isEmpty()) {
        if (o.rotation != 0) {
            p->save();
            // Set before the painter is turned, so the clip is the upright rectangle on the page.
            // The extra unit on each side spares glyph edges that reach slightly over the border.
            if (o.clipped)
                p->setClipRect(r.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
            p->translate(r.center());
            // QPainter turns clockwise for positive angles, so the object's angle counts
            // counter-clockwise.
            p->rotate(-o.rotation);
            // At 90 or 270 degrees the text runs along the height: a rectangle 20 wide and 100
            // high is laid out in a box 100 wide and 20 high, centred on the origin.
            const bool swap = (o.rotation % 180) == 90;
            const double w = swap ? r.height() : r.width(), h = swap ? r.width() : r.height();
            const QRectF box(-w / 2, -h / 2, w, h);
            memoLayout(o, text, box.width(), layouts)->draw(p, box);
            p->restore();
        } else {
            const auto layout = memoLayout(o, text, r.width(), layouts);
            // A clip costs a PDF page a graphics state to set and another to
            // restore; a text that stays inside its box is drawn without.
            if (o.clipped && !r.contains(layout->textRect(r))) {
                p->save();
                p->setClipRect(r.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
                layout->draw(p, r);
                p->restore();
            } else {
                // The layout leaves its own pen behind. Putting the old one back by hand does
                // without the save and restore avoided here.
                const QPen pen = p->pen();
                layout->draw(p, r);
                p->setPen(pen);
            }
        }
    }
    drawFrame(p, r, o.frame);
}

void paintShape(QPainter *p, const QRectF &r, const ReportObject &o)
{
    QPen pen = framePen(o.frame);
    p->setPen(pen);
    const QColor c = attr::color(o.color);
    // Without a valid colour the shape is an outline and keeps what is beneath it visible.
    p->setBrush(c.isValid() ? QBrush(c) : QBrush(Qt::NoBrush));
    switch (o.shape) {
    case ShapeKind::Rectangle: p->drawRect(r); break;
    case ShapeKind::RoundRectangle: {
        // Without a curve the radius is an eighth of the shorter side: 5 for a shape of 80 by 40.
        // A curve of 3 gives 6.
        const double radius = o.curve > 0 ? o.curve * 2 : std::min(r.width(), r.height()) / 8;
        p->drawRoundedRect(r, radius, radius);
        break;
    }
    case ShapeKind::Ellipse: p->drawEllipse(r); break;
    case ShapeKind::Triangle: {
        const QPointF pts[] = {QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()};
        p->drawPolygon(pts, 3);
        break;
    }
    case ShapeKind::Diamond: {
        const QPointF pts[] = {QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                               QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())};
        p->drawPolygon(pts, 4);
        break;
    }
    case ShapeKind::Diagonal1: p->drawLine(r.bottomLeft(), r.topRight()); break;
    case ShapeKind::Diagonal2: p->drawLine(r.topLeft(), r.bottomRight()); break;
    }
    // Clears the fill so that it does not leak into the next item drawn with this painter.
    p->setBrush(Qt::NoBrush);
}

void paintPicture(QPainter *p, const QRectF &r, const ReportObject &o, const QImage &image)
{
    fill(p, r, o.color);
    if (!image.isNull()) {
        QRectF target;
        if (o.stretched) {
            target = r;
            if (o.keepAspectRatio) {
                // Fits the whole image into the rectangle: 200 by 100 pixels in a square of 100
                // become 100 by 50, placed at the top left unless centred.
                const QSizeF s = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.topLeft(), s);
                if (o.centerPicture)
                    target.moveCenter(r.center());
            }
        } else {
            // Unstretched, one image pixel takes one template pixel; the clip below cuts off what
            // exceeds the rectangle.
            target = QRectF(r.topLeft(), QSizeF(image.size()));
            if (o.centerPicture)
                target.moveCenter(r.center());
        }
        p->save();
        p->setClipRect(r, Qt::IntersectClip);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawImage(target, image);
        p->restore();
    }
    drawFrame(p, r, o.frame);
}

void paintCheck(QPainter *p, const QRectF &r, const ReportObject &o, bool checked)
{
    fill(p, r, o.color);
    drawFrame(p, r, o.frame);
    // An unchecked box ends here with background and frame, unless the object asks for a mark of
    // its own in that state.
    if (!checked && !o.showUnchecked)
        return;
    const CheckStyle style = checked ? o.checkStyle : o.uncheckStyle;
    // The object's check colour applies to the checked state; the unchecked mark is black.
    QColor c = attr::color(checked ? o.checkColor : kColorBlack);
    if (!c.isValid())
        c = Qt::black;
    // A fifth of the shorter side stays free all round: a box of 20 by 20 gets a mark of 12 by 12,
    // drawn with a pen 2.5 wide.
    const double m = std::min(r.width(), r.height()) * 0.2;
    const QRectF in = r.adjusted(m, m, -m, -m);
    QPen pen(c, std::max(1.0, std::min(r.width(), r.height()) / 8));
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    switch (style) {
    case CheckStyle::Cross:
        p->drawLine(in.topLeft(), in.bottomRight());
        p->drawLine(in.topRight(), in.bottomLeft());
        break;
    case CheckStyle::Check: {
        // From the middle of the left edge down to the bottom at 40 percent of the width, then up
        // to the top right corner.
        const QPointF pts[] = {QPointF(in.left(), in.center().y()), QPointF(in.left() + in.width() * 0.4, in.bottom()),
                               in.topRight()};
        p->drawPolyline(pts, 3);
        break;
    }
    case CheckStyle::LineMark:
        p->drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
        break;
    case CheckStyle::Plus:
        p->drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
        p->drawLine(QPointF(in.center().x(), in.top()), QPointF(in.center().x(), in.bottom()));
        break;
    }
}

} // namespace

void PageRenderer::paintItem(QPainter *p, const PreparedReport &report, int pageIndex, const PreparedItem &item,
                             MemoLayoutCache *layouts)
{
    // The item must have an object: the pointer is followed without a test, whatever the type.
    const ReportObject &o = *item.object;
    const QRectF &r = item.rect;
    switch (o.type) {
    case ObjectType::Memo:
        paintMemo(p, r, o, report.text(item, pageIndex), layouts);
        break;
    case ObjectType::Line: {
        QPointF a = r.topLeft(), b = r.bottomRight();
        if (!o.diagonal) {
            // A line that is not diagonal follows the longer side: 200 by 3 is drawn level along
            // the top edge. With equal sides it is upright at the left.
            if (std::abs(r.height()) < std::abs(r.width())) b = QPointF(r.right(), r.top());
            else b = QPointF(r.left(), r.bottom());
        }
        FrameSpec f = o.frame;
        p->setPen(framePen(f));
        p->drawLine(a, b);
        break;
    }
    case ObjectType::Shape:
        paintShape(p, r, o);
        break;
    case ObjectType::Picture:
        // An image prepared for this item takes precedence over the object's fixed picture, as
        // with the rich text below.
        paintPicture(p, r, o, item.image.isNull() ? o.picture : item.image);
        break;
    case ObjectType::Barcode:
    case ObjectType::Barcode2D:
        fill(p, r, o.color);
        BarcodeRenderer::paint(p, r, o, report.text(item, pageIndex));
        drawFrame(p, r, o.frame);
        break;
    case ObjectType::CheckBox:
        paintCheck(p, r, o, item.checked);
        break;
    case ObjectType::RichText:
        fill(p, r, o.color);
        p->save();
        p->setClipRect(r, Qt::IntersectClip);
        RichText::draw(p, r, item.rtf.isEmpty() ? o.rtf : item.rtf, o.gapX, o.gapY);
        // The clip ends before the frame is drawn, because it would cut off the outer half of the
        // frame's lines.
        p->restore();
        drawFrame(p, r, o.frame);
        break;
    case ObjectType::Gradient: {
        fill(p, r, o.color);
        drawFrame(p, r, o.frame);
        break;
    }
    // These types paint nothing themselves.
    case ObjectType::Subreport:
    case ObjectType::Unsupported:
        break;
    }
}

void PageRenderer::paintPage(QPainter *p, const PreparedReport &report, int pageIndex, MemoLayoutCache *layouts)
{
    const PreparedPage &page = report.page(pageIndex);
    // Pairs with the restore at the end, so hints, pen and brush changed by the items don't reach
    // the caller.
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setRenderHint(QPainter::TextAntialiasing, true);
    for (const auto &item : page.items)
        paintItem(p, report, pageIndex, item, layouts);
    if (page.frame.sides) {
        const QSizeF size = page.sizePx();
        // The frame runs along the margins, not the paper's edge. Margins are in millimetres and
        // are converted, while the page size is already in pixels.
        const QRectF area(mmToPx(page.leftMargin), mmToPx(page.topMargin),
                          size.width() - mmToPx(page.leftMargin + page.rightMargin),
                          size.height() - mmToPx(page.topMargin + page.bottomMargin));
        drawFrame(p, area, page.frame);
    }
    p->restore();
}

QImage PageRenderer::renderImage(const PreparedReport &report, int pageIndex, double dpi, MemoLayoutCache *layouts)
{
    const QSizeF px = report.page(pageIndex).sizePx() * (dpi / kTemplateDpi);
    // Rounded up, so a fraction of a pixel at the right or bottom edge still gets a pixel.
    QImage image(QSize(int(std::ceil(px.width())), int(std::ceil(px.height()))), QImage::Format_RGB32);
    // Dots per metre, rounded: 300 dpi gives 11811. This records the resolution in the image and
    // does not change its pixels.
    image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    // A new QImage holds undefined pixels, so the paper has to be painted before the items.
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(dpi / kTemplateDpi, dpi / kTemplateDpi);
    paintPage(&p, report, pageIndex, layouts);
    // Ends painting before the image is handed out, as an active painter still refers to it.
    p.end();
    return image;
}

} // namespace report
