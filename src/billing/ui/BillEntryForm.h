#pragma once

#include "billing/BillLoader.h"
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

// The bill entry frame: header fields, the fee grid, the totals and the
// bottom bar, hosted by 单据录入 (new bills) and 修改单据 (one saved bill).
// The fee grid mirrors an EntrySheet: the computations and the save work on
// the sheet, and only the operator's own typing reaches the edit handlers.
class BillEntryForm : public QWidget
{
public:
    explicit BillEntryForm(QWidget *parent = nullptr);
    ~BillEntryForm() override;

    // Set by the host before the first InitEntry.
    int EditMode = 0;          // 0 new bill, 1 modify SaleId
    int SaleId = 0;
    int Saved = 0;
    QString BillNumber;
    QString DefaultChargeType;
    QString DefaultRemark;
    int EditRow = 1;
    int EditCol = 1;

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

    void LoadLookups();
    void InitEntry();
    void CopyBill();
    void QueryCustomers(const QString &where);
    void ApplyCustomer();
    void RecalcRow(int col, int row);
    void RecalcTotal();
    void FocusCell(int col, int row);
    void MoveToNextCell();
    void SelectCell(int col, int row);
    void ClearCurrentRow();        // 清空当前行数据
    void Save();                   // 保存新增 / 保存修改
    void SetSimpleMode();
    void RestoreDefaultMode();
    // 转入开单: a new bill for the customer with this number.
    void StartBillFor(const QString &customerCode);
    void FocusCustomer();

    const EntrySheet &sheet() const { return m_sheet; }
    const rpc::DataSet &customers() const { return m_customers; }
    bool billLoaded() const { return m_loaded; }
    int printStyleRecId() const;

    // Header field width for a header panel width (the rule the fields follow).
    static int FieldWidthFor(int panelWidth) { return (panelWidth - 388) / 4; }
    // The left of 客户户号, where the first field column starts.
    static constexpr int kFirstFieldLeft = 72;
    // Places the fields of every panel by the header panel's width: each
    // field W = FieldWidthFor wide, the columns at 72 and then W + 102 apart,
    // each label ending two pixels before its field. Runs whenever the header
    // panel changes size.
    void FrameResize();

    // The controls, on the top panel (Panel2), the header panel (Panel6), the
    // totals below the grid (Panel10) and the bottom bar (Panel8).
    QWidget *Panel2 = nullptr, *Panel6 = nullptr, *Panel10 = nullptr, *Panel8 = nullptr;
    QLabel *Label25 = nullptr, *Label23 = nullptr, *Label31 = nullptr, *Label5 = nullptr, *Label6 = nullptr;
    QToolButton *SpeedButton2 = nullptr, *SpeedButton3 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QLineEdit *Edit1 = nullptr, *EditOP = nullptr;
    QComboBox *BoxAdr = nullptr;
    QLineEdit *Edit15 = nullptr, *Edit7 = nullptr, *Edit16 = nullptr, *Edit2 = nullptr;
    QComboBox *BoxZG = nullptr, *BoxKJ = nullptr, *BoxSKR = nullptr, *BoxSKFS = nullptr, *BoxDepartment = nullptr,
              *BoxRemark1 = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QComboBox *BoxRemark2 = nullptr;
    QLineEdit *Edit3 = nullptr, *Edit5 = nullptr;
    QLabel *LB_Hint1 = nullptr;
    QLabel *Label8 = nullptr;
    QComboBox *BoxPrintStyle = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *BitBtn4 = nullptr, *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
    QTableWidget *AdrDB = nullptr;
    QLabel *Label9 = nullptr, *Label19 = nullptr, *Label18 = nullptr, *Label20 = nullptr, *Label1 = nullptr,
           *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label13 = nullptr, *Label24 = nullptr,
           *Label16 = nullptr, *Label30 = nullptr;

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

    EntrySheet m_sheet;
    rpc::DataSet m_customers;
    StoredBill m_stored;
    std::vector<BillLine> m_keptLines;
    bool m_loaded = true;
    bool m_settingCell = false;
    std::optional<GridCell> m_editing;
    std::optional<GridCell> m_editorCell; // where the grid's one editor is open
};
