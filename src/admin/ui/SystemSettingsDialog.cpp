/*
 * Edits two tables in two grids, each a DataSetGrid over a ClientDataSet owned by the dialog. Cell
 * edits and double-clicks post into these data sets, where rules hung on the grid models can
 * adjust the row first; saveSettings then hands both sets to SaveSystemSettings together. The
 * remark of a settings row decides how its value is edited: toggled, picked as a folder or typed
 * in. The outcome of the save decides whether the dialog closes and whether settingsSaved()
 * reports a change.
 */
#include "SystemSettingsDialog.h"

#include "DataSetGrid.h"
#include "admin/SystemSettings.h"
#include "core/SessionState.h"
#include "core/ui/FirstShow.h"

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

// The field name by which the column list and both settings handlers recognise the value column.
const QString kValue = QStringLiteral("cfgvalues");

QVector<GridColumn> settingsColumns()
{
    // Name and remark are read-only, which leaves the value as the one column to edit. The
    // handlers rely on the remark to tell the kind of value.
    return {
        {QStringLiteral("name"), QStringLiteral("功能名称"), 245, true},
        {kValue, QStringLiteral("值"), 200, false, false, false, true},
        {QStringLiteral("remark"), QStringLiteral("说明"), 330, true},
    };
}

QVector<GridColumn> numberingColumns()
{
    // Designated initialisers must follow the order in which GridColumn declares its members. The
    // pick list of the separator starts with an empty string, so numbering without a separator can
    // be chosen like the others.
    return {
        {.field = QStringLiteral("billtype"), .caption = QStringLiteral("单据类型"), .width = 100, .readOnly = true,
         .maxLength = 20},
        {.field = QStringLiteral("billmark"), .caption = QStringLiteral("单据代号"), .width = 64, .maxLength = 8},
        {.field = QStringLiteral("codetype"), .caption = QStringLiteral("编号方式"), .width = 90, .pickList = CodeTypes(),
         .maxLength = 6},
        {.field = QStringLiteral("separator"), .caption = QStringLiteral("分隔符"), .width = 64,
         .pickList = {QString(), "-", "."}, .maxLength = 1},
        {.field = QStringLiteral("startno"), .caption = QStringLiteral("起始编号"), .width = 100,
         .pickList = StartNumbers(), .maxLength = 8},
        {QStringLiteral("notype"), QString(), 30, true, true, true},
        {QStringLiteral("departmentlimit"), QStringLiteral("编号按部门生成"), 90, false, true},
        {QStringLiteral("dateseparator"), QStringLiteral("日期包含分隔符"), 90, false, true},
        {.field = QStringLiteral("example"), .caption = QStringLiteral("例子"), .width = 200, .readOnly = true,
         .maxLength = 50},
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

    m_pages = new QTabWidget(this);
    m_settingsPage = new QWidget;
    m_numberingPage = new QWidget;
    m_pages->addTab(m_settingsPage, QStringLiteral("功能设置"));
    m_pages->addTab(m_numberingPage, QStringLiteral("编号配置"));
    // The grids are built over data sets that are still empty; loadSettings fills the sets and
    // then has the models reload.
    m_settingsGrid = new DataSetGrid(m_settingsRows, settingsColumns(), m_settingsPage);
    m_numberingGrid = new DataSetGrid(m_numberingRows, numberingColumns(), m_numberingPage);
    for (auto [sheet, grid] : {std::pair{m_settingsPage, m_settingsGrid}, std::pair{m_numberingPage, m_numberingGrid}}) {
        auto *l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(grid);
    }
    m_settingsGrid->gridModel()->beforePost = [](rpc::ClientDataSet &d) { ApplySettingsValueRules(d); };
    // currentDay is asked at each post, not once at opening, so a dialog left open past midnight
    // works with the new date. The double-click handlers post through the same models.
    m_numberingGrid->gridModel()->beforePost = [this](rpc::ClientDataSet &d) { ApplyNumberingRules(d, currentDay()); };
    m_settingsGrid->gridDelegate()->editButtonClicked = [this](const QModelIndex &at) { editSettingValue(at); };
    connect(m_settingsGrid, &QAbstractItemView::doubleClicked, this, &SystemSettingsDialog::toggleSettingValue);
    connect(m_numberingGrid, &QAbstractItemView::doubleClicked, this, &SystemSettingsDialog::toggleNumberingCheck);

    auto *panel = new QWidget(this);
    panel->setFixedHeight(45);
    m_saveButton = new QPushButton(QStringLiteral("保存(&S)"), panel);
    // The buttons sit 8 pixels apart and 8 from the right edge: 613 + 100 + 8 = 721, and 721 + 100
    // + 8 = 829, the dialog's width. A new width means new positions here.
    m_saveButton->setGeometry(613, 8, 100, 30);
    m_exitButton = new QPushButton(QStringLiteral("退出(&C)"), panel);
    m_exitButton->setGeometry(721, 8, 100, 30);
    m_saveButton->setAutoDefault(false);
    m_exitButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, &SystemSettingsDialog::saveSettings);
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages, 1);
    layout->addWidget(panel);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RunOnFirstShow(this, [this] { loadSettings(); });
}

// An unset std::function tests as false, and calling it would throw, so it is tested before the
// call.
QDate SystemSettingsDialog::currentDay() const { return today ? today() : QDate::currentDate(); }

// The numbering rows are requested only after the settings rows were read, so a failed first
// request leaves the second unsent. The models are reloaded on either path, because they do not
// follow a change of the data set by themselves.
void SystemSettingsDialog::loadSettings()
{
    // A table that cannot be read leaves its grid empty, without a word.
    if (LoadPackData(m_settingsRows, SettingsRowsRequest())) {
        m_settingsGrid->gridModel()->reload();
        (void)LoadPackData(m_numberingRows, NumberingRowsRequest());
    }
    m_settingsGrid->gridModel()->reload();
    m_numberingGrid->gridModel()->reload();
}

// Acts only on the value column of a row whose remark marks it as yes/no. setRecNo has to come
// before text(), which reads the current record; the grid row serves directly as the record
// number.
void SystemSettingsDialog::toggleSettingValue(const QModelIndex &index)
{
    if (!index.isValid() || m_settingsGrid->gridModel()->column(index.column()).field != kValue)
        return;
    m_settingsRows.setRecNo(index.row());
    if (m_settingsRows.text(QStringLiteral("remark")) != YesNoRemark())
        return;
    m_settingsGrid->gridModel()->setFieldAndPost(index.row(), kValue, ToggledYesNo(m_settingsRows.text(kValue)));
}

// Only the two named fields react to a double-click. The stored value is read from the record just
// made current and its opposite posted, so false becomes true at once, without opening an editor.
void SystemSettingsDialog::toggleNumberingCheck(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QString field = m_numberingGrid->gridModel()->column(index.column()).field;
    if (field != QLatin1String("dateseparator") && field != QLatin1String("departmentlimit"))
        return;
    m_numberingRows.setRecNo(index.row());
    m_numberingGrid->gridModel()->setFieldAndPost(index.row(), field, !m_numberingRows.field(field).toBool());
}

// Asks for a new value in one of two ways, chosen by the row's remark: a folder dialog or an input
// box. Either can be replaced by a function set from outside, and a missing answer means cancelled
// and leaves the row alone.
void SystemSettingsDialog::editSettingValue(const QModelIndex &index)
{
    if (!index.isValid() || m_settingsGrid->gridModel()->column(index.column()).field != kValue)
        return;
    m_settingsRows.setRecNo(index.row());
    if (m_settingsRows.text(QStringLiteral("remark")) == FolderRemark()) {
        const std::optional<QString> path = chooseFolder ? chooseFolder() : [this]() -> std::optional<QString> {
            const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("请选择存放图片的目录"));
            // getExistingDirectory gives a null string on cancel. Turned into nullopt, that ends
            // quietly, while an empty path, which a chooseFolder function can return, gets a
            // message.
            return chosen.isNull() ? std::nullopt : std::optional<QString>(chosen);
        }();
        if (!path)
            return;
        if (path->isEmpty()) {
            prompts.showInfo(QStringLiteral("路径不能为空，请重新选择！"));
            return;
        }
        // Counts the path before the closing backslash is added: 100 characters pass and are
        // posted as 101.
        if (path->size() > 100) {
            prompts.showInfo(QStringLiteral("路径太长，请重新选择！"));
            return;
        }
        m_settingsGrid->gridModel()->setFieldAndPost(index.row(), kValue, *path + QLatin1Char('\\'));
        return;
    }
    // The box opens blank, not with the present value. ok tells a cancel from an empty text that
    // was confirmed.
    const std::optional<QString> answer = askValue ? askValue() : [this]() -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("输入值"), QStringLiteral("值："), QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    }();
    if (!answer)
        return;
    // " 12 " is posted as "12". Blanks alone count as no answer, so this way cannot empty a value.
    const QString value = answer->trimmed();
    if (value.isEmpty())
        return;
    m_settingsGrid->gridModel()->setFieldAndPost(index.row(), kValue, value);
}

void SystemSettingsDialog::saveSettings()
{
    // Alt+S leaves a cell being typed in open: its text counts as typed.
    m_settingsGrid->finishEditing();
    // Both grids have to finish before the save reads the data sets; text in an open editor has
    // not reached its set yet.
    m_numberingGrid->finishEditing();
    const SettingsSaveOutcome out = SaveSystemSettings(m_settingsRows, m_numberingRows, Session().OperatorId);
    switch (out.kind) {
    // Closes like a save but leaves m_settingsSaved false, so the opener need not reload anything.
    case SettingsSaveOutcome::Kind::NothingToSave:
        accept();
        break;
    case SettingsSaveOutcome::Kind::Saved:
        m_settingsSaved = true;
        accept();
        break;
    // The dialog stays open, and both data sets remain for a correction and another attempt.
    case SettingsSaveOutcome::Kind::Refused:
    case SettingsSaveOutcome::Kind::Failed:
        prompts.showInfo(out.message);
        break;
    }
}
