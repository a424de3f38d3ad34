#pragma once

#include "ReportObject.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace report {

// Barcodes through libzint, painted as vectors (bars stay sharp in PDF and on
// the printer). The format's BarType names map to zint symbologies.
class BarcodeRenderer
{
public:
    // -1 when the bar type is not supported.
    static int symbology(const QString &barType);
    // False when the data cannot be encoded (logged once).
    static bool paint(QPainter *painter, const QRectF &box, const ReportObject &object, const QString &data);
};

} // namespace report
