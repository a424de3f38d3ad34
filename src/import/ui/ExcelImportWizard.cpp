/*
 * Runs the import dialog in three steps: choose workbook and sheet, match keys to columns, import
 * and show the results. The steps are panels of which showOnly shows one, and goNext and goBack
 * read the current step from the panel that is not hidden. goNext opens the workbook if needed,
 * keeps the sheet read in m_sheet and fills the grid; runImport hands both to the import function
 * of the body and lists its captions, which can then be exported. During a run m_running and the
 * disabled exit button keep the window open.
 */
#include "ExcelImportWizard.h"

#include "core/ui/ProgramArt.h"
#include "core/ui/WidgetHelpers.h"

#include "core/SessionState.h"
#include "core/ui/FirstShow.h"
#include "import/BillImport.h"
#include "import/CustomerImport.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

QFrame *Panel(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(x, y, w, h);
    return p;
}

QLabel *Caption(QWidget *parent, const QString &text, int x, int y, int w = 240)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    return l;
}

QTreeWidget *ResultList(QWidget *parent, const char *name, const QString &column, int x, int y, int w, int columnWidth)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setGeometry(x, y, w, 230);
    list->setHeaderLabels({column});
    list->setColumnWidth(0, columnWidth);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setToolTip(QStringLiteral("单击右键导出"));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

// The list given as parent owns the new item and deletes it on clear().
void AddItem(QTreeWidget *list, const QString &caption) { new QTreeWidgetItem(list, QStringList{caption}); }

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, int x)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, 286, 80, 25);
    // Push buttons in a dialog are auto-default unless told otherwise, so Enter in the file box
    // could press one of them.
    b->setAutoDefault(false);
    return b;
}

// The same file, however the path is written.
bool SameFile(const QString &a, const QString &b)
{
    // Compares the absolute paths as text and does not look at contents. An empty path equals
    // nothing, so the first path is seen as new while m_workbook is still empty.
    return !a.isEmpty() && !b.isEmpty() &&
           QFileInfo(QDir::fromNativeSeparators(a)).absoluteFilePath() == QFileInfo(QDir::fromNativeSeparators(b)).absoluteFilePath();
}

// What tells a file saved again: its size and its last change.
QString FileStamp(const QString &path)
{
    const QFileInfo f(QDir::fromNativeSeparators(path));
    return QString::number(f.size()) + QLatin1Char('@') + QString::number(f.lastModified().toMSecsSinceEpoch());
}

} // namespace

ExcelImportWizard::ExcelImportWizard(Body body, QWidget *owner) : QDialog(owner), m_body(body)
{
    const bool bills = body == Body::Bills;
    setWindowTitle(bills ? QStringLiteral("导入收据") : QStringLiteral("数据导入"));
    // A title bar without system menu or buttons: only 退出 closes.
    SetDialogTitleBar(this, DialogTitleBar::NoButtons);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(9);
    setFont(f);
    // 526 x 365 is the outer size: a title bar and a thin border round a
    // client area of this size.
    setFixedSize(520, 335);

    // Only the picture needs the margin here; prepareFirstStep moves the mapping and result panels
    // to the same corner.
    const int side = bills ? 16 : 8;
    m_pictureStep = Panel(this, "pictureStep", side, side, 200, 276);
    m_picture = new QLabel(m_pictureStep);
    m_picture->setGeometry(0, 4, 200, 268);
    m_picture->setPixmap(ImportPicture(m_picture->size()));

    m_workbookStep = Panel(this, "workbookStep", 214, 12, 273, 268);
    Caption(m_workbookStep, QStringLiteral("1、请选择导入类别："), 16, 20);
    m_layoutBox = new QComboBox(m_workbookStep);
    m_layoutBox->setObjectName(QStringLiteral("layoutBox"));
    m_layoutBox->setGeometry(16, 42, 240, 22);
    m_layoutBox->setMaxVisibleItems(20);
    Caption(m_workbookStep, QStringLiteral("2、请选择文件："), 16, 84, 100);
    m_firstSampleLink = Caption(m_workbookStep, bills ? QStringLiteral("导入模板1") : QStringLiteral("导入模板"), 130, 84, 60);
    m_firstSampleLink->setObjectName(QStringLiteral("firstSampleLink"));
    m_firstSampleLink->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    m_secondSampleLink = Caption(m_workbookStep, QStringLiteral("导入模板2"), 196, 84, 60);
    m_secondSampleLink->setObjectName(QStringLiteral("secondSampleLink"));
    m_secondSampleLink->setStyleSheet(QStringLiteral("color: olive; font-weight: bold;"));
    m_secondSampleLink->setVisible(bills);
    // A label has no clicked signal; eventFilter turns the release of the mouse on one of these
    // into opening a sample.
    for (QLabel *link : {m_firstSampleLink, m_secondSampleLink}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(QStringLiteral("查看导入模板"));
        link->installEventFilter(this);
    }
    m_fileEdit = new QLineEdit(m_workbookStep);
    m_fileEdit->setObjectName(QStringLiteral("fileEdit"));
    m_fileEdit->setGeometry(16, 106, 216, 22);
    m_browseButton = new QToolButton(m_workbookStep);
    m_browseButton->setObjectName(QStringLiteral("browseButton"));
    m_browseButton->setGeometry(234, 106, 22, 22);
    m_browseButton->setText(QStringLiteral("…"));
    m_browseButton->setAutoRaise(true);
    Caption(m_workbookStep, QStringLiteral("3、请选择工作表："), 16, 148);
    m_sheetBox = new QComboBox(m_workbookStep);
    m_sheetBox->setObjectName(QStringLiteral("sheetBox"));
    m_sheetBox->setGeometry(16, 170, 240, 22);
    m_sheetBox->setMaxVisibleItems(20);

    m_mappingStep = Panel(this, "mappingStep", 16, 16, 487, 268);
    Caption(m_mappingStep, QStringLiteral("请选择系统和文件字段进行匹配："), 4, 4, 220);
    Caption(m_mappingStep, QStringLiteral("(带*号的为必选字段)"), 228, 4, 200)->setStyleSheet(QStringLiteral("color: grey;"));
    m_mappingGrid = new QTableWidget(0, 2, m_mappingStep);
    m_mappingGrid->setObjectName(QStringLiteral("mappingGrid"));
    m_mappingGrid->setGeometry(4, 28, 474, 225);
    m_mappingGrid->setHorizontalHeaderLabels({QStringLiteral("系统字段"), QStringLiteral("文件字段")});
    m_mappingGrid->setColumnWidth(0, 120);
    // The file column takes what the vertical scroll bar leaves, so that the
    // drop-down buttons are never pushed out of sight and the columns never
    // outgrow the grid: a click into a cell would otherwise scroll it
    // sideways and cut the start off every system field.
    m_mappingGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_mappingGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_mappingGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mappingGrid->verticalHeader()->hide();
    m_mappingGrid->verticalHeader()->setDefaultSectionSize(20);
    m_mappingGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mappingGrid->installEventFilter(this);

    m_resultStep = Panel(this, "resultStep", 16, 16, 498, 268);
    Caption(m_resultStep, QStringLiteral("以下成功导入的单据："), 4, 4);
    m_successList = ResultList(m_resultStep, "successList", QStringLiteral("成功信息"), 4, 26, 247, 215);
    Caption(m_resultStep, QStringLiteral("以下由于错误未成功导入的单据："), 258, 4);
    m_errorList = ResultList(m_resultStep, "errorList", QStringLiteral("错误信息"), 258, 26, 202, 175);
    m_resultStep->hide();

    m_resultMenu = new QMenu(this);
    m_exportSuccessesAction = m_resultMenu->addAction(QStringLiteral("导出成功信息(Txt)"));
    m_exportSuccessesAction->setObjectName(QStringLiteral("N1"));
    m_exportErrorsAction = m_resultMenu->addAction(QStringLiteral("导出错误信息(Txt)"));
    m_exportErrorsAction->setObjectName(QStringLiteral("N2"));
    connect(m_exportSuccessesAction, &QAction::triggered, this, &ExcelImportWizard::exportSuccesses);
    connect(m_exportErrorsAction, &QAction::triggered, this, &ExcelImportWizard::exportErrors);
    // Both lists share one menu, and it always offers both exports, whichever list was clicked.
    // The signal gives the position in the coordinates of the viewport, hence the mapping from
    // there and not from the list, whose header would shift the menu.
    for (QTreeWidget *list : {m_errorList, m_successList})
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint &at) { m_resultMenu->popup(list->viewport()->mapToGlobal(at)); });

    m_backButton = Button(this, "backButton", QStringLiteral("上一步"), 247);
    m_nextButton = Button(this, "nextButton", QStringLiteral("下一步"), 331);
    m_exitButton = Button(this, "exitButton", QStringLiteral("退出"), 415);
    m_cancelButton = Button(this, "cancelButton", QStringLiteral("取消"), 162);
    m_cancelButton->hide();
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setGeometry(8, 286, 148, 23);

    connect(m_browseButton, &QToolButton::clicked, this, &ExcelImportWizard::browseWorkbook);
    connect(m_backButton, &QPushButton::clicked, this, &ExcelImportWizard::goBack);
    connect(m_nextButton, &QPushButton::clicked, this, &ExcelImportWizard::goNext);
    connect(m_exitButton, &QPushButton::clicked, this, &ExcelImportWizard::exitWizard);
    connect(m_cancelButton, &QPushButton::clicked, this, &ExcelImportWizard::cancelImport);
    // activated comes only from a choice by the user, so filling the box in prepareFirstStep does
    // not call chooseLayout.
    connect(m_layoutBox, &QComboBox::activated, this, &ExcelImportWizard::chooseLayout);
    // Put off until the window is shown, so that it works with the m_importKind set by then and
    // not with the one at construction.
    RunOnFirstShow(this, [this] { prepareFirstStep(); });
}

ExcelImportWizard::~ExcelImportWizard() = default;

// The one layout number this window serves. Where m_importKind differs from it, the category list,
// the grid and the samples stay empty.
int ExcelImportWizard::ownLayout() const
{
    return m_body == Body::Bills ? ImportKind::Bills : ImportKind::Customers;
}

// A function set in openFile takes the place of the desktop's own opener, and its result is passed
// on unchanged.
bool ExcelImportWizard::open(const QString &path)
{
    if (openFile)
        return openFile(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The picture belongs to the workbook step and shows together with it; with each other step it is
// hidden. As goNext and goBack tell the step by what is hidden, step changes should go through
// here.
void ExcelImportWizard::showOnly(QFrame *step)
{
    for (QFrame *p : {m_pictureStep, m_workbookStep, m_mappingStep, m_resultStep})
        p->setVisible(p == step || (step == m_workbookStep && p == m_pictureStep));
}

void ExcelImportWizard::prepareFirstStep()
{
    m_layoutBox->clear();
    const QString entry = m_importKind == ownLayout() ? LayoutEntry(m_importKind) : QString();
    if (!entry.isEmpty())
        m_layoutBox->addItem(entry, m_importKind);
    // findData gives -1 when no entry was added, which leaves the box without a choice.
    m_layoutBox->setCurrentIndex(m_layoutBox->findData(m_importKind));
    for (QFrame *p : {m_mappingStep, m_resultStep})
        p->move(m_pictureStep->pos());
    showOnly(m_workbookStep);
    m_backButton->setEnabled(false);
    m_nextButton->setEnabled(true);
    m_progressBar->hide();
}

void ExcelImportWizard::chooseLayout()
{
    const QVariant kind = m_layoutBox->currentData();
    // With nothing selected the data is invalid, and m_importKind keeps its value instead of
    // turning into 0, which would mean bills.
    if (kind.isValid())
        m_importKind = kind.toInt();
}

// Lists the workbook's sheets; the sheet chosen before stays chosen when the
// workbook has one of that name. On failure the list keeps what it had.
bool ExcelImportWizard::listSheets(const QString &path)
{
    QString error;
    excel::OpenFailure failure = excel::OpenFailure::None;
    // Taken before the file is opened: if it is saved again while being read, the stamp no longer
    // matches and goNext opens it afresh.
    const QString stamp = FileStamp(path);
    std::unique_ptr<excel::Workbook> book = excel::Workbook::open(path, &error, &failure);
    if (!book) {
        // A workbook under a password or past the bounds says why; any
        // other file is just the wrong one.
        QString text = QStringLiteral("您要导入的文件错误，请重新选择！");
        if (failure == excel::OpenFailure::PasswordProtected || failure == excel::OpenFailure::TooLarge)
            text += QLatin1Char('\n') + error;
        prompts.showInfo(text);
        m_fileEdit->setFocus();
        return false;
    }
    const QStringList sheets = book->sheetNames();
    // Must be read before the box is cleared below, which empties the current text.
    const QString chosen = m_sheetBox->currentText();
    // Path, stamp and open workbook change together and only after a successful opening, so they
    // always describe the same file. After a failure the earlier three stay in force.
    m_workbook = path;
    m_bookStamp = stamp;
    m_book = std::move(book);
    m_sheetBox->clear();
    m_sheetBox->addItems(sheets);
    // Filling an empty box selects its first entry. A name that is not found gives -1 and takes
    // that selection back, so goNext asks for a sheet instead of importing the first one unasked.
    m_sheetBox->setCurrentIndex(int(sheets.indexOf(chosen)));
    return true;
}

void ExcelImportWizard::browseWorkbook()
{
    // A function set in chooseFile replaces the file dialog. An empty path from either leaves the
    // file, the sheets and the choice as they were.
    const QString path =
        chooseFile ? chooseFile()
                   : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                  QStringLiteral("Excel文件(*.xls *.xlsx);;2003Excel文件(*.xls)"));
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        prompts.showInfo(QStringLiteral("您要导入的文件不存在，请重新选择！"));
        m_fileEdit->setFocus();
        return;
    }
    m_fileEdit->setText(QDir::toNativeSeparators(path));
    // Drops the earlier choice before listSheets can keep it: a browsed workbook starts without a
    // sheet, even if it has one of the same name. If the listing fails, the box already shows the
    // new path, and goNext tries to open it again.
    m_sheetBox->setCurrentIndex(-1);
    if (listSheets(path))
        m_sheetBox->setFocus();
}

void ExcelImportWizard::loadGrid(const QStringList &columns)
{
    // Removing the rows also removes their pick lists, so no choice from an earlier sheet lives
    // on.
    m_mappingGrid->setRowCount(0);
    // Each wizard offers its own layout only; any other number leaves the grid empty.
    const ImportMapping mapping = m_importKind == ownLayout() ? AutoMapping(m_importKind, columns) : ImportMapping();
    m_mappingGrid->setRowCount(int(mapping.size()));
    for (int row = 0; row < int(mapping.size()); ++row) {
        auto *key = new QTableWidgetItem(mapping[size_t(row)].first);
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_mappingGrid->setItem(row, 0, key);
        // A pick list of its own: the empty entry, then the sheet's columns. No typing.
        auto *pick = new QComboBox(m_mappingGrid);
        pick->addItem(QString());
        pick->addItems(columns);
        pick->setMaxVisibleItems(20);
        pick->setEditable(false);
        // The empty entry in front shifts the columns by one: the column at index 2 is entry 3,
        // and one that is not found gives -1 + 1 = 0, the empty entry.
        pick->setCurrentIndex(std::max(0, int(columns.indexOf(mapping[size_t(row)].second)) + 1));
        // A sheet column without a name would match the empty text of an unmapped key in the
        // search above; this puts the key back on the empty entry.
        if (mapping[size_t(row)].second.isEmpty())
            pick->setCurrentIndex(0);
        // The pick list with the focus gets the key presses, not the grid, so each one needs the
        // filter for Delete and Backspace to clear it.
        pick->installEventFilter(this);
        m_mappingGrid->setCellWidget(row, 1, pick);
    }
}

// Reads the grid back row by row, so the order is that of the layout's keys, on which the bill
// import relies for its first two. A row without a pick list counts as unmapped.
ImportMapping ExcelImportWizard::mapping() const
{
    ImportMapping m;
    for (int row = 0; row < m_mappingGrid->rowCount(); ++row) {
        const auto *pick = qobject_cast<QComboBox *>(m_mappingGrid->cellWidget(row, 1));
        m.emplace_back(m_mappingGrid->item(row, 0)->text(), pick ? pick->currentText() : QString());
    }
    return m;
}

void ExcelImportWizard::setMapping(int row, const QString &column)
{
    // A column the list does not have gives -1 from findText and so chooses the empty entry: an
    // unknown name clears the mapping.
    if (auto *pick = qobject_cast<QComboBox *>(m_mappingGrid->cellWidget(row, 1)))
        pick->setCurrentIndex(std::max(0, pick->findText(column)));
}

void ExcelImportWizard::clearCurrentMapping()
{
    // Without a current cell the row is -1, no pick list is found there, and nothing changes.
    const int row = m_mappingGrid->currentRow();
    if (auto *pick = qobject_cast<QComboBox *>(m_mappingGrid->cellWidget(row, 1)))
        pick->setCurrentIndex(0);
}

void ExcelImportWizard::goNext()
{
    // isHidden tells whether the panel itself was hidden, whatever the state of the window;
    // isVisible would also be false while the window is not on screen.
    if (!m_workbookStep->isHidden()) {
        const QString path = m_fileEdit->text();
        if (path.isEmpty()) {
            prompts.showInfo(QStringLiteral("请选择您要导入的文件！"));
            m_fileEdit->setFocus();
            return;
        }
        if (!QFileInfo::exists(path)) {
            prompts.showInfo(QStringLiteral("您要导入的文件不存在，请重新选择！"));
            m_fileEdit->setFocus();
            return;
        }
        // The workbook read is the one the file box shows: a path typed over
        // the browsed one is opened and its sheets listed first, so that no
        // bill comes from a file the operator did not choose. One saved
        // again since it was opened (corrected after an import) is opened
        // afresh, its sheet still chosen.
        if ((!SameFile(path, m_workbook) || FileStamp(m_workbook) != m_bookStamp) && !listSheets(path))
            return;
        // Read after the reopening above, which may have left the box without a choice when the
        // new workbook lacks the sheet chosen before.
        const QString sheet = m_sheetBox->currentText();
        if (sheet.isEmpty()) {
            prompts.showInfo(QStringLiteral("请选择您要导入的工作表！"));
            m_sheetBox->setFocus();
            return;
        }
        // Grid and sheet are emptied before the reading, so that a failure leaves nothing of the
        // previous sheet that could be imported.
        loadGrid({});
        m_sheet.reset();
        QString error;
        // The workbook opened when its sheets were listed: read once, and the
        // sheet comes from the same file as the list.
        std::optional<excel::SheetTable> table = m_book ? m_book->readSheet(sheet, &error) : std::nullopt;
        if (!table) {
            prompts.showInfo(error);
            return;
        }
        m_sheet = std::move(table);
        // The grid is built anew each time this step is passed, with the automatic mapping;
        // choices made by hand before going back are not kept.
        loadGrid(m_sheet->columns);
        showOnly(m_mappingStep);
        m_backButton->setEnabled(true);
        m_nextButton->setEnabled(true);
        return;
    }
    if (!m_mappingStep->isHidden()) {
        // Checks the grid as it stands now, including what the operator changed or cleared. The
        // message names no key, and the step stays open for correction.
        if (!FirstUnmappedRequiredKey(mapping()).isEmpty()) {
            prompts.showInfo(QStringLiteral("带*号的为必选字段，请重新选择！"));
            return;
        }
        m_errorList->clear();
        m_successList->clear();
        m_progressBar->setValue(0);
        m_progressBar->show();
        showOnly(m_resultStep);
        // The import starts once this handler has returned.
        QTimer::singleShot(0, this, &ExcelImportWizard::runImport);
    }
}

void ExcelImportWizard::runImport()
{
    // The timer fires after goNext has returned, so the state is checked again here: no second run
    // inside a running one, none without a sheet, and none once the result step has been left.
    if (m_running || !m_sheet || m_resultStep->isHidden())
        return;
    m_running = true;
    m_cancelRequested = false;
    // Timers that would call the server skip their turns until the end.
    m_busy = std::make_unique<BusyGuard>();
    // Must come before the first call of processEvents, which would otherwise deliver clicks on
    // these widgets in the middle of the run. The disabled exit button is also what exitWizard,
    // reject and closeEvent look at.
    for (QWidget *w : std::initializer_list<QWidget *>{m_backButton, m_nextButton, m_exitButton, m_mappingGrid, m_errorList,
                                                       m_successList})
        w->setEnabled(false);
    m_cancelButton->setEnabled(true);
    m_cancelButton->show();
    // A bar with the range 0 to 0 shows endless activity, so a sheet without records gets a
    // maximum of 1.
    m_progressBar->setRange(0, std::max(1, m_sheet->recordCount()));
    m_progressBar->setValue(0);
    // Painted at once inside a bill; between bills the events go through.
    const ImportProgress progress = [this](int done) {
        m_progressBar->setValue(done);
        m_progressBar->repaint();
    };
    // Asked between two server calls only: one pass of the event queue lets
    // a press of 取消 through. Nothing else in the window takes input now,
    // and the busy guard keeps the timers from calling the server.
    const ImportCancelled cancelled = [this] {
        QCoreApplication::processEvents();
        return m_cancelRequested;
    };
    // Taken once, before the first record, so the whole run uses one mapping.
    const ImportMapping keys = mapping();
    const ImportOutcome out = m_body == Body::Bills ? ImportBillRows(*m_sheet, keys, progress, cancelled)
                                                    : ImportCustomerRows(*m_sheet, keys, m_importKind, progress, cancelled);
    // The lists are filled only after the run has ended; until then the progress bar alone shows
    // how far it is.
    for (const QString &s : out.successes)
        AddItem(m_successList, s);
    for (const QString &e : out.errors)
        AddItem(m_errorList, e);
    // The next button is missing here on purpose, as no step follows the results; goBack enables
    // it again.
    for (QWidget *w : std::initializer_list<QWidget *>{m_backButton, m_exitButton, m_mappingGrid, m_errorList, m_successList})
        w->setEnabled(true);
    m_nextButton->setEnabled(false);
    m_cancelButton->hide();
    m_progressBar->hide();
    // Released only after the import has returned and its captions are listed, so the timers stay
    // held back for the whole run.
    m_busy.reset();
    m_running = false;
}

// Only records the wish. The run ends when the import next asks, so the bill or row in work is
// finished first, and the disabled button shows that the press was taken.
void ExcelImportWizard::cancelImport()
{
    if (m_running) {
        m_cancelRequested = true;
        m_cancelButton->setEnabled(false);
    }
}

void ExcelImportWizard::goBack()
{
    // The sheet and the grid are kept on the way back from the results, so the mapping can be
    // changed and the import started again; that run begins at the first record.
    if (!m_resultStep->isHidden()) {
        showOnly(m_mappingStep);
        m_backButton->setEnabled(true);
        m_nextButton->setEnabled(true);
        m_progressBar->hide();
    } else if (!m_mappingStep->isHidden()) {
        // The open workbook stays in place: goNext opens the file again only if the path or the
        // stamp has changed.
        showOnly(m_workbookStep);
        m_nextButton->setEnabled(true);
        m_backButton->setEnabled(false);
        m_progressBar->hide();
    }
}

void ExcelImportWizard::exitWizard()
{
    // Calls done directly and so does not pass through reject; the check on the button covers a
    // call that does not come from a click.
    if (m_exitButton->isEnabled())
        done(QDialog::Rejected);
}

void ExcelImportWizard::reject()
{
    // Esc never gets here (keyPressEvent); a close request does, and is
    // dropped while an import runs.
    if (!m_running && m_exitButton->isEnabled())
        QDialog::reject();
}

void ExcelImportWizard::closeEvent(QCloseEvent *event)
{
    // processEvents can deliver a close request from the system in the middle of a run; ignoring
    // it keeps the window and its sheet alive for the import that is still using them.
    if (m_running || !m_exitButton->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ExcelImportWizard::keyPressEvent(QKeyEvent *event)
{
    // QDialog would answer Esc with reject and close the window. Accepting the event here ends it
    // without effect.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ExcelImportWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_firstSampleLink)
            openFirstSample();
        else if (watched == m_secondSampleLink)
            openSecondSample();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            // The pick list that has the focus need not lie in the current row of the grid. Its
            // row is looked up and made current first, because clearCurrentMapping clears the
            // current row and would otherwise empty another key.
            if (auto *pick = qobject_cast<QComboBox *>(watched)) {
                for (int row = 0; row < m_mappingGrid->rowCount(); ++row)
                    if (m_mappingGrid->cellWidget(row, 1) == pick)
                        m_mappingGrid->setCurrentCell(row, 1);
            }
            // The filter sits only on the two links, the grid and its pick lists, so a combo box
            // seen here is always one of the mapping.
            if (watched == m_mappingGrid || qobject_cast<QComboBox *>(watched))
                clearCurrentMapping();
        }
    }
    // The event is not held back here, so the widget still gets the click or key after the action
    // above.
    return QDialog::eventFilter(watched, event);
}

void ExcelImportWizard::openSample(int index)
{
    // The customer layout has one sample and an unsuitable m_importKind none; an index past the
    // list then opens nothing.
    const QStringList samples = m_importKind == ownLayout() ? LayoutSamples(m_importKind) : QStringList();
    if (index < samples.size())
        open(QDir(Session().AppDir).filePath(QStringLiteral("Template/") + samples.at(index)));
}

void ExcelImportWizard::openFirstSample() { openSample(0); }

void ExcelImportWizard::openSecondSample()
{
    if (m_body == Body::Bills)
        openSample(1);
}

void ExcelImportWizard::exportList(QTreeWidget *list, const QString &file)
{
    // An empty list writes no file and opens none, so a file from an earlier export stays as it
    // was.
    if (list->topLevelItemCount() == 0)
        return;
    QString text;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        text += list->topLevelItem(i)->text(0) + QStringLiteral("\r\r\n");
    // The system's ANSI code page of these files is GBK; without it, UTF-8.
    QStringEncoder encoder("GB18030");
    QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
    const QString path = QDir(Session().AppDir).filePath(file);
    QFile f(path);
    // A previous export is overwritten. Writing fewer bytes than asked, as on a full disk, counts
    // as a failure just like a file that cannot be opened.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        prompts.showInfo(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(path));
        return;
    }
    // Closed before it is opened for viewing, since buffered text may reach the disk only now and
    // the viewer would otherwise show a file cut short.
    f.close();
    open(path);
}

void ExcelImportWizard::exportSuccesses() { exportList(m_successList, QStringLiteral("InDataSuccess.txt")); }

void ExcelImportWizard::exportErrors() { exportList(m_errorList, QStringLiteral("InDataError.txt")); }
