#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace report {

class Report;
class TemplateNode;
struct Band;
struct ReportObject;

// The template's first page at true scale: bands with their captions and
// their objects as they print. Objects are selected, moved and resized with
// the mouse or the arrow keys (Shift resizes); a band's lower edge drags its
// height. Every change goes straight into the template's elements.
class DesignCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit DesignCanvas(Report *report, QWidget *parent = nullptr);

    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    TemplateNode *selection() const { return m_selected; }
    void select(TemplateNode *node);
    // The band that new objects go into: the selected band or the selected
    // object's band, else the first band.
    TemplateNode *targetBand() const;
    QSize sizeHint() const override;
    void refresh();

signals:
    void selectionChanged(TemplateNode *node);
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Drag { None, Move, Resize, BandHeight };
    double scale() const;
    QPointF toPage(const QPointF &widgetPos) const;
    QRectF bandRect(const Band &band) const;
    const Band *bandOfNode(const TemplateNode *node) const;
    const ReportObject *objectOfNode(const TemplateNode *node, const Band **band = nullptr) const;
    void setGeometry(TemplateNode *node, const QRectF &rect, bool band);

    Report *m_report;
    double m_zoom = 1;
    TemplateNode *m_selected = nullptr;
    Drag m_drag = Drag::None;
    QPointF m_dragStart;
    QRectF m_startRect;
};

} // namespace report
