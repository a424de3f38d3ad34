/*
 * Shows a batch of prepared SMS for checking and hands the remaining rows to the send queue in one
 * request. OpenBatchSms checks the right and runs the dialog; the rows are built from the ids on
 * first show and then live in the preview model. Pruning and sorting change that model directly,
 * so queueing sends what the list holds at that moment, in its order. The status panels are
 * rewritten from the model and the current index after each such change.
 */
#include "BatchSmsDialog.h"

#include "core/ErrorLog.h"

#include "BatchSmsPreviewModel.h"
#include "admin/SmsQueue.h"
#include "core/DataFetch.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/ui/FirstShow.h"
#include "core/ui/ListExportView.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/ProgressWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
constexpr int kMinWidth = 835;
constexpr int kMinHeight = 500;
constexpr int kPanelWidth = 105;
} // namespace

// Builds the widgets and connections only; the ids are kept until loadOnFirstShow turns them into
// rows, so a dialog that is never shown makes no reads.
BatchSmsDialog::BatchSmsDialog(BatchSmsSource source, std::vector<qint64> ids, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                         Qt::WindowCloseButtonHint),
      m_source(source), m_ids(std::move(ids))
{
    setObjectName(QStringLiteral("Form_SM_Send2"));
    setWindowTitle(Title());
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setMinimumSize(kMinWidth, kMinHeight);
    setWindowState(Qt::WindowMaximized);

    m_sendButton = new QPushButton(QStringLiteral("发送短信"), this);
    m_exportButton = new QPushButton(QStringLiteral("导出"), this);
    m_exitButton = new QPushButton(QStringLiteral("退出"), this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_sendButton, m_exportButton, m_exitButton}) {
        // Otherwise Enter in the dialog could press one of these buttons, for example the one that
        // queues the batch.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();

    m_preview = new BatchSmsPreviewModel(this);
    m_previewView = new QTreeView(this);
    m_previewView->setModel(m_preview);
    m_previewView->setRootIsDecorated(false);
    m_previewView->setItemsExpandable(false);
    // Lets the tree take one row's height for all rows instead of measuring each, which matters
    // for long batches.
    m_previewView->setUniformRowHeights(true);
    m_previewView->setAllColumnsShowFocus(true);
    m_previewView->setToolTip(QStringLiteral("双击删除"));
    m_previewView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_previewView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_previewView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewView->setWordWrap(false);
    m_previewView->header()->setSectionsClickable(true);
    m_previewView->header()->setStretchLastSection(false);
    m_previewView->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < BatchSmsPreviewModel::ColumnCount; ++c)
        m_previewView->setColumnWidth(c, BatchSmsPreviewModel::pixelWidth(c));
    QPalette palette = m_previewView->palette();
    palette.setColor(QPalette::Highlight, QColor(0x00, 0xFF, 0xFF));   // the selected row in aqua
    palette.setColor(QPalette::HighlightedText, Qt::black);
    m_previewView->setPalette(palette);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_totalLabel = new QLabel(this);
    m_currentRowLabel = new QLabel(this);
    for (QLabel *l : {m_totalLabel, m_currentRowLabel}) {
        l->setFixedWidth(kPanelWidth);
        status->addWidget(l);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(buttons);
    layout->addWidget(m_previewView, 1);
    layout->addWidget(status);
    // Fills both panels with 0 until the first load writes the real numbers.
    writePanels();

    connect(m_sendButton, &QPushButton::clicked, this, [this] { queueAll(); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportRows(); });
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_previewView, &QTreeView::doubleClicked, this, [this] { removeSelectedRow(); });
    connect(m_previewView->header(), &QHeaderView::sectionClicked, this, [this](int c) { sortByColumn(c); });
    // The selection model is created by setModel(), so this connection has to come after it; a
    // later setModel() would leave it attached to the old one.
    connect(m_previewView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { followSelection(); });
    // A sort emits no row change of its own, so the panels are refreshed from the layout signal.
    connect(m_preview, &QAbstractItemModel::layoutChanged, this, [this] { followSelection(); });
    RunOnFirstShow(this, [this] { loadOnFirstShow(); });
}

BatchSmsDialog::~BatchSmsDialog() = default;

void BatchSmsDialog::loadOnFirstShow()
{
    buildPreview();
}

void BatchSmsDialog::buildPreview()
{
    BatchSmsPreview preview;
    {
        // The inner block ends the progress display before the rows are shown and before a read
        // error opens a message box. It is sized for one step per id.
        ProgressScope progress(int(m_ids.size()));
        preview = BuildBatchSmsPreview(m_source, m_ids, [&progress] { progress.step(); });
    }
    m_preview->setRows(std::move(preview.rows));
    // Resetting the model clears the current row, so the first one is chosen again; an empty batch
    // has no row to choose.
    if (m_preview->rowCount() > 0)
        selectRow(0);
    // Called even when no row was selected: an empty result raises no selection signal, yet the
    // total and the current row must both read 0.
    followSelection();
    // The rows come in a few reads: a failed one would silently empty the
    // batch, so its reason is told.
    if (!preview.readError.isEmpty())
        tell(preview.readError);
}

void BatchSmsDialog::queueAll()
{
    // The button state doubles as the "already queued" flag. Checking it here also stops direct
    // calls to this public method, not just clicks.
    const int n = m_preview->rowCount();
    if (n == 0 || !m_sendButton->isEnabled())
        return;
    if (!ask(QStringLiteral("是否确定全部加入短信发送队列？")))
        return;
    // Off while the request runs, and for good once the batch is queued: the
    // same rows must not go out twice.
    m_sendButton->setEnabled(false);
    rpc::Result<QString> reply = QString();
    {
        ProgressScope progress(n);
        // Takes the rows as they stand after pruning and sorting, so the queue receives them in
        // the order on screen.
        reply = QueueSms(QueueSourceOf(m_source), BatchSmsMessages(m_preview->rows()));
    }
    // Success needs both a completed call and an empty reply; a completed call that returns text
    // counts as not queued. For example, a reply of "x" leaves queued false and the button enabled
    // again for another try.
    const bool queued = reply && reply->isEmpty();
    m_sendButton->setEnabled(!queued);
    if (!reply)
        LogFailure(reply.message());
    tell(queued ? QStringLiteral("加入发送队列成功！") : QStringLiteral("发送失败！"));
}

void BatchSmsDialog::removeSelectedRow()
{
    // A current index can remain without its row being selected, so both are checked before
    // anything is deleted.
    const QModelIndex current = m_previewView->selectionModel()->currentIndex();
    if (!current.isValid() || !m_previewView->selectionModel()->isRowSelected(current.row(), {}))
        return;
    if (!ask(QStringLiteral("是否确定删除数据？")))
        return;
    m_preview->removeRowAt(current.row());
    // The selection moves while the model still holds the row, so the panels are written too early
    // by the signal. Removing the first of three rows first gives current row 2 of 3; this call
    // corrects it to 1 of 2.
    followSelection();
}

void BatchSmsDialog::sortByColumn(int column)
{
    // Each click turns the direction round; the first one sorts Z to A.
    m_descending = !m_descending;
    // One direction is shared by all columns: a first click on one column sorts it descending, and
    // a next click on another column sorts that one ascending.
    m_preview->sortRows(column, m_descending);
}

void BatchSmsDialog::exportRows()
{
    // Exports from the view rather than from the ids, so removed rows are left out.
    ExportToExcel(m_previewView);
}

void BatchSmsDialog::selectRow(int row)
{
    // Setting the current index and selecting the whole row in one step keeps removeSelectedRow's
    // two conditions true together.
    m_previewView->selectionModel()->setCurrentIndex(m_preview->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void BatchSmsDialog::followSelection()
{
    const QModelIndex current = m_previewView->selectionModel()->currentIndex();
    // Model rows count from 0 and the panel from 1, so row 0 is shown as 1, and 0 is left to mean
    // no current row.
    m_currentRow = current.isValid() ? current.row() + 1 : 0;
    writePanels();
}

void BatchSmsDialog::writePanels()
{
    m_totalLabel->setText(QStringLiteral("总记录：%1").arg(m_preview->rowCount()));
    m_currentRowLabel->setText(QStringLiteral("当前行：%1").arg(m_currentRow));
}

void BatchSmsDialog::tell(const QString &text) { prompts.showInfo(text); }

bool BatchSmsDialog::ask(const QString &question) { return prompts.ask(question); }

// Takes the ids by value and moves them into the dialog. An empty list returns before the rights
// check, so it brings up no refusal either.
void OpenBatchSms(QWidget *owner, BatchSmsSource source, std::vector<qint64> ids)
{
    if (ids.empty())
        return;
    // The source decides both the right that is checked and the list named in the refusal, so a
    // new source needs a branch in each.
    const bool bills = source == BatchSmsSource::Bills;
    if (!HasRight(bills ? Right::BillQuerySms : Right::CustomersAdd)) {
        ShowInfo(RightRefusalText(bills ? QStringLiteral("单据查询") : QStringLiteral("客户目录"), QStringLiteral("新增")));
        return;
    }
    BatchSmsDialog dialog(source, std::move(ids), owner);
    dialog.exec();
}
