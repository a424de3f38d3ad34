/*
 * Draws the first page of a report's template and lets the operator select, move and resize what
 * lies on it. The selection is held as a template node, and the band or object behind it is looked
 * up again in the report's pages when needed. Painting and hit testing share one mapping: a fixed
 * margin, then scale(). A press picks the node and the kind of drag; drags and arrow keys both end
 * in setGeometry(), which writes attributes, rebuilds the report, repaints and emits changed().
 */
#include "DesignCanvas.h"

#include "platform/report/PageRenderer.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/Report.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace report {

namespace {
// In widget pixels, outside the zoom: the grey border keeps its width at any scale.
constexpr double kSheetMargin = 20;
// Also in widget pixels; users divide it by scale() to get page units, so handles and grab
// distances stay the same on screen.
constexpr double kHandle = 5;
}

namespace {
// An object the engine does not print: a hatched box with its name and kind,
// so the operator sees what will be missing on paper.
void paintPlaceholder(QPainter &p, const QRectF &r, const ReportObject &o)
{
    p.save();
    // A pen of width 0 is cosmetic: one pixel wide however far the painter is scaled.
    p.setPen(QPen(QColor(200, 90, 0), 0, Qt::DashLine));
    p.setBrush(QBrush(QColor(200, 90, 0, 60), Qt::BDiagPattern));
    p.drawRect(r);
    QFont caption;
    caption.setPixelSize(9);
    p.setFont(caption);
    p.setPen(QColor(160, 60, 0));
    p.drawText(r.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("%1\n%2（不打印）").arg(o.name, o.tag));
    p.restore();
}
} // namespace

DesignCanvas::DesignCanvas(Report *report, QWidget *parent) : QWidget(parent), m_report(report)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

// Widget pixels per template pixel. A screen whose logical DPI equals kTemplateDpi gives exactly
// the zoom factor.
double DesignCanvas::scale() const
{
    return m_zoom * logicalDpiX() / kTemplateDpi;
}

void DesignCanvas::setZoom(double zoom)
{
    m_zoom = qBound(0.25, zoom, 4.0);
    refresh();
}

// Needed after the zoom or the paper size changes: the widget sets its own size from sizeHint(),
// and a plain update() would leave the old extent.
void DesignCanvas::refresh()
{
    updateGeometry();
    resize(sizeHint());
    update();
}

// The margin counts twice and is not scaled: a page of 800 x 1000 pixels at scale 0.5 gives 440 x
// 540.
QSize DesignCanvas::sizeHint() const
{
    if (m_report->pages().empty())
        return {400, 300};
    const QSizeF px = m_report->pages().front().pagePixels() * scale();
    return QSize(int(px.width() + 2 * kSheetMargin), int(px.height() + 2 * kSheetMargin));
}

// Inverse of the translate and scale in paintEvent(); the two must change together. At scale 2 the
// widget point (120, 70) is (50, 25) on the page.
QPointF DesignCanvas::toPage(const QPointF &p) const
{
    return (p - QPointF(kSheetMargin, kSheetMargin)) / scale();
}

// Needs at least one page. The sheet is recognised by its address, so pass the page's own Band and
// not a copy. A band's left counts from the left margin, but its top counts from the paper's edge.
QRectF DesignCanvas::bandRect(const Band &band) const
{
    const ReportPage &page = m_report->pages().front();
    if (&band == &page.sheet)
        return QRectF(mmToPx(page.leftMargin), mmToPx(page.topMargin), band.width, band.height);
    return QRectF(mmToPx(page.leftMargin) + band.left, band.top, band.width, band.height);
}

const Band *DesignCanvas::bandOfNode(const TemplateNode *node) const
{
    if (m_report->pages().empty())
        return nullptr;
    for (const auto &b : m_report->pages().front().bands)
        if (b.node == node)
            return &b;
    return nullptr;
}

// Writes *band only on a match, so callers start it at nullptr.
const ReportObject *DesignCanvas::objectOfNode(const TemplateNode *node, const Band **band) const
{
    if (m_report->pages().empty())
        return nullptr;
    for (const Band *b : m_report->pages().front().objectHolders())
        for (const auto &o : b->objects)
            if (o.node == node) {
                if (band)
                    *band = b;
                return &o;
            }
    return nullptr;
}

// Selecting the same node again emits nothing; a caller that changed the node's attributes has to
// refresh the property table itself. The pointer is not owned, so clear the selection before the
// node leaves the tree.
void DesignCanvas::select(TemplateNode *node)
{
    if (node == m_selected)
        return;
    m_selected = node;
    update();
    emit selectionChanged(node);
}

TemplateNode *DesignCanvas::targetBand() const
{
    if (const Band *b = bandOfNode(m_selected))
        return b->node;
    const Band *band = nullptr;
    if (objectOfNode(m_selected, &band) && band)
        return band->node;
    if (!m_report->pages().empty() && !m_report->pages().front().bands.empty())
        return m_report->pages().front().bands.front().node;
    return nullptr;
}

void DesignCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(150, 150, 150));
    if (m_report->pages().empty())
        return;
    const ReportPage &page = m_report->pages().front();
    const QSizeF size = page.pagePixels();
    // Translating before scaling keeps the margin in widget pixels. From here on, coordinates are
    // page units.
    p.translate(kSheetMargin, kSheetMargin);
    p.scale(scale(), scale());
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    p.setPen(QPen(QColor(180, 180, 180), 0, Qt::DashLine));
    p.drawRect(QRectF(mmToPx(page.leftMargin), mmToPx(page.topMargin),
                      size.width() - mmToPx(page.leftMargin + page.rightMargin),
                      size.height() - mmToPx(page.topMargin + page.bottomMargin)));

    // Stays empty; it is there only because paintItem() takes a prepared report.
    PreparedReport scratch;
    for (const Band *holder : page.objectHolders()) {
        const Band &band = *holder;
        const QRectF br = bandRect(band);
        if (holder != &page.sheet) {
            p.fillRect(br, QColor(235, 242, 255));
            p.setPen(QPen(QColor(120, 140, 200), 0));
            p.drawLine(br.bottomLeft(), br.bottomRight());
            QFont caption;
            caption.setPixelSize(9);
            p.setFont(caption);
            QString label = band.name;
            if (!band.dataSetName.isEmpty())
                label += QStringLiteral(": ") + band.dataSetName;
            p.drawText(QRectF(br.left() + 2, br.top(), br.width(), 11), Qt::AlignLeft | Qt::AlignTop, label);
        }
        for (const auto &o : band.objects) {
            if (o.type == ObjectType::Unsupported) {
                paintPlaceholder(p, o.rect.translated(br.topLeft()), o);
                continue;
            }
            PreparedItem item;
            // The copy is forced visible so that hidden objects are drawn too, without touching
            // the report's own object.
            ReportObject copy = o;
            copy.node = nullptr;
            copy.visible = true;
            item.object = std::make_shared<const ReportObject>(std::move(copy));
            // Object positions are relative to their holder: (10, 5) in a band at (40, 100) lands
            // on (50, 105).
            item.rect = o.rect.translated(br.topLeft());
            item.text = o.text;
            item.checked = o.checked;
            // A '[' marks an expression, which has no value at design time, so sample digits stand
            // in for it and for an empty text.
            if (o.type == ObjectType::Barcode || o.type == ObjectType::Barcode2D) {
                item.text = o.text.isEmpty() || o.text.contains(QLatin1Char('[')) ? QStringLiteral("123456789012") : o.text;
            }
            PageRenderer::paintItem(&p, scratch, 0, item);
            // Without a frame the object's extent would not show; a line is its own outline.
            if (!o.frame.sides && o.type != ObjectType::Line) {
                p.setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(item.rect);
            }
            if (!o.visible) {
                p.setPen(QPen(QColor(200, 0, 0), 0, Qt::DashLine));
                p.drawRect(item.rect);
            }
        }
    }
    // Selection.
    QRectF sel;
    // Drawn after all objects so that none covers the marks. A null rectangle has neither width
    // nor height, so a horizontal line still gets its handles.
    const Band *band = nullptr;
    if (const ReportObject *o = objectOfNode(m_selected, &band))
        sel = o->rect.translated(bandRect(*band).topLeft());
    else if (const Band *b = bandOfNode(m_selected))
        sel = bandRect(*b);
    if (!sel.isNull()) {
        p.setPen(QPen(QColor(0, 90, 220), 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(sel);
        p.setBrush(QColor(0, 90, 220));
        const double h = kHandle / scale();
        for (const QPointF &c : {sel.topLeft(), sel.topRight(), sel.bottomLeft(), sel.bottomRight()})
            p.drawRect(QRectF(c - QPointF(h / 2, h / 2), QSizeF(h, h)));
    }
}

// Tries objects, then bands, and clears the selection when neither is hit. The order matters
// because objects lie inside bands.
void DesignCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    const QPointF pos = toPage(event->position());
    if (m_report->pages().empty())
        return;
    const double tolerance = kHandle / scale();
    const auto &bands = m_report->pages().front().bands;
    const std::vector<const Band *> holders = m_report->pages().front().objectHolders();
    // Objects first, the topmost (last painted) winning.
    for (auto b = holders.rbegin(); b != holders.rend(); ++b) {
        const QRectF br = bandRect(**b);
        for (auto o = (*b)->objects.rbegin(); o != (*b)->objects.rend(); ++o) {
            // Normalising covers negative sizes, and the 2 units around it make thin objects
            // clickable: a line at 50 with height 0 is hit from 48 to 52.
            const QRectF r = o->rect.translated(br.topLeft()).normalized().adjusted(-2, -2, 2, 2);
            if (r.contains(pos)) {
                // Slots of selectionChanged must not rebuild the report here, since o and b still
                // point into its pages.
                select(o->node);
                m_startRect = o->rect;
                m_dragStart = pos;
                const QPointF corner = o->rect.translated(br.topLeft()).bottomRight();
                // Only the bottom right corner resizes, within 7.5 widget pixels; a press
                // elsewhere on the object moves it.
                m_drag = QLineF(corner, pos).length() <= tolerance * 1.5 ? Drag::Resize : Drag::Move;
                return;
            }
        }
    }
    for (const auto &b : bands) {
        const QRectF br = bandRect(b);
        // The lower edge is tested before the body and reaches a little past it, so it can be
        // grabbed from either side.
        if (pos.x() >= br.left() && pos.x() <= br.right() && std::abs(pos.y() - br.bottom()) <= tolerance) {
            select(b.node);
            m_startRect = QRectF(b.left, b.top, b.width, b.height);
            m_dragStart = pos;
            m_drag = Drag::BandHeight;
            return;
        }
        if (br.contains(pos)) {
            select(b.node);
            m_drag = Drag::None;
            return;
        }
    }
    select(nullptr);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::None || !m_selected || !(event->buttons() & Qt::LeftButton))
        return;
    // The offset counts from the press and is applied to the starting rectangle, so rounding in
    // setGeometry() does not add up over many moves.
    const QPointF d = toPage(event->position()) - m_dragStart;
    QRectF r = m_startRect;
    switch (m_drag) {
    case Drag::Move: r.translate(d); break;
    case Drag::Resize: r.setSize(QSizeF(std::max(0.0, r.width() + d.x()), std::max(0.0, r.height() + d.y()))); break;
    case Drag::BandHeight: r.setHeight(std::max(0.0, r.height() + d.y())); break;
    case Drag::None: break;
    }
    setGeometry(m_selected, r, m_drag == Drag::BandHeight);
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent *)
{
    m_drag = Drag::None;
}

// Arrow keys act on objects only. With a band or nothing selected, the base class gets the key and
// lets it pass to the parent.
void DesignCanvas::keyPressEvent(QKeyEvent *event)
{
    const ReportObject *o = objectOfNode(m_selected);
    if (!o) {
        QWidget::keyPressEvent(event);
        return;
    }
    QRectF r = o->rect;
    // In page units, so a step looks larger on screen when zoomed in.
    const double step = (event->modifiers() & Qt::ControlModifier) ? 0.1 : 1;
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left: resize ? r.setWidth(std::max(0.0, r.width() - step)) : r.translate(-step, 0); break;
    case Qt::Key_Right: resize ? r.setWidth(r.width() + step) : r.translate(step, 0); break;
    case Qt::Key_Up: resize ? r.setHeight(std::max(0.0, r.height() - step)) : r.translate(0, -step); break;
    case Qt::Key_Down: resize ? r.setHeight(r.height() + step) : r.translate(0, step); break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    setGeometry(m_selected, r, false);
}

// Changes the template node, not the widget, although the name hides QWidget's own. Values are
// rounded to five decimals: 94.4882519 is stored as 94.48825. For a band only the height is
// written.
void DesignCanvas::setGeometry(TemplateNode *node, const QRectF &r, bool band)
{
    auto num = [this](double v) { return m_report->formatNumber(std::round(v * 100000) / 100000); };
    if (band) {
        node->setAttr(QStringLiteral("Height"), num(r.height()));
    } else {
        node->setAttr(QStringLiteral("Left"), num(r.left()));
        node->setAttr(QStringLiteral("Top"), num(r.top()));
        node->setAttr(QStringLiteral("Width"), num(r.width()));
        node->setAttr(QStringLiteral("Height"), num(r.height()));
    }
    // Rebuild before the signal, so that listeners see pages that match the new attributes.
    m_report->rebuild();
    update();
    emit changed();
}

} // namespace report
