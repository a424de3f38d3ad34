#pragma once

#include <QImage>

class QPainter;

namespace report {

class MemoLayoutCache;
class PreparedReport;
struct PreparedItem;

// Paints prepared pages. The painter's unit is the template pixel (96 dpi);
// callers scale it to their device. A job that paints many pages passes one
// layout cache to all of them, so that what repeats is laid out once.
class PageRenderer
{
public:
    static void paintPage(QPainter *painter, const PreparedReport &report, int pageIndex, MemoLayoutCache *layouts = nullptr);
    static void paintItem(QPainter *painter, const PreparedReport &report, int pageIndex, const PreparedItem &item,
                          MemoLayoutCache *layouts = nullptr);
    // The page as an image at dpi, white background.
    static QImage renderImage(const PreparedReport &report, int pageIndex, double dpi = 96, MemoLayoutCache *layouts = nullptr);
};

} // namespace report
