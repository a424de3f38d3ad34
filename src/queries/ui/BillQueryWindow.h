#pragma once

#include "core/ui/MdiChildForm.h"
#include "queries/BillQuery.h"

#include <QPointer>
#include <functional>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;
class ServerListView;

namespace rpc {
class DataSet;
}

// 单据查询: the MDI child in which saved bills are found and acted on. It
// lists v_ss_sale page by page with the columns of grid 单据查询主表, the
// bill-state images and colours, the quick and the advanced query, and the
// bill actions on the checked rows or the selected one.
class BillQueryWindow : public MdiChildForm
{
    Q_OBJECT

public:
    explicit BillQueryWindow(QWidget *parent = nullptr);
    ~BillQueryWindow() override;

    static QString Caption() { return QStringLiteral("单据查询"); }

    ServerListView *List = nullptr;
    QComboBox *ComboBox2 = nullptr;      // 查询范围 (QueryScope)
    QComboBox *ComboBox1 = nullptr;      // 字段名 (QueryField)
    QLineEdit *Edit1 = nullptr;          // 条件
    QToolButton *SpeedButton3 = nullptr; // 查询
    QToolButton *SpeedButton4 = nullptr; // 高级查询
    QToolButton *SpdOperator = nullptr;  // 其它操作
    QToolButton *SpeedButton2 = nullptr; // 退出
    QPushButton *BitBtn2 = nullptr;      // 复制单据
    QPushButton *BitBtn3 = nullptr;      // 删除
    QPushButton *BitBtn1 = nullptr;      // 打印
    QMenu *AutoResfreshPop1 = nullptr;
    QPointer<QMenu> PM_Print;

    int SelectedSaleId = 0;

    // The popup items of the window's own actions.
    QAction *N16 = nullptr;   // 审核
    QAction *N17 = nullptr;   // 反审核
    QAction *N18 = nullptr;   // 作废
    QAction *N19 = nullptr;   // 反作废
    QAction *N5 = nullptr;    // 单条短信
    QAction *N13 = nullptr;   // 批量短信
    QAction *N6 = nullptr;    // 修改单据
    QAction *N7 = nullptr;    // 操作日志

    // The columns of grid 单据查询主表 and the fields read with them.
    bool InitBillColumns();
    // Loads the current page for m_where.
    bool LoadBillList();
    // Reads the checked rows (all) or the selected row again and rewrites
    // them in place; a row whose bill is gone stays as it was.
    void RefreshBillRows(bool all);
    // 查询 and Enter in the keyword.
    void QuickQuery();
    // 高级查询.
    void AdvancedQuery();

    // The bill actions.
    void DeleteBills();
    void ChangeBillState(const BillStateOp &action);
    void ModifyBill();
    void CopyBill();
    void ShowPrintStyles();
    void PrintBills(int styleRecId);
    void SingleSms();
    void BatchSms();
    void OperationLog();

    // The hidden sub-item of a row (HiddenBillColumn) and the row's image.
    QString Hidden(const QTreeWidgetItem *row, HiddenBillColumn column) const;
    static int RowImage(const QTreeWidgetItem *row);

    // The windows and boxes the window opens; tests replace them.
    std::function<void(const QString &)> info;                    // ShowInfo
    std::function<bool(const QString &)> confirm;                 // ConfirmBox
    std::function<QString()> runGroupCondition;                   // the dialog's ResultWhere
    std::function<void(const QString &lines)> showFailures;       // the failed-records dialog
    std::function<int(int saleId)> editBill;                      // ModifyBillDialog, its Saved
    std::function<void()> openBillEntryCopy;                      // OpenBillEntryWith(0)
    std::function<bool(int saleId, int style)> printBill;         // one bill through the style
    std::function<bool(const QVector<int> &saleIds, int style)> printCombined;
    std::function<void(int saleId)> sendBillSms;
    std::function<void(int saleId)> openOperationLog;             // ShowOperatorLog(saleId, 1)

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void decorate(QTreeWidgetItem *row, const rpc::DataSet &rows) const;
    void setImage(QTreeWidgetItem *row, int image) const;
    void scopeChanged();
    void fieldChanged();
    void tell(const QString &text);
    bool ask(const QString &question);
    void failures(const QString &lines);
    int hiddenBase() const;

    bool m_shown = false;
};
