#pragma once

#include "core/ui/SessionPrompts.h"

#include "basedata/CustomerFilters.h"
#include "core/ui/MdiChildForm.h"

#include <QList>
#include <functional>
#include <optional>
#include <vector>

class CustomerDialog;
class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ServerListView;

// 客户目录: the MDI child in which the customers are found (seven search
// modes and the category tree), paged through, added, modified, deleted,
// moved to another category, sent reminder SMS and exported.
class CustomerListWindow : public MdiChildForm
{
    Q_OBJECT

public:
    explicit CustomerListWindow(QWidget *parent = nullptr);
    ~CustomerListWindow() override;

    static QString Caption() { return QStringLiteral("客户目录"); }

    ServerListView *m_list = nullptr;
    QComboBox *m_fieldBox = nullptr;     // 字段名 (CustomerSearchMode)
    QLineEdit *m_keywordEdit = nullptr;  // 条件
    QPushButton *m_queryButton = nullptr;   // 查询
    QPushButton *m_addButton = nullptr;     // 新增
    QPushButton *m_editButton = nullptr;    // 修改
    QPushButton *m_deleteButton = nullptr;  // 删除
    QPushButton *m_closeButton = nullptr;   // 退出
    QTreeWidget *m_categoryTree = nullptr;  // 类别
    QAction *m_moveCategoryAction = nullptr;  // 更新客户类别
    QAction *m_batchSmsAction = nullptr;      // 批量发送短信
    QAction *m_unpaidAction = nullptr;        // 未交费客户查询

    // What the window opens elsewhere; tests and the main window replace
    // them. runEditor shows the editor modally; pickCategory asks for a
    // category (its id, -1 for 全部; none when cancelled); askUnpaid gives
    // the unpaid condition (empty when cancelled); sendBatchSms gets the
    // customers' companyid in list order.
    std::function<void(CustomerDialog &)> runEditor;
    std::function<std::optional<int>()> pickCategory;
    std::function<QString()> askUnpaid;
    std::function<void(const std::vector<qint64> &companyIds)> sendBatchSms;
    SessionPrompts prompts;
    std::function<void(const QString &lines)> showFailures;

    // The node selected in the category tree, none for no node.
    std::optional<CompanyTypeNode> selectedCategory() const;

    bool loadCustomers();
    void search();
    void selectCategory(QTreeWidgetItem *node);
    void followFieldChoice();
    void addCustomer();
    void editCustomer();
    void deleteCustomers();
    void moveToCategory();
    void sendReminderSms();
    void queryUnpaid();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The reads the window makes when it first opens.
    void loadOnFirstShow();
    void openEditor(CustomerDialog &editor);
    void tell(const QString &text);
    bool ask(const QString &question);
    bool allowed(const QString &right, const QString &action);
    void reportFailures(const QString &lines);
    // A new selection: page 1, one page per request.
    void runQuery(const QString &where);

};
