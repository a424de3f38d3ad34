#pragma once

#include <QRectF>
#include <QWidget>
#include <memory>

namespace report {

class MemoLayoutCache;
class PreparedReport;

// One prepared page at a zoom, on a white sheet with a shadow; the rectangle
// of a find hit is marked.
class PageView : public QWidget
{
    Q_OBJECT
public:
    explicit PageView(QWidget *parent = nullptr);
    ~PageView() override;

    void setReport(const PreparedReport *report);
    void setPage(int index);
    int page() const { return m_page; }
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    void setHighlight(const QRectF &rect) { m_highlight = rect; update(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double scale() const;

    const PreparedReport *m_report = nullptr;
    int m_page = 0;
    double m_zoom = 1;
    QRectF m_highlight;
    // Scrolling, zooming and paging repaint the same memos.
    std::unique_ptr<MemoLayoutCache> m_layouts;
};

} // namespace report
