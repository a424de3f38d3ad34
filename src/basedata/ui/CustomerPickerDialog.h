#pragma once

#include "core/CategoryTree.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ServerListView;

// One customer ticked in 选择客户, as an SMS receiver needs it.
struct PickedCustomer {
    QString phone;
    QString linkman;
};

// 选择客户: a paged list of customers with the category tree and a keyword
// search, in which the operator ticks customers and confirms. Run it with
// exec(); afterwards confirmed() says whether 确定 was pressed on a list
// with rows, and pickedCustomers() gives the ticked ones in list order.
class CustomerPickerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CustomerPickerDialog(QWidget *parent = nullptr);
    ~CustomerPickerDialog() override;

    ServerListView *m_list = nullptr;
    QLineEdit *m_keywordEdit = nullptr;     // 关键词
    QPushButton *m_queryButton = nullptr;   // 查询
    QPushButton *m_okButton = nullptr;      // 确定
    QPushButton *m_closeButton = nullptr;   // 退出
    QTreeWidget *m_categoryTree = nullptr;  // 标志
    QAction *m_unpaidAction = nullptr;      // 未交费客户查询

    // The unpaid condition (empty when cancelled); tests replace it.
    std::function<QString()> askUnpaid;

    bool confirmed() const { return m_confirmed; }
    std::vector<PickedCustomer> pickedCustomers() const;

    bool loadCustomers();
    void search();
    void selectCategory(QTreeWidgetItem *node);
    void queryUnpaid();
    // 确定: confirmed when the list has rows; closes.
    void confirm();

private:
    // The reads the window makes when it first opens.
    void loadOnFirstShow();
    std::optional<CompanyTypeNode> selectedCategory() const;

    bool m_confirmed = false;
};

// The keys of a picker row.
enum PickerKey : int { PickerCompanyId = 0, PickerTablecode = 1 };
