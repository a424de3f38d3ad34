/*
 * Holds what the bill report windows share: the buttons, the list, the query text and the load. A
 * derived window supplies the grid name, key field and report call. 查询 turns the panel's
 * conditions into m_where, and loadList adds the operator's restrictions and the voided state,
 * sends the report, checks the fields and shows the rows with their totals. The conditions panel
 * is not created here; it must exist before placeList is used and before the window is first
 * shown.
 */
#include "ReportWindowBase.h"

#include "ReportConditionsPanel.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/ui/BusyWindow.h"
#include "core/ui/FirstShow.h"
#include "core/ui/GridColumnsDialog.h"
#include "core/ui/ListExportView.h"
#include "core/ui/MainWindow.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/ServerListView.h"
#include "core/ui/WidgetHelpers.h"
#include "platform/rpc/DataSet.h"
#include "queries/BillReports.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

ServerListOptions ReportListOptions()
{
    ServerListOptions options;
    options.statusBar = ListStatusBar::TotalAndRow;
    options.popup = ListPopup::RefreshAndColumns;
    options.initialSortOrder = SortOrder::Reversed;
    return options;
}

} // namespace

ReportWindowBase::ReportWindowBase(const QString &caption, const QString &objectName, const QString &exportRight,
                                   const QString &alias, const QString &dateField, QWidget *parent)
    : MdiChildForm(caption, parent), m_caption(caption), m_exportRight(exportRight), m_alias(alias), m_dateField(dateField)
{
    setObjectName(objectName);
    sizeToMainClientArea();

    m_queryButton = button(QStringLiteral("查询"), this, QStringLiteral("QToolButton { color: red; font-weight: bold; }"));
    m_checkAllButton = button(QStringLiteral("全选"), this);
    m_uncheckAllButton = button(QStringLiteral("全清"), this);
    m_exportButton = button(QStringLiteral("导出"), this);
    m_exitButton = button(QStringLiteral("退出"), this);

    m_list = new ServerListView(ReportListOptions(), this);
    m_list->buildPopup({});
    m_list->info = [this](const QString &t) { tell(t); };
    // The list leaves loading to the window, which knows the conditions and the report call.
    m_list->fill = [this] { loadList(); };
    ServerListModel *model = m_list->model();
    // The key field is asked for at each read, so it can differ from one load to the next.
    model->keyReader = [this](const rpc::DataSet &row) { return QStringList{row.text(keyField())}; };
    // A group without a key looks like the totals row, which has none.
    model->totalsLook = [](const ServerListModel &m, int row) { return m.key(row, 0).isEmpty(); };
    // The totals row sorts like any other row.
    m_list->proxy()->setTotalsLast(false);

    connect(m_queryButton, &QToolButton::clicked, this, &ReportWindowBase::runQuery);
    connect(m_exportButton, &QToolButton::clicked, this, &ReportWindowBase::exportToExcel);
    connect(m_exitButton, &QToolButton::clicked, this, &QWidget::close);
    // The list's 表格列配置 goes through the window: the grid and its refusal are the window's.
    disconnect(m_list->m_configureColumnsAction, nullptr, m_list, nullptr);
    connect(m_list->m_configureColumnsAction, &QAction::triggered, this, &ReportWindowBase::configureColumns);
    // The first load waits for the show because it uses the conditions panel and virtual methods
    // of the derived window, which are not ready while this constructor runs.
    RunOnFirstShow(this, [this] { loadFirstTime(); });
}

ReportWindowBase::~ReportWindowBase() = default;

QToolButton *ReportWindowBase::button(const QString &text, QWidget *parent, const QString &style)
{
    QToolButton *b = FlatToolButton(text, parent);
    if (!style.isEmpty())
        b->setStyleSheet(style);
    return b;
}

// The returned layout has no parent; the caller has to put it into the window's layout, which then
// owns it.
QHBoxLayout *ReportWindowBase::buttonRow(const QList<QToolButton *> &order) const
{
    auto *row = new QHBoxLayout;
    for (QToolButton *b : order)
        row->addWidget(b);
    return row;
}

// Not called from the constructor here: it ends in gridName, which would not reach the derived
// class from there.
void ReportWindowBase::placeList()
{
    connect(m_checkAllButton, &QToolButton::clicked, this, [this] { m_conditionsPanel->setAllChecked(true); });
    connect(m_uncheckAllButton, &QToolButton::clicked, this, [this] { m_conditionsPanel->setAllChecked(false); });
    readColumns();
}

bool ReportWindowBase::readColumns()
{
    // The name is set again at each read, since a window may use another grid after its report
    // kind changes.
    m_list->setGridName(gridName());
    return m_list->readColumns();
}

void ReportWindowBase::loadFirstTime()
{
    // The date is taken once, so the pickers and the first query cannot disagree around midnight.
    const QDate today = QDate::currentDate();
    m_conditionsPanel->setDefaultDates(today);
    prepareFirstShow();
    // The first load is limited by the window's own date field from the first of the month to
    // today, not by the ticks on the panel.
    m_where = ReportDateClause(m_dateField, QDate(today.year(), today.month(), 1), today);
    loadList();
}

void ReportWindowBase::tell(const QString &text) { prompts.showInfo(text); }

void ReportWindowBase::loadList()
{
    WaitHintScope hint;
    const SessionState &s = Session();
    // The additions go to a copy. m_where keeps the bare conditions, so repeated loads do not pile
    // up restrictions, and each load uses the current session and the current 已作废 tick.
    QString where = m_where;
    where += ReportRestrictions(m_alias, s.OperatorRole, s.OperatorRights, s.OperatorName, s.OperatorDepartment);
    where += ReportStateClause(m_alias, m_conditionsPanel->m_voidedCheck->isChecked());
    // Without columns the list has said so and shows nothing.
    if ((readsColumnsForEveryLoad() || !m_list->hasColumns()) && !readColumns())
        return;
    rpc::Result<rpc::DataSet> fetched = sendReport(where);
    if (!fetched) {
        m_list->showReadFailure(fetched.message());
        return;
    }
    const rpc::DataSet &rows = *fetched;
    const QSet<QString> unsummed = unsummedFields();
    std::vector<bool> summed;
    std::vector<int> fields;
    QStringList missing;
    // Sums and field positions follow the configured column order. The loop does not stop at the
    // first missing field, so one message can name them all.
    for (const ListColumnInfo &c : m_list->m_columns) {
        summed.push_back(c.alignment != 0 && !unsummed.contains(c.colname));
        fields.push_back(rows.indexOf(c.colname));
        if (fields.back() < 0)
            missing << c.colname;
    }
    if (!missing.isEmpty()) {
        // Rows without a configured field cannot be shown as configured.
        m_list->showReadFailure(QStringLiteral("报表数据缺少字段 ") + missing.join(QLatin1Char(',')));
        tell(QStringLiteral("%1的数据中没有表格列配置的字段【%2】，无法显示！请检查表格列配置。")
                 .arg(m_caption, missing.join(QStringLiteral("、"))));
        return;
    }
    // Totals are added up here from the displayed texts. The column index i goes to the totals,
    // while fields[i] finds the value in the dataset, whose field order may differ.
    ReportTotals totals(summed);
    for (int r = 0; r < rows.recordCount(); ++r)
        for (size_t i = 0; i < fields.size(); ++i)
            if (summed[i])
                totals.add(int(i), rpc::DataSet::displayText(rows.value(r, fields[i])));
    m_list->showRows(rows, totals.texts());
}

void ReportWindowBase::runQuery()
{
    // The conditions are fixed at this click; later changes to dates or texts count only after the
    // next query, though refresh repeats the load.
    m_where = ReportConditionsWhere(m_conditionsPanel->conditions(), m_alias);
    loadList();
}

void ReportWindowBase::refresh() { loadList(); }

void ReportWindowBase::exportToExcel()
{
    if (!HasRight(m_exportRight)) {
        tell(ReportExportRefusal(m_caption));
        return;
    }
    // A set exportList replaces the standard export, but only after the right has been checked.
    if (exportList)
        exportList();
    else
        ExportToExcel(m_list->m_tree);
}

void ReportWindowBase::configureColumns()
{
    if (!GridColumnsDialog::OperatorIsAdministrator()) {
        tell(GridColumnsDialog::NotAdministratorMessage());
        return;
    }
    int saved = 0;
    if (runGridConfig) {
        saved = runGridConfig(gridName(), m_caption);
    } else {
        GridColumnsDialog dialog(window());
        dialog.GridName = gridName();
        dialog.GridTitle = m_caption;
        dialog.exec();
        saved = dialog.ConfigSaved;
    }
    // When the columns are read for every load, loadList does it and a read here would be a second
    // one. Otherwise they are read now, and a failed read skips the load.
    if (saved && (readsColumnsForEveryLoad() || readColumns()))
        loadList();
}
