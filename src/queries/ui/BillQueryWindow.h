#pragma once

#include "core/ui/SessionPrompts.h"

#include "core/ui/MdiChildForm.h"
#include "queries/BillQuery.h"

#include <QPointer>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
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

    ServerListView *m_list = nullptr;
    QComboBox *m_scopeBox = nullptr;                // 查询范围 (QueryScope)
    QComboBox *m_fieldBox = nullptr;                // 字段名 (QueryField)
    QLineEdit *m_keywordEdit = nullptr;             // 条件
    QToolButton *m_queryButton = nullptr;           // 查询
    QToolButton *m_advancedQueryButton = nullptr;   // 高级查询
    QToolButton *m_moreActionsButton = nullptr;     // 其它操作
    QToolButton *m_exitButton = nullptr;            // 退出
    QPushButton *m_copyBillButton = nullptr;        // 复制单据
    QPushButton *m_deleteButton = nullptr;          // 删除
    QPushButton *m_printButton = nullptr;           // 打印
    QMenu *m_actionsMenu = nullptr;
    QPointer<QMenu> m_printStylesMenu;

    int m_selectedSaleId = 0;

    // The popup items of the window's own actions.
    QAction *m_auditAction = nullptr;          // 审核
    QAction *m_unauditAction = nullptr;        // 反审核
    QAction *m_voidAction = nullptr;           // 作废
    QAction *m_unvoidAction = nullptr;         // 反作废
    QAction *m_singleSmsAction = nullptr;      // 单条短信
    QAction *m_batchSmsAction = nullptr;       // 批量短信
    QAction *m_modifyBillAction = nullptr;     // 修改单据
    QAction *m_operationLogAction = nullptr;   // 操作日志

    // The columns of grid 单据查询主表 and the fields read with them.
    bool readBillColumns();
    // Loads the current page for m_where.
    bool loadBills();
    // Reads the checked rows (all) or the selected row again and rewrites
    // them in place; a row whose bill is gone stays as it was.
    void refreshBillRows(bool all);
    // 查询 and Enter in the keyword.
    void runQuickQuery();
    // 高级查询.
    void runAdvancedQuery();

    // The bill actions.
    void deleteBills();
    void changeBillState(const BillStateOp &action);
    void modifyBill();
    void copyBill();
    void showPrintStyles();
    void printBills(int styleRecId);
    void sendSingleSms();
    void sendBatchSms();
    void showOperationLog();

    // A hidden key of a row of the list (HiddenBillColumn) and the row's image.
    QString hiddenValue(int row, HiddenBillColumn column) const;
    int rowImage(int row) const;

    // The windows and boxes the window opens; tests replace them.
    SessionPrompts prompts;   // the information box and the Yes/No question
    std::function<QString()> runAdvancedQueryDialog;          // the dialog's m_resultWhere
    std::function<void(const QString &lines)> showFailures;   // the failed-records dialog
    std::function<int(int saleId)> editBill;                  // ModifyBillDialog, its Saved
    std::function<void()> openBillEntryCopy;                  // OpenBillEntryWith(CopyBill)
    std::function<bool(int saleId, int style)> printBill;     // one bill through the style
    std::function<bool(const QVector<int> &saleIds, int style)> printCombined;
    std::function<void(int saleId)> sendBillSms;
    std::function<void(int saleId)> openOperationLog;         // ShowOperationLog(saleId, Bill)
    // The SMS windows of one bill and of a batch of bills (ids in list
    // order), installed for every bill query by the SMS side; unset, the
    // items say the function is missing.
    static inline std::function<void(QWidget *owner, int saleId)> openBillSms;
    static inline std::function<void(QWidget *owner, std::vector<qint64> saleIds)> openBatchSms;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The reads the window makes when it first opens.
    void loadOnFirstShow();
    // The sale id of the row an action on one bill works on; 0 when none is selected.
    int actingSaleId() const;
    void queryNewScope();
    void followFieldChoice();
    void tell(const QString &text);
    bool ask(const QString &question);
    void reportFailures(const QString &lines);

};
