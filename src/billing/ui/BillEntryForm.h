#pragma once

#include "billing/BillLoader.h"
#include "billing/BillSave.h"
#include "billing/EntrySheet.h"
#include "platform/rpc/DataSet.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

// The bill entry form: header fields, the fee grid, the totals and the
// bottom bar, hosted by 单据录入 (new bills) and 修改单据 (one saved bill).
// The fee grid mirrors an EntrySheet: the computations and the save work on
// the sheet, and only the operator's own typing reaches the edit handlers.
class BillEntryForm : public QWidget
{
public:
    explicit BillEntryForm(QWidget *parent = nullptr);
    ~BillEntryForm() override;

    // Set by the host before the first startEntry(): a new bill, or the
    // stored bill saleId to modify.
    void setMode(EntryMode mode) { m_mode = mode; }
    void setSaleId(int saleId) { m_saleId = saleId; }
    // The bill being modified, or the new bill once saved (0 before).
    int saleId() const { return m_saleId; }
    // A modification has been saved.
    bool saved() const { return m_saved; }
    // The fee cell the operator is in (column, row).
    GridCell currentCell() const { return {m_currentCol, m_currentRow}; }

    // Hooks the host or the main window fills. Printing: called with the
    // saved bill's id and the chosen print style's RecID by 打印预览 and,
    // when 保存单据后直接打印预览 is ticked, after a new bill is saved.
    std::function<void(int saleId, int printStyleRecId)> printPreview;
    // Queues the bill SMS of a newly saved bill.
    std::function<void(int saleId)> sendBillSms;
    // 录入费用配置 of the main window (the hint link).
    std::function<void()> openFeeConfig;
    // Closes the host (取消, a saved modification).
    std::function<void()> closeHost;
    // The boxes; tests replace them. Defaults: ShowInfo, ConfirmBox and an
    // OK/Cancel box titled "提示".
    std::function<void(const QString &)> info;
    std::function<bool(const QString &)> confirm;
    std::function<bool(const QString &)> okCancel;

    void loadLookups();
    void startEntry();
    void copyBill();
    void queryCustomers(const QString &where);
    void applyCustomer();
    void recalcRow(int col, int row);
    void recalcTotal();
    void focusCell(int col, int row);
    void moveToNextCell();
    void selectCell(int col, int row);
    void clearCurrentRow();   // 清空当前行数据
    void saveBill();          // 保存新增 / 保存修改
    void setSimpleMode();
    void restoreDefaultMode();
    // 转入开单: a new bill for the customer with this number.
    void startBillFor(const QString &customerCode);
    void focusCustomer();

    const EntrySheet &sheet() const { return m_sheet; }
    const rpc::DataSet &customers() const { return m_customers; }
    bool billLoaded() const { return m_loaded; }
    int printStyleRecId() const;

    // Header field width for a header panel width (the rule the fields follow).
    static int fieldWidthFor(int panelWidth) { return (panelWidth - 388) / 4; }
    // The left of 客户户号, where the first field column starts.
    static constexpr int kFirstFieldLeft = 72;
    // Places the fields of every panel by the header panel's width: each
    // field W = fieldWidthFor wide, the columns at 72 and then W + 102 apart,
    // each label ending two pixels before its field. Runs whenever the header
    // panel changes size.
    void placeFields();

    // The controls, public for the window tests: the top panel, the header
    // panel, the totals below the grid and the bottom bar, each with what
    // sits on it.
    QWidget *m_topPanel = nullptr, *m_headerPanel = nullptr, *m_totalsPanel = nullptr, *m_bottomBar = nullptr;

    QLabel *m_titleLabel = nullptr;   // 单据录入 / 修改单据
    QToolButton *m_simpleModeButton = nullptr, *m_defaultModeButton = nullptr;
    QLabel *m_billDateLabel = nullptr, *m_billNumberLabel = nullptr, *m_issuerLabel = nullptr;
    QDateEdit *m_billDateEdit = nullptr;
    QLineEdit *m_billNumberEdit = nullptr, *m_issuerEdit = nullptr;

    QComboBox *m_customerNoBox = nullptr;
    QLineEdit *m_customerNameEdit = nullptr, *m_contactEdit = nullptr, *m_phoneEdit = nullptr, *m_addressEdit = nullptr;
    QComboBox *m_supervisorBox = nullptr, *m_accountantBox = nullptr, *m_payeeBox = nullptr, *m_chargeTypeBox = nullptr,
              *m_departmentBox = nullptr, *m_remarkBox = nullptr;
    // The header fields' labels, captioned by the fee names.
    QLabel *m_customerNoLabel = nullptr, *m_customerNameLabel = nullptr, *m_contactLabel = nullptr,
           *m_phoneLabel = nullptr, *m_addressLabel = nullptr, *m_supervisorLabel = nullptr,
           *m_accountantLabel = nullptr, *m_payeeLabel = nullptr, *m_chargeTypeLabel = nullptr,
           *m_departmentLabel = nullptr, *m_remarkLabel = nullptr;

    QTableWidget *m_feeGrid = nullptr;
    QComboBox *m_remarkCellBox = nullptr;   // over the 备注 cell being edited

    QLabel *m_totalLabel = nullptr, *m_totalInWordsLabel = nullptr;
    QLineEdit *m_totalEdit = nullptr, *m_totalInWordsEdit = nullptr;
    QLabel *m_feeConfigHint = nullptr;   // the link to 录入费用配置

    QLabel *m_printStyleLabel = nullptr;
    QComboBox *m_printStyleBox = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QCheckBox *m_printAfterSaveBox = nullptr;   // 保存单据后直接打印预览
    QPushButton *m_newBillButton = nullptr, *m_saveButton = nullptr, *m_previewButton = nullptr,
                *m_cancelButton = nullptr;

    QTableWidget *m_customerList = nullptr;   // floats below the customer box

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class CellDelegate;
    struct HeaderField {
        QLabel *label;
        QWidget *field;
        QString key;   // the FeeNameTable key of its caption
    };
    std::vector<HeaderField> headerFields() const;
    void placeBars();
    void buildUi();
    void pushSheet();
    void pushGridLayout();
    void onCellEdited(int col, int row, const QString &text);
    void onCurrentCellChanged(int row, int col);
    bool enterPressed(QObject *watched);
    void searchCustomers();
    void toggleCustomerList();
    void placeCustomerList();
    void showCustomerList();
    void fillCustomerList();
    void moveCustomerSelection(int delta);
    void placeRemarkOverlay();
    void fillNameAndContact();
    void showBill(const Bill &b);
    Bill billFromControls() const;
    void setRights();
    void selectFirstShownRow();
    void printBill();

    EntryMode m_mode = EntryMode::New;
    int m_saleId = 0;
    bool m_saved = false;
    QString m_billNumber;
    QString m_defaultChargeType;
    QString m_defaultRemark;
    int m_currentRow = 1;
    int m_currentCol = 1;
    EntrySheet m_sheet;
    rpc::DataSet m_customers;
    StoredBill m_stored;
    std::vector<BillLine> m_keptLines;
    bool m_loaded = true;
    bool m_settingCell = false;
    std::optional<GridCell> m_editing;
    std::optional<GridCell> m_editorCell; // where the grid's one editor is open
};
