#pragma once

#include "platform/report/Report.h"

#include <QDialog>
#include <QHash>

class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QScrollArea;

namespace report {

class DataSource;
class DesignCanvas;
class TemplateNode;

// The modal designer on one template: the page with its bands and objects,
// the property panel, a data tree of datasets, variables and functions whose
// items insert expressions, inserting objects and bands, preview with the
// caller's data, and saving back to the template's file. It edits a copy;
// the caller's report changes only when the user saves.
class DesignerWindow : public QDialog
{
    Q_OBJECT
public:
    DesignerWindow(Report &report, QHash<QString, const DataSource *> sources = {}, QWidget *parent = nullptr);

    Report &workingCopy() { return m_work; }
    bool isModified() const { return m_modified; }
    bool wasSaved() const { return m_saved; }
    // Writes the template to its file and hands it to the caller's report.
    bool save();

    // Element creation used by the toolbar; answer the new element.
    TemplateNode *insertObject(const QString &tag);
    TemplateNode *addBand(const QString &tag);
    void removeSelection();
    // Puts "[expression]" into the selected memo, or a new memo.
    void insertExpression(const QString &expression);

    // True when the user saved the template.
    static bool designModal(Report &report, QHash<QString, const DataSource *> sources = {}, QWidget *parent = nullptr);

protected:
    void reject() override;

private:
    void buildDataTree();
    void showProperties(TemplateNode *node);
    void propertyEdited(int row, const QString &value);
    void preview();
    void markChanged();
    QString uniqueName(const QString &base) const;

    Report &m_original;
    Report m_work;
    QHash<QString, const DataSource *> m_sources;
    DesignCanvas *m_canvas = nullptr;
    QScrollArea *m_scroll = nullptr;
    QTableWidget *m_properties = nullptr;
    QTreeWidget *m_dataTree = nullptr;
    TemplateNode *m_shown = nullptr;
    bool m_modified = false;
    bool m_saved = false;
    bool m_filling = false;
};

} // namespace report
