#pragma once

#include <QImage>

class QPainter;

namespace report {

class PreparedReport;
struct PreparedItem;

// Paints prepared pages. The painter's unit is the template pixel (96 dpi);
// callers scale it to their device.
class PageRenderer
{
public:
    static void paintPage(QPainter *painter, const PreparedReport &report, int pageIndex);
    static void paintItem(QPainter *painter, const PreparedReport &report, int pageIndex, const PreparedItem &item);
    // The page as an image at dpi, white background.
    static QImage renderImage(const PreparedReport &report, int pageIndex, double dpi = 96);
};

} // namespace report
