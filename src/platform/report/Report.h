#pragma once

#include "ReportPage.h"
#include "TemplateNode.h"

#include <QString>
#include <memory>
#include <vector>

namespace report {

struct DatasetRef {
    QString dataSet;     // component name in the tool that saved the file
    QString alias;       // the name expressions use
};

struct VariableDef {
    QString name;
    QString expression;  // a report variable's value is an expression
    QString category;
};

// A report template: the element tree as read from the file and the typed
// model compiled from it. Edits made through the setters go into both, so
// what is printed and what is saved agree.
class Report
{
public:
    Report();
    Report(const Report &other);
    Report &operator=(const Report &other);
    Report(Report &&) noexcept = default;
    Report &operator=(Report &&) noexcept = default;

    // Clears the report, then reads the file. A missing file leaves the
    // report empty and answers false; a file that is not a template throws
    // ReportError.
    bool loadFile(const QString &path);
    void loadData(const QByteArray &data);
    void saveFile(const QString &path) const;     // throws ReportError
    QByteArray toData() const;
    void clear();

    const QString &fileName() const { return m_fileName; }
    // How messages name the template: its report name, else its file.
    QString displayName() const;
    void setFileName(const QString &path) { m_fileName = path; }
    bool isEmpty() const { return m_pages.empty(); }

    TemplateNode &root() { return *m_root; }
    const TemplateNode &root() const { return *m_root; }
    // Text the file carried after its root element; written back as read.
    const QString &trailingText() const { return m_trailingText; }
    // Compiles the model again after the tree was edited directly.
    void rebuild();

    const std::vector<ReportPage> &pages() const { return m_pages; }
    std::vector<ReportPage> &pages() { return m_pages; }
    const std::vector<DatasetRef> &datasets() const { return m_datasets; }
    const std::vector<VariableDef> &variables() const { return m_variables; }
    bool doublePass() const;
    QString scriptText() const;
    // True when the template carries a script or event handlers; they are
    // never run.
    bool hasScript() const;
    // Whether the file wrote numbers with a decimal comma; edits keep its style.
    bool commaDecimal() const { return m_commaDecimal; }
    QString formatNumber(double value) const;

    ReportObject *findObject(const QString &name);
    const Band *findBand(const QString &name) const;
    bool setObjectText(const QString &name, const QString &text);
    bool setObjectVisible(const QString &name, bool visible);
    // Every page of the template printed this many times.
    void setPageCopies(int copies);
    // Sets one attribute of the element named name and recompiles.
    bool setProperty(const QString &name, const QString &attribute, const QString &value);

private:
    void detectDecimalStyle();
    void logUnprintedObjects() const;
    void readLegacyPropData();

    std::unique_ptr<TemplateNode> m_root;
    QString m_trailingText;
    std::vector<ReportPage> m_pages;
    std::vector<DatasetRef> m_datasets;
    std::vector<VariableDef> m_variables;
    QString m_fileName;
    bool m_commaDecimal = false;
};

} // namespace report
