#pragma once

#include "ReportTypes.h"

#include <QColor>
#include <QDateTime>
#include <QString>

namespace report {

class TemplateNode;

// Reading and writing of attribute values in the forms the files use.
namespace attr {

// Numbers with a comma or a dot as decimal mark; fallback when empty or bad.
double number(const QString &text, double fallback = 0);
QString formatNumber(double value, bool commaDecimal);
bool boolean(const QString &text, bool fallback);
inline QString formatBool(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
qint64 integer(const QString &text, qint64 fallback = 0);

// Delphi TColor to a colour; clNone gives an invalid QColor.
QColor color(qint64 delphiColor);
qint64 toDelphiColor(const QColor &color);

// The Font.* attributes over a starting font.
FontSpec font(const TemplateNode &node, const FontSpec &base, const QString &prefix = QStringLiteral("Font."));
void writeFont(TemplateNode &node, const FontSpec &font);
FrameSpec frame(const TemplateNode &node);

HAlign hAlign(const QString &text);
VAlign vAlign(const QString &text);

// A Delphi TDateTime (days since 1899-12-30) and back.
QDateTime fromDelphiDateTime(double value);
double toDelphiDateTime(const QDateTime &value);

// Decodes hex text ("0A1B...") as stored in PropData attributes.
QByteArray hexData(const QString &text);

} // namespace attr
} // namespace report
