#pragma once

#include "Band.h"
#include "ReportTypes.h"

#include <QSizeF>
#include <QString>
#include <vector>

namespace report {

class TemplateNode;

// A printable page of a template: paper and margins in millimetres, its
// bands in file order.
struct ReportPage {
    QString name;
    double paperWidth = 210, paperHeight = 297;   // mm, already swapped in landscape
    int paperSize = 9;
    bool landscape = false;
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;
    FontSpec font;
    int columns = 1;
    double columnWidth = 0;
    int copies = 1;              // the page property PageCount
    bool titleBeforeHeader = true;
    bool endlessHeight = false;
    bool printOnPreviousPage = false;
    bool resetPageNumbers = false;
    bool dotMatrix = false;      // a page for a dot-matrix printer, in character cells
    FrameSpec frame;
    std::vector<Band> bands;
    // The objects placed on the page itself, outside any band: they print on
    // every page at their place, measured from the top left margin corner.
    // Kept as a band at that corner so they lay out like any band's objects;
    // it is not one of the bands.
    Band sheet;
    TemplateNode *node = nullptr;

    QSizeF pagePixels() const { return {mmToPx(paperWidth), mmToPx(paperHeight)}; }
    const Band *band(const QString &name) const;
    Band *band(const QString &name);
    // The bands, then the sheet: everything that holds objects.
    std::vector<const Band *> objectHolders() const;
    static bool isPageTag(const QString &tag);
    static ReportPage fromNode(TemplateNode &node);
};

} // namespace report
