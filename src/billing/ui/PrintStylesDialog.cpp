#include "PrintStylesDialog.h"

#include "StylePrinter.h"
#include "PrintStyleDialog.h"

#include "core/ui/MessageBoxes.h"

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
    info = [](const QString &text) { ShowInfo(text); };
    confirm = [](const QString &q) { return ConfirmBox(q); };
    openFile = [this] { return QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.fr3 *.FR3")); };
    saveFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QString(), suggested, QStringLiteral("*.fr3 *.FR3"));
    };
    runEditor = [](PrintStyleDialog &editor) { editor.exec(); };
    designStyle = [](int recId) { StylePrinter().PrintWithStyle(true, 0, QString(), recId, 1); };

    setWindowTitle(QStringLiteral("打印配置"));
    setFixedSize(499, 468);

    DBGridEh6 = new QTableWidget(0, 4, this);
    DBGridEh6->setHorizontalHeaderLabels(
        {QStringLiteral("样式名称"), QStringLiteral("自定义抬头"), QStringLiteral("打印文件"), QStringLiteral("默认样式")});
    const int widths[] = {110, 70, 90, 60};
    for (int c = 0; c < 4; ++c)
        DBGridEh6->setColumnWidth(c, widths[c]);
    DBGridEh6->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGridEh6->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh6->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh6->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh6->setAlternatingRowColors(true);
    DBGridEh6->setStyleSheet(QStringLiteral("QTableWidget { alternate-background-color: #FFFFE1; }"
                                            "QTableWidget::item:selected { background: aqua; color: palette(window-text); }"));
    DBGridEh6->verticalHeader()->hide();

    auto *buttons = new QVBoxLayout;
    const struct {
        const char *caption;
        void (PrintStylesDialog::*handler)();
    } commands[] = {
        {"修改样式", &PrintStylesDialog::BitBtn1Click},    {"新增样式", &PrintStylesDialog::BitBtn2Click},
        {"修改抬头", &PrintStylesDialog::BitBtn8Click},    {"导入收据", &PrintStylesDialog::BitBtn10Click},
        {"导出样式", &PrintStylesDialog::BitBtn4Click},    {"恢复默认样式", &PrintStylesDialog::BitBtn9Click},
        {"删除样式", &PrintStylesDialog::BitBtn7Click},
    };
    for (const auto &c : commands) {
        auto *b = new QPushButton(QString::fromUtf8(c.caption), this);
        b->setAutoDefault(false);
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
    layout->addWidget(DBGridEh6, 1);
    layout->addLayout(buttons);

    Reload();
}

void PrintStylesDialog::Reload()
{
    const int keep = currentRecId();
    m_rows = m_styles.list();
    DBGridEh6->setRowCount(int(m_rows.size()));
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const PrintConfig &s = m_rows[size_t(r)];
        const QString texts[] = {s.stylename, s.MydefineName, s.PrintFile,
                                 s.defaultstyle ? QStringLiteral("是") : QStringLiteral("否")};
        for (int c = 0; c < 4; ++c)
            DBGridEh6->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
    if (keep)
        selectRecId(keep);
    if (DBGridEh6->currentRow() < 0 && !m_rows.empty())
        DBGridEh6->setCurrentCell(0, 0);
}

const PrintConfig *PrintStylesDialog::current() const
{
    const int row = DBGridEh6 ? DBGridEh6->currentRow() : -1;
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return &m_rows[size_t(row)];
}

int PrintStylesDialog::currentRecId() const
{
    const PrintConfig *s = current();
    return s ? s->RecID : 0;
}

void PrintStylesDialog::selectRecId(int recId)
{
    for (int r = 0; r < int(m_rows.size()); ++r)
        if (m_rows[size_t(r)].RecID == recId)
            DBGridEh6->setCurrentCell(r, 0);
}

void PrintStylesDialog::BitBtn1Click()
{
    const PrintConfig *s = current();
    if (!s)
        return;
    if (s->PrintFile.isEmpty()) {
        info(QStringLiteral("请选择您要编辑的报表！"));
        return;
    }
    const QString file = m_styles.templatePath(*s);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        info(QStringLiteral("报表文件不存在或丢失！"));
        return;
    }
    designStyle(s->RecID);
}

void PrintStylesDialog::openEditor(int mode, int importKind, const QString &imported, const QString &name)
{
    PrintStyleDialog editor(m_styles, this);
    editor.info = info;
    editor.StyleEditMode = mode;
    editor.StyleImportKind = importKind;
    editor.ImportedTemplate = imported;
    editor.RecId = mode == 1 ? currentRecId() : 0;
    editor.Prepare();
    if (!name.isEmpty()) {
        editor.Edit1->setText(name);
        editor.Edit1->end(false);
    }
    runEditor(editor);
    if (editor.Saved) {
        Reload();
        selectRecId(editor.RecId);
    }
}

void PrintStylesDialog::BitBtn2Click() { openEditor(0, -1, QString(), QString()); }

void PrintStylesDialog::BitBtn8Click()
{
    if (current())
        openEditor(1, -1, QString(), QString());
}

void PrintStylesDialog::BitBtn10Click()
{
    const QString file = openFile();
    if (file.isEmpty())
        return;
    openEditor(0, 0, file, QFileInfo(file).completeBaseName());
}

void PrintStylesDialog::BitBtn4Click()
{
    const PrintConfig *s = current();
    if (!s)
        return;
    const QString target = saveFile(s->stylename + QStringLiteral(".fr3"));
    if (target.isEmpty())
        return;
    const StyleOutcome outcome = m_styles.exportTo(s->RecID, target);
    if (!outcome.message.isEmpty())
        info(outcome.message);
}

void PrintStylesDialog::BitBtn9Click()
{
    const PrintConfig *s = current();
    if (!s || !confirm(QStringLiteral("是否确定恢复默认样式？")))
        return;
    const StyleOutcome outcome = m_styles.restoreDefault(s->RecID);
    if (!outcome.message.isEmpty())
        info(outcome.message);
}

void PrintStylesDialog::BitBtn7Click()
{
    const PrintConfig *s = current();
    if (!s || !confirm(QStringLiteral("是否确定删除？")))
        return;
    m_styles.remove(s->RecID);
    Reload();
}
