/*
 * Draws one page of a borrowed PreparedReport, which must stay alive while it is set here, scaled
 * from template units to screen pixels by scale(). Changing the report, page or zoom resizes the
 * widget to sizeHint(), so a scroll area around it sees the new extent. setPage takes its index as
 * given, so the caller has to pass an existing page.
 */
#include "PageView.h"

#include "platform/report/MemoLayout.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/PreparedReport.h"

#include <QPainter>

namespace report {

namespace {
constexpr int kMargin = 12;
}

PageView::PageView(QWidget *parent) : QWidget(parent), m_layouts(std::make_unique<MemoLayoutCache>())
{
    setAutoFillBackground(false);
}

PageView::~PageView() = default;

void PageView::setReport(const PreparedReport *report)
{
    m_report = report;
    // The same pointer may come back with new content behind it, so the layouts are dropped even
    // when the address has not changed.
    m_layouts = std::make_unique<MemoLayoutCache>();
    m_page = 0;
    m_highlight = {};
    updateGeometry();
    resize(sizeHint());
    update();
}

void PageView::setPage(int index)
{
    m_page = index;
    m_highlight = {};
    updateGeometry();
    resize(sizeHint());
    update();
}

void PageView::setZoom(double zoom)
{
    m_zoom = qBound(0.1, zoom, 8.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

double PageView::scale() const
{
    return m_zoom * logicalDpiX() / kTemplateDpi;
}

QSize PageView::sizeHint() const
{
    if (!m_report || m_report->isEmpty())
        return {400, 300};
    const QSizeF px = m_report->page(m_page).sizePx() * scale();
    return QSize(int(px.width()) + 2 * kMargin, int(px.height()) + 2 * kMargin);
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    if (!m_report || m_report->isEmpty() || m_page >= m_report->pageCount())
        return;
    const QSizeF px = m_report->page(m_page).sizePx() * scale();
    const QRectF sheet(kMargin, kMargin, px.width(), px.height());
    p.fillRect(sheet.translated(3, 3), QColor(60, 60, 60));
    p.fillRect(sheet, Qt::white);
    p.translate(sheet.topLeft());
    p.scale(scale(), scale());
    PageRenderer::paintPage(&p, *m_report, m_page, m_layouts.get());
    if (!m_highlight.isNull()) {
        // The painter is scaled, so the width is divided back: at scale 2 the pen is 1 unit wide
        // and covers 2 pixels.
        p.setPen(QPen(QColor(255, 120, 0), 2 / scale()));
        p.setBrush(QColor(255, 200, 0, 60));
        p.drawRect(m_highlight);
    }
}

} // namespace report
