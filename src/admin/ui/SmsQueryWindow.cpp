/*
 * Shows stored messages in a paged server list, with the selected message's text below it. The
 * constructor wires the list's callbacks, and the first query waits for the first show. Range and
 * keyword are turned into a where text that goes through one loading path, after which the list
 * reports back and the text box follows its selection. Deletion works message by message on the
 * server, then takes the deleted rows out of the list without a new load and shows the failures
 * together at the end.
 */
#include "SmsQueryWindow.h"

#include "core/ErrorLog.h"
#include "core/ReplyText.h"
#include "core/ServerProxy.h"

#include "admin/SmsQueryFilter.h"
#include "core/DataFetch.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "core/ui/FirstShow.h"
#include "core/ui/MainWindow.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/ServerListView.h"
#include "core/ui/WidgetHelpers.h"
#include "queries/ui/FailedRecordsDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

ServerListOptions smsListOptions()
{
    ServerListOptions o;
    o.paged = true;
    o.checkBoxes = true;
    o.statusBar = ListStatusBar::Paged;
    // The first header click sorts A to Z.
    o.initialSortOrder = SortOrder::Plain;
    // The list reads v_oa_sms while deleteMessage names oa_sms; smsid ties the two together, so it
    // has to stay among the fields read here.
    o.from = QStringLiteral("v_oa_sms a");
    o.baseFields = QStringLiteral("*");
    o.order = QStringLiteral("smsid desc");
    o.countOrder = QStringLiteral("smsid desc");
    o.exportRight = Right::SmsQueryExport;
    o.exportRefusal = RightRefusalText(QStringLiteral("短信查询"), QStringLiteral("导出"));
    return o;
}

} // namespace

SmsQueryWindow::SmsQueryWindow(QWidget *parent) : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_OA_Sms_Query1"));
    sizeToMainClientArea();

    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 4, 6, 4);
    topLayout->addWidget(new QLabel(QStringLiteral("查询范围："), top));
    m_rangeBox = new QComboBox(top);
    m_rangeBox->setEditable(false);
    // Today has to stay first: startOnShow selects index 0 and queries today's messages.
    for (SmsRange r : {SmsRange::Today, SmsRange::Month, SmsRange::All})
        m_rangeBox->addItem(SmsRangeCaption(r));
    m_rangeBox->setMaxVisibleItems(m_rangeBox->count());
    topLayout->addWidget(m_rangeBox);
    topLayout->addWidget(new QLabel(QStringLiteral("关键词："), top));
    m_keywordEdit = new QLineEdit(top);
    m_keywordEdit->setMinimumWidth(150);
    topLayout->addWidget(m_keywordEdit);
    m_searchButton = FlatToolButton(QStringLiteral("查询"), top);
    topLayout->addWidget(m_searchButton);
    topLayout->addStretch();
    m_deleteButton = FlatToolButton(QStringLiteral("删除"), top);
    m_closeButton = FlatToolButton(QStringLiteral("退出"), top);
    topLayout->addWidget(m_deleteButton);
    topLayout->addWidget(m_closeButton);

    m_list = new ServerListView(smsListOptions(), this);
    // Neither smsid nor content is a column. Both travel as hidden keys, and billcode is a column
    // and a key.
    m_list->setFixedColumns({{QStringLiteral("by_billstate"), QStringLiteral("短信状态"), 120, 0},
                             {QStringLiteral("createdate"), QStringLiteral("生成时间"), 145, 0},
                             {QStringLiteral("opname"), QStringLiteral("发送人"), 100, 0},
                             {QStringLiteral("senddate"), QStringLiteral("发送时间"), 145, 0},
                             {QStringLiteral("linkman"), QStringLiteral("接收人"), 100, 0},
                             {QStringLiteral("mobile"), QStringLiteral("接收号码"), 120, 0},
                             {QStringLiteral("billcode"), QStringLiteral("发送单号"), 145, 0},
                             {QStringLiteral("by_referbilltype"), QStringLiteral("发送类型"), 200, 0}});
    // The order must match enum Key: smsid at 0, billcode at 1, content at 2. A swap would make
    // deleteMessages read the wrong field as the id.
    m_list->model()->keyReader = [](const rpc::DataSet &row) {
        return QStringList{row.text(QStringLiteral("smsid")), row.text(QStringLiteral("billcode")),
                           row.text(QStringLiteral("content"))};
    };
    // Operators who are no administrators list their own messages; the
    // server holds them to those whatever the filter says.
    m_list->restrictions = [] {
        // The session is read whenever the list asks, not captured when the window is built.
        const SessionState &s = Session();
        return SmsListWhere(QString(), s.OperatorRole, s.OperatorName);
    };
    m_list->rowSelected = [this](int row) { showMessage(row); };
    // Every load (a filter, a page, 刷新 and F5): the text shown is the
    // selected message's, or none when the page has no rows.
    m_list->loaded = [this] {
        const int row = m_list->selectedRow();
        if (row < 0)
            m_textMemo->clear();
        else
            showMessage(row);
    };
    m_list->info = [this](const QString &text) { tell(text); };
    m_list->buildPopup({});

    auto *pages = new QTabWidget(this);
    // The callbacks above write to this box, which exists only from here on, so no query may run
    // earlier in the constructor.
    m_textMemo = new QPlainTextEdit(pages);
    m_textMemo->setReadOnly(true);
    pages->addTab(m_textMemo, QStringLiteral("短信内容"));
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(pages);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(m_splitter, 1);

    m_keywordEdit->installEventFilter(this);
    m_rangeBox->installEventFilter(this);
    connect(m_searchButton, &QToolButton::clicked, this, [this] { search(); });
    // activated fires on the operator's choice, also when the same range is picked again, which
    // reloads it; setting the index in code does not fire it.
    connect(m_rangeBox, &QComboBox::activated, this, [this] { chooseRange(); });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteMessages(); });
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);
    RunOnFirstShow(this, [this] { loadOnFirstShow(); });
}

void SmsQueryWindow::loadOnFirstShow()
{
    startOnShow();
}

void SmsQueryWindow::startOnShow()
{
    // Setting the index sends no activated signal, so the query below is the one that loads the
    // list.
    m_rangeBox->setCurrentIndex(0);
    m_list->runQuery(SmsRangeWhere(SmsRange::Today));
    m_keywordEdit->setFocus();
}

void SmsQueryWindow::loadWith(const QString &where)
{
    // A new filter keeps the page shown and the paging mode.
    m_list->m_where = where;
    // Cleared before the load, not after it: the loaded callback fills the box from the new
    // selection, and a later clear could wipe that text.
    m_textMemo->clear();
    m_list->load();
}

void SmsQueryWindow::chooseRange()
{
    // The keyword stays in its box but leaves the filter.
    loadWith(SmsRangeWhere(SmsRangeOf(m_rangeBox->currentText())));
    m_keywordEdit->setFocus();
}

void SmsQueryWindow::search()
{
    loadWith(SmsSearchWhere(m_keywordEdit->text(), SmsRangeOf(m_rangeBox->currentText())));
    m_keywordEdit->setFocus();
    // Puts the caret behind the keyword without selecting it, so typing on extends the keyword
    // instead of replacing it.
    m_keywordEdit->end(false);
}

// The text comes from the row's hidden key, so row must be a valid row of the page shown.
void SmsQueryWindow::showMessage(int row) { m_textMemo->setPlainText(m_list->key(row, ContentKey)); }

// The id arrives as a number, so the condition names a single value, for example smsid=4711.
rpc::Result<QString> SmsQueryWindow::deleteMessage(qint64 smsId)
{
    return WriteReplyText(Server().AA_Delete1(QJsonArray{QStringLiteral("oa_sms"), QStringLiteral("smsid=%1").arg(smsId)}),
                          "AA_Delete1");
}

// Right, rows and confirmation are checked in this order, so nobody is asked about a deletion that
// cannot happen. One failure does not stop the rest: with rows 2, 5 and 7 ticked and 5 refused, 7
// and 2 leave the list and one line reports 5.
void SmsQueryWindow::deleteMessages()
{
    if (!HasRight(Right::SmsQueryDelete)) {
        tell(RightRefusalText(QStringLiteral("短信查询"), QStringLiteral("删除")));
        return;
    }
    // The ticked rows as the check boxes hold them now, else the selected one.
    const QList<int> rows = m_list->actingRows();
    if (rows.isEmpty())
        return;
    if (!ask(QStringLiteral("是否确定删除？")))
        return;
    QString failures;
    QList<int> deleted;
    {
        ProgressScope progress(int(rows.size()));
        // No row leaves the list inside this loop, so the row numbers taken at the start keep
        // pointing at the same messages until removeRows gets them all at once.
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            const int row = *it;
            const QString billCode = m_list->key(row, BillCodeKey);
            bool ok = false;
            const qint64 smsId = m_list->key(row, SmsIdKey).toLongLong(&ok);
            // An id that is no number sends no request; the row still ends up among the failures
            // with 删除失败！.
            const rpc::Result<QString> reply = ok ? deleteMessage(smsId) : rpc::Result<QString>(QStringLiteral("删除失败！"));
            // A failed call is logged and reported with a fixed text, an empty reply means the
            // message is gone, and any other reply is the server's reason, shown as it stands.
            if (!reply) {
                LogFailure(reply.message());
                failures += billCode + QStringLiteral("：删除失败！\r\n");
            } else if (reply->isEmpty()) {
                deleted << row;
            } else {
                failures += billCode + QStringLiteral("：") + *reply + QStringLiteral("\r\n");
            }
            progress.step();
        }
    }
    // Emptied before the reselection, because a row selected there may bring its own text through
    // rowSelected. The progress scope has ended by now, ahead of the failure dialog.
    m_textMemo->clear();
    m_list->removeRows(deleted);
    m_list->reselectAfterRemoval();
    if (!failures.isEmpty()) {
        if (showFailures)
            showFailures(failures);
        else
            FailedRecordsDialog::showFailures(this, failures);
    }
}

bool SmsQueryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Key_Return is the main key and Key_Enter the keypad's. Returning true consumes the
        // press; in the range box it moves on to the keyword and starts no query.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == m_keywordEdit) {
                search();
                return true;
            }
            if (watched == m_rangeBox) {
                m_keywordEdit->setFocus();
                return true;
            }
        }
    }
    return MdiChildForm::eventFilter(watched, event);
}

void SmsQueryWindow::tell(const QString &text) { prompts.showInfo(text); }

bool SmsQueryWindow::ask(const QString &question) { return prompts.ask(question); }
