/*
 * Runs a three-step import dialog: pick a workbook and sheet, map sheet columns to the layout's
 * keys, then import and list the results. The current step is whichever panel is not hidden:
 * Panel1 with Panel4, then Panel2, then Panel3. SpeedButton1Click sets m_workbook, BitBtn2Click
 * reads m_sheet from it and fills the grid, and RunImport passes m_sheet and Mapping() to the
 * import functions. While m_running is set or BitBtn4 is disabled, the window refuses to close.
 * ImportKind must be set before the first show, because FormShow builds the layout box from it.
 */
#include "ImportWizard.h"

#include "core/SessionState.h"
#include "core/ui/MessageBoxes.h"
#include "import/BillImport.h"
#include "import/CustomerImport.h"

#include <QCloseEvent>
#include <QComboBox>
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

QFrame *Panel(QWidget *parent, int x, int y, int w, int h)
{
    auto *p = new QFrame(parent);
    p->setGeometry(x, y, w, h);
    return p;
}

QLabel *Caption(QWidget *parent, const QString &text, int x, int y, int w = 240)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    return l;
}

QTreeWidget *ResultList(QWidget *parent, const QString &column, int x, int y, int w, int columnWidth)
{
    auto *list = new QTreeWidget(parent);
    list->setGeometry(x, y, w, 230);
    list->setHeaderLabels({column});
    list->setColumnWidth(0, columnWidth);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setToolTip(QStringLiteral("单击右键导出"));
    // With this policy the list emits customContextMenuRequested on a right click, which the
    // constructor connects to PopupMenu1.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

// Constructing the item with the list as parent appends it and gives the list ownership, so the
// pointer need not be kept.
void AddItem(QTreeWidget *list, const QString &caption) { new QTreeWidgetItem(list, QStringList{caption}); }

} // namespace

// Creates the widgets of all steps once, as children of the dialog, at fixed coordinates that rely
// on the fixed window size. Step changes only hide and show panels, so what was entered in one
// step is still there on return.
TForm_AA_InToData_Excel::TForm_AA_InToData_Excel(Body body, QWidget *owner) : QDialog(owner), m_body(body)
{
    const bool bills = body == Body::Bills;
    setWindowTitle(bills ? QStringLiteral("导入收据") : QStringLiteral("数据导入"));
    // A title bar without system menu or buttons: only 退出 closes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(9);
    setFont(f);
    setFixedSize(526, 365);

    const int side = bills ? 16 : 8;
    Panel4 = Panel(this, side, side, 200, 276);
    Image1 = new QLabel(Panel4);
    Image1->setGeometry(0, 4, 200, 268);

    Panel1 = Panel(this, 214, 12, 273, 268);
    Label2 = Caption(Panel1, QStringLiteral("1、请选择导入类别："), 16, 20);
    ComboBox3 = new QComboBox(Panel1);
    ComboBox3->setGeometry(16, 42, 240, 22);
    ComboBox3->setMaxVisibleItems(20);
    Label1 = Caption(Panel1, QStringLiteral("2、请选择文件："), 16, 84, 100);
    Label5 = Caption(Panel1, bills ? QStringLiteral("导入模板1") : QStringLiteral("导入模板"), 130, 84, 60);
    Label5->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    Label7 = Caption(Panel1, QStringLiteral("导入模板2"), 196, 84, 60);
    Label7->setStyleSheet(QStringLiteral("color: olive; font-weight: bold;"));
    Label7->setVisible(bills);
    // A QLabel has no clicked signal; the dialog's eventFilter turns a mouse release on these two
    // into Label5Click or Label7Click.
    for (QLabel *link : {Label5, Label7}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(QStringLiteral("查看导入模板"));
        link->installEventFilter(this);
    }
    Edit1 = new QLineEdit(Panel1);
    Edit1->setGeometry(16, 106, 216, 22);
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setGeometry(234, 106, 22, 22);
    SpeedButton1->setText(QStringLiteral("…"));
    SpeedButton1->setAutoRaise(true);
    Label6 = Caption(Panel1, QStringLiteral("3、请选择工作表："), 16, 148);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setGeometry(16, 170, 240, 22);
    ComboBox1->setMaxVisibleItems(20);

    Panel2 = Panel(this, 16, 16, 487, 268);
    Label3 = Caption(Panel2, QStringLiteral("请选择系统和文件字段进行匹配："), 4, 4, 220);
    Label4 = Caption(Panel2, QStringLiteral("(带*号的为必选字段)"), 228, 4, 200);
    Label4->setStyleSheet(QStringLiteral("color: grey;"));
    ValueListEditor1 = new QTableWidget(0, 2, Panel2);
    ValueListEditor1->setGeometry(4, 28, 474, 225);
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("系统字段"), QStringLiteral("文件字段")});
    ValueListEditor1->setColumnWidth(0, 120);
    ValueListEditor1->setColumnWidth(1, 350);
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->verticalHeader()->setDefaultSectionSize(20);
    ValueListEditor1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets eventFilter see Backspace and Delete while the grid itself has the focus; the pick
    // lists get the same filter in loadGrid.
    ValueListEditor1->installEventFilter(this);

    Panel3 = Panel(this, 16, 16, 498, 268);
    Label9 = Caption(Panel3, QStringLiteral("以下成功导入的单据："), 4, 4);
    ListView3 = ResultList(Panel3, QStringLiteral("成功信息"), 4, 26, 247, 215);
    Label10 = Caption(Panel3, QStringLiteral("以下由于错误未成功导入的单据："), 258, 4);
    ListView2 = ResultList(Panel3, QStringLiteral("错误信息"), 258, 26, 202, 175);
    Panel3->hide();

    PopupMenu1 = new QMenu(this);
    QAction *n1 = PopupMenu1->addAction(QStringLiteral("导出成功信息(Txt)"));
    n1->setObjectName(QStringLiteral("N1"));
    QAction *n2 = PopupMenu1->addAction(QStringLiteral("导出错误信息(Txt)"));
    n2->setObjectName(QStringLiteral("N2"));
    connect(n1, &QAction::triggered, this, &TForm_AA_InToData_Excel::N1Click);
    connect(n2, &QAction::triggered, this, &TForm_AA_InToData_Excel::N2Click);
    // The requested position is relative to the list's viewport, so it is mapped from there to the
    // screen. Either list offers both export actions.
    for (QTreeWidget *list : {ListView2, ListView3})
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint &at) { PopupMenu1->popup(list->viewport()->mapToGlobal(at)); });

    BitBtn1 = new QPushButton(QStringLiteral("上一步"), this);
    BitBtn1->setGeometry(247, 286, 80, 25);
    BitBtn2 = new QPushButton(QStringLiteral("下一步"), this);
    BitBtn2->setGeometry(331, 286, 80, 25);
    BitBtn4 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn4->setGeometry(415, 286, 80, 25);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the file box
    // would then press one of them.
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn4})
        b->setAutoDefault(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(8, 286, 148, 23);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm_AA_InToData_Excel::SpeedButton1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_AA_InToData_Excel::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_AA_InToData_Excel::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm_AA_InToData_Excel::BitBtn4Click);
    // The activated signal comes from a choice by the user only, so filling the box in FormShow
    // does not run ComboBox3Change.
    connect(ComboBox3, &QComboBox::activated, this, &TForm_AA_InToData_Excel::ComboBox3Change);
}

TForm_AA_InToData_Excel::~TForm_AA_InToData_Excel() = default;

int TForm_AA_InToData_Excel::ownLayout() const
{
    // The leading :: is needed because the member ImportKind hides the global name inside the
    // class.
    return m_body == Body::Bills ? ::ImportKind::Bills : ::ImportKind::Customers;
}

void TForm_AA_InToData_Excel::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

bool TForm_AA_InToData_Excel::open(const QString &path)
{
    if (openFile)
        return openFile(path);
    // fromLocalFile keeps a drive letter such as C: from being parsed as a URL scheme.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TForm_AA_InToData_Excel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can receive several show events. Only the first may run FormShow, or showing the
    // window again would throw the operator back to step 1.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_AA_InToData_Excel::FormShow()
{
    ComboBox3->clear();
    // A number other than this body's own layout gives no entry. The box then stays empty,
    // findData returns -1 and nothing is selected.
    const QString entry = ImportKind == ownLayout() ? LayoutEntry(ImportKind) : QString();
    if (!entry.isEmpty())
        ComboBox3->addItem(entry, ImportKind);
    ComboBox3->setCurrentIndex(ComboBox3->findData(ImportKind));
    // Puts the later steps where Panel4 sits. The constructor placed them at (16, 16); for
    // customers Panel4 is at (8, 8), so they move there.
    for (QFrame *p : {Panel2, Panel3}) {
        p->move(Panel4->pos());
        p->hide();
    }
    Panel4->show();
    Panel1->show();
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(true);
    ProgressBar1->hide();
}

void TForm_AA_InToData_Excel::ComboBox3Change()
{
    // With no entry selected the data is an invalid QVariant, and ImportKind keeps its value.
    const QVariant kind = ComboBox3->currentData();
    if (kind.isValid())
        ImportKind = kind.toInt();
}

void TForm_AA_InToData_Excel::SpeedButton1Click()
{
    // A chooser set from outside replaces the file dialog. An empty path means cancelled and
    // leaves the earlier workbook and sheet list as they were.
    const QString path = chooseFile ? chooseFile()
                                    : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                   QStringLiteral("2003Excel文件(*.xls)"));
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        tell(QStringLiteral("您要导入的文件不存在，请重新选择！"));
        Edit1->setFocus();
        return;
    }
    Edit1->setText(QDir::toNativeSeparators(path));
    // The sheet is read from the workbook tried last, whatever the file box says.
    m_workbook = path;
    const std::optional<QStringList> sheets = excel::WorkbookReader::sheetNames(path);
    if (!sheets) {
        tell(QStringLiteral("您要导入的文件错误，请重新选择！"));
        Edit1->setFocus();
        return;
    }
    ComboBox1->clear();
    ComboBox1->addItems(*sheets);
    // addItems on an empty box selects the first sheet. Clearing that selection makes the operator
    // choose, since BitBtn2Click rejects an empty sheet name.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setFocus();
}

void TForm_AA_InToData_Excel::loadGrid(const QStringList &columns)
{
    // Drops the old rows together with their pick lists, so no earlier choice survives into the
    // new sheet.
    ValueListEditor1->setRowCount(0);
    // Each wizard offers its own layout only; any other number leaves the grid empty.
    const ImportMapping mapping = ImportKind == ownLayout() ? AutoMapping(ImportKind, columns) : ImportMapping();
    ValueListEditor1->setRowCount(int(mapping.size()));
    for (int row = 0; row < int(mapping.size()); ++row) {
        auto *key = new QTableWidgetItem(mapping[size_t(row)].first);
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ValueListEditor1->setItem(row, 0, key);
        // A pick list of its own: the empty entry, then the sheet's columns. No typing.
        auto *pick = new QComboBox(ValueListEditor1);
        pick->addItem(QString());
        pick->addItems(columns);
        pick->setMaxVisibleItems(20);
        pick->setEditable(false);
        // Entry 0 is the empty one, so sheet columns are shifted by one. With columns A, B, C and
        // a key mapped to B, indexOf gives 1 and entry 2 is selected; a column not found gives -1
        // and so entry 0.
        pick->setCurrentIndex(std::max(0, int(columns.indexOf(mapping[size_t(row)].second)) + 1));
        // An unmapped key has an empty name, which indexOf would match to a sheet column with a
        // blank heading. This puts such a key back on the empty entry.
        if (mapping[size_t(row)].second.isEmpty())
            pick->setCurrentIndex(0);
        pick->installEventFilter(this);
        ValueListEditor1->setCellWidget(row, 1, pick);
    }
}

// Reads the pairs of key and column from the grid in row order. An empty column name means the key
// is unmapped. Each row must have its key item, which loadGrid sets.
ImportMapping TForm_AA_InToData_Excel::Mapping() const
{
    ImportMapping m;
    for (int row = 0; row < ValueListEditor1->rowCount(); ++row) {
        const auto *pick = qobject_cast<QComboBox *>(ValueListEditor1->cellWidget(row, 1));
        m.emplace_back(ValueListEditor1->item(row, 0)->text(), pick ? pick->currentText() : QString());
    }
    return m;
}

void TForm_AA_InToData_Excel::SetMapping(int row, const QString &column)
{
    // A column the list does not contain gives -1 from findText and ends up as the empty entry, so
    // an unknown name clears the mapping. A row outside the grid has no cell widget and is
    // ignored.
    if (auto *pick = qobject_cast<QComboBox *>(ValueListEditor1->cellWidget(row, 1)))
        pick->setCurrentIndex(std::max(0, pick->findText(column)));
}

void TForm_AA_InToData_Excel::ClearCurrentMapping()
{
    // Without a current cell the row is -1, cellWidget returns null and nothing changes.
    const int row = ValueListEditor1->currentRow();
    if (auto *pick = qobject_cast<QComboBox *>(ValueListEditor1->cellWidget(row, 1)))
        pick->setCurrentIndex(0);
}

void TForm_AA_InToData_Excel::BitBtn2Click()
{
    // isHidden tells the panel's own state, independent of whether the dialog is on screen, so it
    // serves as the step marker.
    if (!Panel1->isHidden()) {
        const QString path = Edit1->text();
        if (path.isEmpty()) {
            tell(QStringLiteral("请选择您要导入的文件！"));
            Edit1->setFocus();
            return;
        }
        if (!QFileInfo::exists(path)) {
            tell(QStringLiteral("您要导入的文件不存在，请重新选择！"));
            Edit1->setFocus();
            return;
        }
        const QString sheet = ComboBox1->currentText();
        if (sheet.isEmpty()) {
            tell(QStringLiteral("请选择您要导入的工作表！"));
            ComboBox1->setFocus();
            return;
        }
        // The old grid and sheet go before the read. If it fails, step 1 stays open with the error
        // told and no data of the previous sheet is left for RunImport.
        loadGrid({});
        m_sheet.reset();
        QString error;
        std::optional<excel::SheetTable> table = excel::WorkbookReader::readSheet(m_workbook, sheet, &error);
        if (!table) {
            tell(error);
            return;
        }
        m_sheet = std::move(table);
        loadGrid(m_sheet->columns);
        Panel2->show();
        BitBtn1->setEnabled(true);
        BitBtn2->setEnabled(true);
        Panel1->hide();
        Panel3->hide();
        Panel4->hide();
        // Without this return the check below would find Panel2 just shown and go on to step 2
        // within the same click.
        return;
    }
    if (!Panel2->isHidden()) {
        if (!FirstUnmappedRequiredKey(Mapping()).isEmpty()) {
            tell(QStringLiteral("带*号的为必选字段，请重新选择！"));
            return;
        }
        // Coming back from step 3 and pressing 下一步 again repeats the import from the sheet in
        // memory, so results of the earlier run are removed first.
        ListView2->clear();
        ListView3->clear();
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        Panel3->show();
        Panel1->hide();
        Panel2->hide();
        Panel4->hide();
        // The import starts once this handler has returned.
        QTimer::singleShot(0, this, &TForm_AA_InToData_Excel::RunImport);
    }
}

void TForm_AA_InToData_Excel::RunImport()
{
    // The call arrives through the event queue, so the operator may have pressed 上一步 in between;
    // Panel3 is then hidden and the import does not start.
    if (m_running || !m_sheet || Panel3->isHidden())
        return;
    m_running = true;
    // Disabling BitBtn4 also blocks closing, since reject and closeEvent test it.
    for (QWidget *w : std::initializer_list<QWidget *>{BitBtn1, BitBtn2, BitBtn4, ValueListEditor1, ListView2, ListView3})
        w->setEnabled(false);
    // A range of 0 to 0 would make QProgressBar show its endless busy animation, so a sheet
    // without records gets 0 to 1.
    ProgressBar1->setRange(0, std::max(1, m_sheet->recordCount()));
    ProgressBar1->setValue(0);
    // Painted at once: no events are processed while the import runs.
    const ImportProgress progress = [this](int done) {
        ProgressBar1->setValue(done);
        ProgressBar1->repaint();
    };
    const ImportMapping mapping = Mapping();
    const ImportOutcome out = m_body == Body::Bills ? ImportBillRows(*m_sheet, mapping, progress)
                                                    : ImportCustomerRows(*m_sheet, mapping, ImportKind, progress);
    // The lists are filled after the import function has returned; during the run only the
    // progress bar changes.
    for (const QString &s : out.successes)
        AddItem(ListView3, s);
    for (const QString &e : out.errors)
        AddItem(ListView2, e);
    for (QWidget *w : std::initializer_list<QWidget *>{BitBtn1, BitBtn4, ValueListEditor1, ListView2, ListView3})
        w->setEnabled(true);
    // Step 3 has no next step. BitBtn1Click enables the button again when the operator goes back.
    BitBtn2->setEnabled(false);
    ProgressBar1->hide();
    m_running = false;
}

void TForm_AA_InToData_Excel::BitBtn1Click()
{
    // The else-if keeps one click to one step: after Panel2 is shown here, a separate check would
    // go straight on to step 1. The grid is not rebuilt on the way back from step 3, so the
    // mapping is kept.
    if (!Panel3->isHidden()) {
        Panel2->show();
        BitBtn1->setEnabled(true);
        BitBtn2->setEnabled(true);
        ProgressBar1->hide();
        Panel1->hide();
        Panel3->hide();
        Panel4->hide();
    } else if (!Panel2->isHidden()) {
        Panel1->show();
        Panel4->show();
        BitBtn2->setEnabled(true);
        Panel2->hide();
        Panel3->hide();
        BitBtn1->setEnabled(false);
        ProgressBar1->hide();
    }
}

void TForm_AA_InToData_Excel::BitBtn4Click()
{
    // The slot can also be called without a click, so the enabled state is checked here too.
    // Calling done directly skips the reject override and ends exec() with Rejected.
    if (BitBtn4->isEnabled())
        done(QDialog::Rejected);
}

void TForm_AA_InToData_Excel::reject()
{
    // Esc never gets here (keyPressEvent); a close request does, and is
    // dropped while an import runs.
    if (!m_running && BitBtn4->isEnabled())
        QDialog::reject();
}

void TForm_AA_InToData_Excel::closeEvent(QCloseEvent *event)
{
    if (m_running || !BitBtn4->isEnabled()) {
        event->ignore();
        return;
    }
    // QDialog's handler calls reject(), which applies the same two conditions again before the
    // window goes.
    QDialog::closeEvent(event);
}

void TForm_AA_InToData_Excel::keyPressEvent(QKeyEvent *event)
{
    // QDialog would answer Esc with reject(). Accepting the event here also keeps it from
    // travelling on to a parent.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm_AA_InToData_Excel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Label5)
            Label5Click();
        else if (watched == Label7)
            Label7Click();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            // A key press inside a pick list does not make its row the current one. The row is
            // looked up by its widget and made current first, because ClearCurrentMapping works on
            // the current row.
            if (auto *pick = qobject_cast<QComboBox *>(watched)) {
                for (int row = 0; row < ValueListEditor1->rowCount(); ++row)
                    if (ValueListEditor1->cellWidget(row, 1) == pick)
                        ValueListEditor1->setCurrentCell(row, 1);
            }
            if (watched == ValueListEditor1 || qobject_cast<QComboBox *>(watched))
                ClearCurrentMapping();
        }
    }
    // The filter acts on the event without swallowing it, so the label, grid or pick list still
    // handles it as usual.
    return QDialog::eventFilter(watched, event);
}

void TForm_AA_InToData_Excel::openSample(int index)
{
    // With a layout number that is not this body's own the list is empty, and any index beyond the
    // samples opens nothing.
    const QStringList samples = ImportKind == ownLayout() ? LayoutSamples(ImportKind) : QStringList();
    if (index < samples.size())
        open(QDir(Session().AppDir).filePath(QStringLiteral("Template/") + samples.at(index)));
}

void TForm_AA_InToData_Excel::Label5Click() { openSample(0); }

void TForm_AA_InToData_Excel::Label7Click()
{
    // The link is hidden for customers; the check covers a direct call of the slot.
    if (m_body == Body::Bills)
        openSample(1);
}

void TForm_AA_InToData_Excel::exportList(QTreeWidget *list, const QString &file)
{
    // An empty list writes no file, so an export from an earlier run stays on disk untouched.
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
    // Truncate replaces the previous export. If opening fails the write is not tried, and a short
    // write counts as failure too; either way the path is told and nothing is opened.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        tell(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(path));
        return;
    }
    // Closing flushes the buffered bytes before another program opens the file.
    f.close();
    open(path);
}

void TForm_AA_InToData_Excel::N1Click() { exportList(ListView3, QStringLiteral("InDataSuccess.txt")); }

void TForm_AA_InToData_Excel::N2Click() { exportList(ListView2, QStringLiteral("InDataError.txt")); }
