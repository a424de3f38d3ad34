/*
 * Holds one report band as plain data: its type, geometry, font, print options and the objects it
 * contains. fromNode fills it from a template node, and dataLevel derives the nesting depth of
 * data bands from the type alone. The default member values match what fromNode assumes for
 * missing attributes.
 */
#pragma once

#include "ReportObject.h"
#include "ReportTypes.h"

#include <QString>
#include <vector>

namespace report {

class TemplateNode;

enum class BandType {
    ReportTitle, ReportSummary, PageHeader, PageFooter, ColumnHeader, ColumnFooter,
    Header, Footer, MasterData, DetailData, SubdetailData, Data4, Data5, Data6,
    GroupHeader, GroupFooter, Child, Overlay
};

struct Band {
    BandType type = BandType::MasterData;
    QString name;
    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    FontSpec font;
    QString dataSetName;
    int rowCount = 0;            // data bands: N virtual rows; 0 iterates the dataset
    QString filter;
    QString condition;           // group header
    QString childName;
    bool stretched = false;
    bool printOnFirstPage = true;
    bool printOnLastPage = true;
    bool reprintOnNewPage = false;
    bool startNewPage = false;
    bool printIfDetailEmpty = false;
    bool printChildIfInvisible = false;
    bool keepTogether = false;
    std::vector<ReportObject> objects;
    // Points at the node passed to fromNode and is not owned; it is null in a band built any other
    // way.
    TemplateNode *node = nullptr;

    bool isData() const;
    int dataLevel() const;       // 1 master, 2 detail, 3 sub-detail ... ; 0 otherwise
    static bool isBandTag(const QString &tag);
    static QString tagOf(BandType type);
    static Band fromNode(TemplateNode &node, const FontSpec &pageFont);
};

} // namespace report
