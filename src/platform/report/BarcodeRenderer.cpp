/*
 * Draws a barcode into a box by letting libzint lay it out as vector shapes and replaying those
 * shapes through QPainter. The bar type name is first mapped to a zint symbology; then the data is
 * encoded, the painter is turned for rotated objects, and the layout is scaled to the box. The
 * zint symbol owns the shapes, so it is released only after the last one is drawn.
 */
#include "BarcodeRenderer.h"

#include "Attributes.h"
#include "FontMapper.h"
#include "ReportLog.h"

#include <QHash>
#include <QPainter>
#include <zint.h>

namespace report {

// The lookup is case-insensitive because the name is lowered first, so keys in the table must be
// lower case. Several names share one symbology; EAN-13 and EAN-8 both use EANX, where zint picks
// the size from the number of digits.
int BarcodeRenderer::symbology(const QString &barType)
{
    static const QHash<QString, int> table = {
        {QStringLiteral("bccode39"), BARCODE_CODE39},
        {QStringLiteral("bccode39extended"), BARCODE_EXCODE39},
        {QStringLiteral("bccode128"), BARCODE_CODE128},
        {QStringLiteral("bccode128a"), BARCODE_CODE128},
        {QStringLiteral("bccode128b"), BARCODE_CODE128B},
        {QStringLiteral("bccode128c"), BARCODE_CODE128},
        {QStringLiteral("bccodeean128"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128a"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128b"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128c"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean13"), BARCODE_EANX},
        {QStringLiteral("bccodeean8"), BARCODE_EANX},
        {QStringLiteral("bccodeupc_a"), BARCODE_UPCA},
        {QStringLiteral("bccodeupc_e0"), BARCODE_UPCE},
        {QStringLiteral("bccodeupc_e1"), BARCODE_UPCE},
        {QStringLiteral("bccode2_5interleaved"), BARCODE_C25INTER},
        {QStringLiteral("bccode2_5industrial"), BARCODE_C25IND},
        {QStringLiteral("bccode2_5matrix"), BARCODE_C25STANDARD},
        {QStringLiteral("bccode93"), BARCODE_CODE93},
        {QStringLiteral("bccode93extended"), BARCODE_CODE93},
        {QStringLiteral("bccodecodabar"), BARCODE_CODABAR},
        {QStringLiteral("bccodemsi"), BARCODE_MSI_PLESSEY},
        {QStringLiteral("bccodepostnet"), BARCODE_POSTNET},
        {QStringLiteral("bccodeqr"), BARCODE_QRCODE},
        {QStringLiteral("bccodedatamatrix"), BARCODE_DATAMATRIX},
        {QStringLiteral("bccodepdf417"), BARCODE_PDF417},
        {QStringLiteral("bccodeaztec"), BARCODE_AZTEC},
    };
    return table.value(barType.toLower(), -1);
}

bool BarcodeRenderer::paint(QPainter *painter, const QRectF &box, const ReportObject &o, const QString &data)
{
    const int type = symbology(o.barType);
    if (type < 0) {
        ReportLog::warnOnce(QStringLiteral("%1：不支持的条码类型 %2").arg(o.name, o.barType));
        return false;
    }
    if (data.isEmpty())
        return false;
    // From here on each way out must call ZBarcode_Delete.
    zint_symbol *symbol = ZBarcode_Create();
    symbol->symbology = type;
    // The readable text is drawn only for objects of type Barcode, whatever showText says for
    // others.
    symbol->show_hrt = o.showText && o.type == ObjectType::Barcode ? 1 : 0;
    // Tells zint that the bytes are UTF-8, which is what toUtf8 supplies below.
    symbol->input_mode = UNICODE_MODE;
    symbol->scale = 1;
    if (type == BARCODE_QRCODE)
        symbol->option_1 = 2;   // error correction M
    const QByteArray utf8 = data.toUtf8();
    int rc = ZBarcode_Encode_and_Buffer_Vector(symbol, reinterpret_cast<const unsigned char *>(utf8.constData()),
                                               int(utf8.size()), 0);
    // Codes below ZINT_ERROR are warnings; the symbol is still drawn for them.
    if (rc >= ZINT_ERROR) {
        ReportLog::warnOnce(QStringLiteral("%1：条码数据“%2”无法编码：%3")
                                .arg(o.name, data, QString::fromLatin1(symbol->errtxt)));
        ZBarcode_Delete(symbol);
        return false;
    }
    const zint_vector *v = symbol->vector;
    painter->save();
    QRectF target = box;
    // Qt turns clockwise for positive angles, so a rotation of 90 in the template runs
    // counter-clockwise. The origin moves to the centre of the box and the sides swap: a box of
    // 100 by 40 becomes a target of 40 by 100 starting at (-20, -50). Angles other than 90, 180
    // and 270 are drawn upright.
    if (o.rotation == 90 || o.rotation == 270) {
        painter->translate(box.center());
        painter->rotate(o.rotation == 90 ? -90 : 90);
        target = QRectF(-box.height() / 2, -box.width() / 2, box.height(), box.width());
    } else if (o.rotation == 180) {
        painter->translate(box.center());
        painter->rotate(180);
        target = QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height());
    }
    const bool square = type == BARCODE_QRCODE || type == BARCODE_DATAMATRIX || type == BARCODE_AZTEC;
    double sx = target.width() / v->width;
    double sy = target.height() / v->height;
    double ox = target.left(), oy = target.top();
    // Matrix codes need square modules, so both axes take the smaller scale and the rest is split
    // evenly. A 50 by 50 symbol in a 100 by 60 box gets scale 1.2 and moves 20 to the right;
    // linear codes stretch to fill the box.
    if (square) {
        const double s = std::min(sx, sy);
        ox += (target.width() - v->width * s) / 2;
        oy += (target.height() - v->height * s) / 2;
        sx = sy = s;
    }
    // An outline would widen the bars, so shapes are filled only; the pen comes back for the text.
    painter->setPen(Qt::NoPen);
    const QColor ink = attr::color(o.font.color).isValid() && o.type == ObjectType::Barcode
        ? QColor(Qt::black) : QColor(Qt::black);
    painter->setBrush(ink);
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour == 8)
            continue;   // white
        painter->drawRect(QRectF(ox + r->x * sx, oy + r->y * sy, r->width * sx, r->height * sy));
    }
    for (const zint_vector_circle *c = v->circles; c; c = c->next)
        painter->drawEllipse(QPointF(ox + c->x * sx, oy + c->y * sy), c->diameter * sx / 2, c->diameter * sy / 2);
    painter->setPen(ink);
    for (const zint_vector_string *s = v->strings; s; s = s->next) {
        QFont f = FontMapper::font(FontSpec());
        // Qt needs a pixel size above zero, hence the lower limit of 1 for tiny boxes.
        f.setPixelSize(qMax(1, int(s->fsize * sy + 0.5)));
        painter->setFont(f);
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(s->text), s->length);
        const QFontMetricsF fm(f);
        const double w = fm.horizontalAdvance(text);
        double x = ox + s->x * sx;
        // zint gives the anchor point of the text: 0 centres on it, 2 ends at it, and otherwise
        // the text starts there. The y value is used as the baseline.
        if (s->halign == 0) x -= w / 2;
        else if (s->halign == 2) x -= w;
        painter->drawText(QPointF(x, oy + s->y * sy), text);
    }
    painter->restore();
    ZBarcode_Delete(symbol);
    return true;
}

} // namespace report
