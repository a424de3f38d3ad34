#pragma once

#include "billing/BillLoader.h"
#include "billing/BillSave.h"
#include "billing/EntrySheet.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class BillHeaderPanel;
class CustomerPopup;
class EntryEnterOrder;
class FeeGrid;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace entrylayout {
class Panel;
}

// The totals under the fee grid and the commands of the bottom bar.
struct BillEntryTotals {
    QLineEdit *total = nullptr;      // 总金额
    QLineEdit *inWords = nullptr;    // 大写金额
    QLabel *feeConfigHint = nullptr; // the link to 录入费用配置
};
struct BillEntryCommands {
    QComboBox *printStyle = nullptr;
    QToolButton *refresh = nullptr;
    QCheckBox *printAfterSave = nullptr;   // 保存单据后直接打印预览
    QPushButton *newBill = nullptr, *save = nullptr, *preview = nullptr, *cancel = nullptr;
};

// The two fee-row layouts an administrator switches the account set to.
enum class EntryLayoutMode { Simple, Default };

// The bill entry form: the header, the fee grid, the totals and the bottom
// bar, hosted by 单据录入 (new bills) and 修改单据 (one saved bill). The
// form starts a bill, fills it from a customer or a stored bill, saves it
// and switches the fee-row layout; the parts keep their own fields.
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
    GridCell currentCell() const;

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
    void recalcTotal();
    void focusCell(int col, int row);
    void saveBill();   // 保存新增 / 保存修改
    // 设置简易模式 / 恢复默认模式: administrators only, after a question.
    void switchLayout(EntryLayoutMode mode);
    // 转入开单: a new bill for the customer with this number.
    void startBillFor(const QString &customerCode);
    void focusCustomer();
    // After a change of operator: an unsaved new bill shows the operator
    // its save records, as 开单人 and, where they held the previous
    // operator's defaults or cannot be changed, as 收款人 and with the new
    // operator's 业务部门; the rights are the new operator's.
    void followOperator();

    const EntrySheet &sheet() const { return m_sheet; }
    bool billLoaded() const { return m_loaded; }
    int printStyleRecId() const;

    // The parts and the bars, for the hosts and the tests.
    BillHeaderPanel &header() const { return *m_header; }
    FeeGrid *grid() const { return m_grid; }
    CustomerPopup &customerPopup() const { return *m_popup; }
    const BillEntryTotals &totals() const { return m_totals; }
    const BillEntryCommands &commands() const { return m_commands; }
    QWidget *headerPanel() const;
    QWidget *bottomBar() const;
    // The label in front of a field of any panel; null for none.
    QLabel *labelOf(const QWidget *field) const;

    // Header field width for a header panel width (the rule the fields follow).
    static int fieldWidthFor(int panelWidth);
    // Places the fields of every panel by the header panel's width. Runs
    // whenever the header panel changes size.
    void placeFields();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBars();
    void connectCommands();
    void placeBars();
    void showBill(const Bill &b);
    Bill billFromControls() const;
    void printBill();
    // The frame's own command whose accelerator the key is, while the
    // focus is in the form; null for any other key.
    QPushButton *commandOfAccelerator(const QKeyEvent *key) const;

    EntryMode m_mode = EntryMode::New;
    int m_saleId = 0;
    bool m_saved = false;
    QString m_billNumber;
    QString m_defaultChargeType;
    QString m_defaultRemark;
    QString m_billOperator;     // the operator a new bill was started for
    QString m_billDepartment;   // and that operator's department
    EntrySheet m_sheet;
    StoredBill m_stored;
    std::vector<BillLine> m_keptLines;
    bool m_loaded = true;

    BillHeaderPanel *m_header = nullptr;
    FeeGrid *m_grid = nullptr;
    CustomerPopup *m_popup = nullptr;
    std::unique_ptr<EntryEnterOrder> m_enterOrder;
    entrylayout::Panel *m_totalsPanel = nullptr, *m_bottomBar = nullptr;
    BillEntryTotals m_totals;
    BillEntryCommands m_commands;
    struct BarLabel {
        QLabel *label;
        QWidget *field;
    };
    std::vector<BarLabel> m_barLabels;   // 总金额, 大写金额, 打印样式
};
