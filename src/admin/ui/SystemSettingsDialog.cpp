#include "SystemSettingsDialog.h"

#include "DataSetGrid.h"
#include "admin/SystemSettings.h"
#include "core/SessionState.h"
#include "core/ui/MessageBoxes.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kValue = QStringLiteral("cfgvalues");

QVector<GridColumn> settingsColumns()
{
    return {
        {QStringLiteral("name"), QStringLiteral("功能名称"), 245, true},
        {kValue, QStringLiteral("值"), 200, false, false, false, true},
        {QStringLiteral("remark"), QStringLiteral("说明"), 330, true},
    };
}

QVector<GridColumn> numberingColumns()
{
    return {
        {QStringLiteral("billtype"), QStringLiteral("单据类型"), 100, true},
        {QStringLiteral("billmark"), QStringLiteral("单据代号"), 64},
        {QStringLiteral("codetype"), QStringLiteral("编号方式"), 90, false, false, false, false, CodeTypes()},
        {QStringLiteral("separator"), QStringLiteral("分隔符"), 64, false, false, false, false, {QString(), "-", "."}},
        {QStringLiteral("startno"), QStringLiteral("起始编号"), 100, false, false, false, false, StartNumbers()},
        {QStringLiteral("notype"), QString(), 30, true, true, true},
        {QStringLiteral("departmentlimit"), QStringLiteral("编号按部门生成"), 90, false, true},
        {QStringLiteral("dateseparator"), QStringLiteral("日期包含分隔符"), 90, false, true},
        {QStringLiteral("example"), QStringLiteral("例子"), 200, true},
    };
}

} // namespace

SystemSettingsDialog::SystemSettingsDialog(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Form_XT_Config"));
    setWindowTitle(QStringLiteral("系统设置"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setFixedSize(829, 475);

    PageControl1 = new QTabWidget(this);
    TabSheet1 = new QWidget;
    TabSheet3 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("功能设置"));
    PageControl1->addTab(TabSheet3, QStringLiteral("编号配置"));
    DBGridEh2 = new DataSetGrid(ClientDataSet2, settingsColumns(), TabSheet1);
    DBGridEh6 = new DataSetGrid(ClientDataSet6, numberingColumns(), TabSheet3);
    for (auto [sheet, grid] : {std::pair{TabSheet1, DBGridEh2}, std::pair{TabSheet3, DBGridEh6}}) {
        auto *l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(grid);
    }
    DBGridEh2->gridModel()->beforePost = [](rpc::ClientDataSet &d) { ApplySettingsValueRules(d); };
    DBGridEh6->gridModel()->beforePost = [this](rpc::ClientDataSet &d) { ApplyNumberingRules(d, currentDay()); };
    DBGridEh2->gridDelegate()->editButtonClicked = [this](const QModelIndex &at) { DBGridEh2EditButtonClick(at); };
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, &SystemSettingsDialog::DBGridEh2DblClick);
    connect(DBGridEh6, &QAbstractItemView::doubleClicked, this, &SystemSettingsDialog::DBGridEh6DblClick);

    auto *panel = new QWidget(this);
    panel->setFixedHeight(45);
    BitBtn4 = new QPushButton(QStringLiteral("保存(&S)"), panel);
    BitBtn4->setGeometry(613, 8, 100, 30);
    BitBtn1 = new QPushButton(QStringLiteral("退出(&C)"), panel);
    BitBtn1->setGeometry(721, 8, 100, 30);
    BitBtn4->setAutoDefault(false);
    BitBtn1->setAutoDefault(false);
    connect(BitBtn4, &QPushButton::clicked, this, &SystemSettingsDialog::BitBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(panel);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SystemSettingsDialog::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

QDate SystemSettingsDialog::currentDay() const { return today ? today() : QDate::currentDate(); }

void SystemSettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void SystemSettingsDialog::FormShow()
{
    // A table that cannot be read leaves its grid empty, without a word.
    try {
        LoadPackData(ClientDataSet2, SettingsRowsRequest());
        DBGridEh2->gridModel()->reload();
        LoadPackData(ClientDataSet6, NumberingRowsRequest());
    } catch (const std::exception &) {
    }
    DBGridEh2->gridModel()->reload();
    DBGridEh6->gridModel()->reload();
}

void SystemSettingsDialog::DBGridEh2DblClick(const QModelIndex &index)
{
    if (!index.isValid() || DBGridEh2->gridModel()->column(index.column()).field != kValue)
        return;
    ClientDataSet2.setRecNo(index.row());
    if (ClientDataSet2.text(QStringLiteral("remark")) != YesNoRemark())
        return;
    DBGridEh2->gridModel()->setFieldAndPost(index.row(), kValue, ToggledYesNo(ClientDataSet2.text(kValue)));
}

void SystemSettingsDialog::DBGridEh6DblClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QString field = DBGridEh6->gridModel()->column(index.column()).field;
    if (field != QLatin1String("dateseparator") && field != QLatin1String("departmentlimit"))
        return;
    ClientDataSet6.setRecNo(index.row());
    DBGridEh6->gridModel()->setFieldAndPost(index.row(), field, !ClientDataSet6.field(field).toBool());
}

void SystemSettingsDialog::DBGridEh2EditButtonClick(const QModelIndex &index)
{
    if (!index.isValid() || DBGridEh2->gridModel()->column(index.column()).field != kValue)
        return;
    ClientDataSet2.setRecNo(index.row());
    if (ClientDataSet2.text(QStringLiteral("remark")) == FolderRemark()) {
        const std::optional<QString> path = chooseFolder ? chooseFolder() : [this]() -> std::optional<QString> {
            const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("请选择存放图片的目录"));
            return chosen.isNull() ? std::nullopt : std::optional<QString>(chosen);
        }();
        if (!path)
            return;
        if (path->isEmpty()) {
            tell(QStringLiteral("路径不能为空，请重新选择！"));
            return;
        }
        if (path->size() > 100) {
            tell(QStringLiteral("路径太长，请重新选择！"));
            return;
        }
        DBGridEh2->gridModel()->setFieldAndPost(index.row(), kValue, *path + QLatin1Char('\\'));
        return;
    }
    const std::optional<QString> answer = askValue ? askValue() : [this]() -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("输入值"), QStringLiteral("值："), QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    }();
    if (!answer)
        return;
    const QString value = answer->trimmed();
    if (value.isEmpty())
        return;
    DBGridEh2->gridModel()->setFieldAndPost(index.row(), kValue, value);
}

void SystemSettingsDialog::BitBtn4Click()
{
    DBGridEh2->gridModel()->postPending();
    DBGridEh6->gridModel()->postPending();
    const SettingsSaveOutcome out = SaveSystemSettings(ClientDataSet2, ClientDataSet6, Session().OperatorId);
    switch (out.kind) {
    case SettingsSaveOutcome::NothingToSave:
        accept();
        break;
    case SettingsSaveOutcome::Saved:
        SettingsSaved = 1;
        accept();
        break;
    case SettingsSaveOutcome::Refused:
    case SettingsSaveOutcome::Failed:
        tell(out.message);
        break;
    }
}
