#pragma once

#include "ReportTypes.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

namespace report {

class TemplateNode;

// Unsupported: an object of a kind the engine does not draw (cross-tabs,
// charts, OLE, tables ...); kept with its place and name so that the designer
// shows it and saves it, and the log says it will not print.
enum class ObjectType { Memo, Line, Shape, Picture, Barcode, Barcode2D, CheckBox, RichText, Gradient, Subreport, Unsupported };

// One printable object of a band, compiled from its element with the
// format's default for every attribute the file leaves out.
struct ReportObject {
    ObjectType type = ObjectType::Memo;
    QString tag;
    QString name;
    QRectF rect;                 // band-relative, pixels at 96 dpi
    bool visible = true;
    bool printable = true;
    FontSpec font;
    FrameSpec frame;
    qint64 color = kColorNone;   // fill
    ShiftMode shiftMode = ShiftMode::Always;
    QString dataSetName;
    QString dataField;

    // Memo.
    QString text;                // lines joined by '\n'
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool autoWidth = false;
    StretchMode stretchMode = StretchMode::DontStretch;
    double gapX = 2, gapY = 1, lineSpacing = 2, charSpacing = 0, paragraphGap = 0;
    // Distance of the lines when fixed (character cells of dot-matrix
    // pages); 0: the font's line height plus lineSpacing.
    double linePitch = 0;
    int rotation = 0;
    bool allowExpressions = true;
    QString openDelimiter = QStringLiteral("["), closeDelimiter = QStringLiteral("]");
    bool allowHtmlTags = false;
    bool hideZeros = false;
    bool suppressRepeated = false;
    bool clipped = true;
    DisplayFormat displayFormat;
    QString highlightCondition;
    qint64 highlightColor = kColorNone;
    FontSpec highlightFont;

    // Line and shape.
    bool diagonal = false;
    ShapeKind shape = ShapeKind::Rectangle;
    double curve = 0;

    // Picture.
    QImage picture;
    QString fileLink;
    bool stretched = true;
    bool keepAspectRatio = true;
    bool centerPicture = false;

    // Barcode, 2-D barcode and check box.
    QString barType = QStringLiteral("bcCode39");
    QString expression;
    bool showText = true;
    bool calcCheckSum = true;
    double zoom = 1;

    bool checked = true;
    CheckStyle checkStyle = CheckStyle::Check;
    CheckStyle uncheckStyle = CheckStyle::Cross;
    bool showUnchecked = false;   // an unchecked box draws nothing unless asked
    qint64 checkColor = kColorBlack;

    // Rich text.
    QByteArray rtf;

    // The element's attributes as read, for writing the style elsewhere.
    QList<QPair<QString, QString>> attributes;
    // The element it came from; valid while its report lives, null in copies
    // kept by prepared reports.
    TemplateNode *node = nullptr;

    // An element of a band or page that is an object: one the engine knows,
    // or any other of the format's component classes that is no band or page.
    static bool isObjectTag(const QString &tag);
    static bool isKnownObjectTag(const QString &tag);
    // The dot-matrix objects, laid out in character cells.
    static bool isDotMatrixTag(const QString &tag);
    // The cell font of a dot-matrix object's FontStyle: bold, italic,
    // underline, then the pitch (12 or 15 characters an inch, condensed,
    // wide), written as a number of set bits or a list of names.
    static FontSpec dotMatrixFont(const QString &fontStyle);
    static ReportObject fromNode(TemplateNode &node, const FontSpec &parentFont);
};

} // namespace report
