/*
 * Lists the print styles in a grid beside a column of command buttons and hands the real work to
 * PrintStyles, the style editor and the designer. reload() fills m_rows and the grid together, row
 * r of one matching row r of the other, so the current grid row is enough to find the style a
 * command works on. The file dialogs, the editor run and the designer are called through
 * replaceable functions that the constructor sets. After a saved edit or a deletion the list is
 * read again and the selection carried over by RecID.
 */
#include "PrintStylesDialog.h"

#include "StylePrinter.h"
#include "PrintStyleDialog.h"


#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

PrintStylesDialog::PrintStylesDialog(localdb::LocalDb &printDb, const QString &appDir, QWidget *parent)
    : QDialog(parent), m_styles(printDb, appDir)
{
    openFile = [this] { return QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.fr3 *.FR3")); };
    saveFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QString(), suggested, QStringLiteral("*.fr3 *.FR3"));
    };
    // The run has to block: openEditor() keeps the editor on its stack and reads saved() as soon
    // as this returns.
    runEditor = [](PrintStyleDialog &editor) { editor.exec(); };
    designStyle = [](int recId) { StylePrinter().designStyle(recId); };

    setWindowTitle(QStringLiteral("打印配置"));
    setFixedSize(499, 468);

    m_styleGrid = new QTableWidget(0, 4, this);
    m_styleGrid->setHorizontalHeaderLabels({QStringLiteral("样式名称"), QStringLiteral("自定义抬头"),
                                            QStringLiteral("打印文件"), QStringLiteral("默认样式")});
    const int widths[] = {110, 70, 90, 60};
    for (int c = 0; c < 4; ++c)
        m_styleGrid->setColumnWidth(c, widths[c]);
    m_styleGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_styleGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_styleGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_styleGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_styleGrid->setAlternatingRowColors(true);
    m_styleGrid->setStyleSheet(
        QStringLiteral("QTableWidget { alternate-background-color: #FFFFE1; }"
                       "QTableWidget::item:selected { background: aqua; color: palette(window-text); }"));
    m_styleGrid->verticalHeader()->hide();

    auto *buttons = new QVBoxLayout;
    // The captions are plain UTF-8 bytes, hence fromUtf8 below. Buttons appear in table order, so
    // a new command needs just one more entry.
    const struct {
        const char *caption;
        void (PrintStylesDialog::*handler)();
    } commands[] = {
        {"修改样式", &PrintStylesDialog::designTemplate}, {"新增样式", &PrintStylesDialog::addStyle},
        {"修改抬头", &PrintStylesDialog::changeTitle},    {"导入收据", &PrintStylesDialog::importReceipt},
        {"导出样式", &PrintStylesDialog::exportStyle},    {"恢复默认样式", &PrintStylesDialog::restoreDefaultStyle},
        {"删除样式", &PrintStylesDialog::deleteStyle},
    };
    for (const auto &c : commands) {
        auto *b = new QPushButton(QString::fromUtf8(c.caption), this);
        // Otherwise Enter in the dialog could press a command button, deletion included.
        b->setAutoDefault(false);
        // Copied by value because the click comes long after the loop variable c is gone.
        const auto handler = c.handler;
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto *quit = new QPushButton(QStringLiteral("退出(&C)"), this);
    quit->setAutoDefault(false);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(quit);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_styleGrid, 1);
    layout->addLayout(buttons);

    reload();
}

void PrintStylesDialog::reload()
{
    // Taken before m_rows is replaced, since currentRecId() looks the grid row up in the old list.
    const int keep = currentRecId();
    m_rows = m_styles.list();
    m_styleGrid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const PrintConfig &s = m_rows[size_t(r)];
        const QString texts[] = {s.stylename, s.MydefineName, s.PrintFile,
                                 s.defaultstyle ? QStringLiteral("是") : QStringLiteral("否")};
        for (int c = 0; c < 4; ++c)
            m_styleGrid->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
    // After a deletion the kept id is not found and the selection stays where the grid left it:
    // with ids 5, 6, 7 and 6 deleted, row 1 stays current and now shows 7, provided the order is
    // unchanged.
    if (keep)
        selectRecId(keep);
    if (m_styleGrid->currentRow() < 0 && !m_rows.empty())
        m_styleGrid->setCurrentCell(0, 0);
}

// The pointer leads into m_rows, so it must not be used after the next reload(). It is nullptr
// when no row is current.
const PrintConfig *PrintStylesDialog::current() const
{
    const int row = m_styleGrid ? m_styleGrid->currentRow() : -1;
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return &m_rows[size_t(row)];
}

int PrintStylesDialog::currentRecId() const
{
    const PrintConfig *s = current();
    // 0 stands for no current style; reload() then has nothing to reselect.
    return s ? s->RecID : 0;
}

void PrintStylesDialog::selectRecId(int recId)
{
    for (int r = 0; r < int(m_rows.size()); ++r)
        if (m_rows[size_t(r)].RecID == recId)
            m_styleGrid->setCurrentCell(r, 0);
}

void PrintStylesDialog::designTemplate()
{
    const PrintConfig *s = current();
    if (!s)
        return;
    if (s->PrintFile.isEmpty()) {
        prompts.showInfo(QStringLiteral("请选择您要编辑的报表！"));
        return;
    }
    const QString file = m_styles.templatePath(*s);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        prompts.showInfo(QStringLiteral("报表文件不存在或丢失！"));
        return;
    }
    designStyle(s->RecID);
}

void PrintStylesDialog::openEditor(bool titleOnly, const QString &imported)
{
    PrintStyleDialog editor(m_styles, this);
    editor.prompts = prompts;
    if (titleOnly)
        editor.setMode(PrintStyleDialog::Mode::ChangeTitle, currentRecId());
    editor.setImportedTemplate(imported);
    editor.prepare();
    // Comes after prepare(), which fills the fields and could overwrite the proposal. Just the
    // last suffix is dropped: "a.b.fr3" proposes "a.b".
    if (!imported.isEmpty())
        editor.setStyleName(QFileInfo(imported).completeBaseName());
    runEditor(editor);
    if (editor.saved()) {
        // The list is read first because a new style can be selected only once it is in m_rows.
        reload();
        selectRecId(editor.recId());
    }
}

void PrintStylesDialog::addStyle() { openEditor(false); }

void PrintStylesDialog::changeTitle()
{
    if (current())
        openEditor(true);
}

void PrintStylesDialog::importReceipt()
{
    const QString file = openFile();
    if (file.isEmpty())
        return;
    openEditor(false, file);
}

void PrintStylesDialog::exportStyle()
{
    const PrintConfig *s = current();
    if (!s)
        return;
    const QString target = saveFile(s->stylename + QStringLiteral(".fr3"));
    if (target.isEmpty())
        return;
    const StyleOutcome outcome = m_styles.exportTo(s->RecID, target);
    if (!outcome.message.isEmpty())
        prompts.showInfo(outcome.message);
}

void PrintStylesDialog::restoreDefaultStyle()
{
    const PrintConfig *s = current();
    // The row is checked before the question, so an empty list asks nothing.
    if (!s || !prompts.ask(QStringLiteral("是否确定恢复默认样式？")))
        return;
    const StyleOutcome outcome = m_styles.restoreDefault(s->RecID);
    if (!outcome.message.isEmpty())
        prompts.showInfo(outcome.message);
}

void PrintStylesDialog::deleteStyle()
{
    const PrintConfig *s = current();
    if (!s || !prompts.ask(QStringLiteral("是否确定删除？")))
        return;
    // s points into m_rows, so its RecID is read before reload() replaces the list.
    m_styles.remove(s->RecID);
    reload();
}
