#pragma once

#include "PreparedReport.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

namespace report {

class DataSource;
class Report;

// Lays a report out into pages: bands in their order, data bands over
// their data sources, groups, aggregates, page breaks, page headers and
// footers, copies of the pages, and two passes when the template asks for
// the total page count. Expressions that fail print as empty and are logged
// once; nothing in a template stops the run.
class ReportEngine
{
public:
    explicit ReportEngine(const Report &report);
    ~ReportEngine();

    // The rows behind a dataset alias (e.g. "frxDBDataset1"); not owned, must
    // outlive prepare().
    void setDataSource(const QString &alias, const DataSource *source);
    void clearDataSources();
    // A report variable; overrides the template's variable of that name.
    void setVariable(const QString &name, const QVariant &value);

    // Prepares into target; with append the pages are added after those
    // target already holds (a combined print of several bills).
    void prepare(PreparedReport &target, bool append = false);
    PreparedReport prepare();

private:
    const Report &m_report;
    QHash<QString, const DataSource *> m_sources;    // by lower-case alias
    QHash<QString, QVariant> m_variables;            // by lower-case name
};

} // namespace report
