#pragma once

#include <QColor>
#include <QString>

namespace report {

// Template coordinates are pixels at 96 dpi; page measures are millimetres.
constexpr double kPixelsPerMm = 3.77953;
constexpr double kTemplateDpi = 96.0;
// Dot-matrix pages print in character cells: 10 characters an inch at
// normal pitch, 6 lines an inch.
constexpr double kDotMatrixCharWidth = kTemplateDpi / 10;
constexpr double kDotMatrixLinePitch = kTemplateDpi / 6;
inline double mmToPx(double mm) { return mm * kPixelsPerMm; }
inline double pxToMm(double px) { return px / kPixelsPerMm; }

// Delphi colour values as the files store them (TColor: 0x00BBGGRR, negative
// values name system colours).
constexpr qint64 kColorNone = 536870911;   // clNone: transparent
constexpr qint64 kColorBlack = 0;
constexpr qint64 kColorWhite = 16777215;

enum class HAlign { Left, Right, Center, Block };
enum class VAlign { Top, Bottom, Center };
enum class FrameStyle { Solid, Dash, Dot, DashDot, DashDotDot, Double };
enum class StretchMode { DontStretch, ActualHeight, MaxHeight };
enum class ShiftMode { Always, DontShift, WhenOverlapped };
enum class FormatKind { Text, Numeric, DateTime, Boolean };
enum class ShapeKind { Rectangle, RoundRectangle, Ellipse, Triangle, Diamond, Diagonal1, Diagonal2 };
enum class CheckStyle { Cross, Check, LineMark, Plus };

enum FontStyleBits { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrikeOut = 8 };
enum FrameSides { FrameLeft = 1, FrameRight = 2, FrameTop = 4, FrameBottom = 8 };

struct FontSpec {
    QString name = QStringLiteral("Arial");
    int height = -13;          // negative: pixel height at 96 dpi
    int style = 0;             // FontStyleBits
    qint64 color = kColorBlack;
    int charset = 1;
    int stretch = 100;         // width in percent of the normal face
    bool operator==(const FontSpec &) const = default;
};

struct FrameSpec {
    int sides = 0;             // FrameSides
    double width = 1;
    qint64 color = kColorBlack;
    FrameStyle style = FrameStyle::Solid;
};

struct DisplayFormat {
    FormatKind kind = FormatKind::Text;
    QString formatStr;
    QString decimalSeparator;
};

} // namespace report
