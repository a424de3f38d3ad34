#pragma once

#include "billing/Bill.h"

#include <QObject>
#include <QString>
#include <vector>

class CustomerBox;
class FeeNameTable;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;
struct EntryLookups;
namespace entrylayout {
struct FieldColumns;
class Panel;
}

// The fields of the header, as the other parts and the tests reach them.
struct BillHeaderFields {
    QLabel *title = nullptr;   // 单据录入 / 修改单据
    QToolButton *simpleMode = nullptr, *defaultMode = nullptr;
    QDateEdit *billDate = nullptr;
    QLineEdit *billNumber = nullptr, *issuer = nullptr;
    CustomerBox *customerNo = nullptr;
    QLineEdit *customerName = nullptr, *contact = nullptr, *phone = nullptr, *address = nullptr;
    QComboBox *supervisor = nullptr, *accountant = nullptr, *payee = nullptr, *chargeType = nullptr,
              *department = nullptr, *remark = nullptr;
};

// The top panel (title, the two mode buttons, date, number and issuer of
// the bill) and the header panel (customer and bookkeeping fields) of bill
// entry: their fields, labels and geometry, and the bill's header texts.
class BillHeaderPanel : public QObject
{
public:
    explicit BillHeaderPanel(QWidget *form);

    QWidget *topPanel() const;
    entrylayout::Panel *fieldPanel() const { return m_fieldPanel; }
    const BillHeaderFields &fields() const { return m_f; }
    // The label in front of a field; null for a field without one.
    QLabel *labelOf(const QWidget *field) const;

    // Each keyed label gets its fee caption + "：", one pixel before its field.
    void relabel(const FeeNameTable &fees);
    // The lists of 主管 … 备注; 收款方式 and 备注 take their defaults.
    void setLists(const EntryLookups &lookups);
    // The rights of the operator: 收款人, 业务部门 and 单据编号.
    void applyRights();
    void show(const Bill &bill);
    // The header texts as shown (no totals).
    Bill bill() const;
    // The fields of the top and the header panel in their columns.
    void placeFields(const entrylayout::FieldColumns &columns);
    // The title at the left, the mode buttons stacked beside it.
    void placeTitle();
    // 修改单据: the title, no mode buttons.
    void showModifyLook();

private:
    struct Labelled {
        QLabel *label;
        QWidget *field;
        QString key;   // the fee-name key of its caption; "" for a fixed label
    };
    void fillNameAndContact();

    entrylayout::Panel *m_topPanel = nullptr;
    entrylayout::Panel *m_fieldPanel = nullptr;
    BillHeaderFields m_f;
    std::vector<Labelled> m_top;      // 开单日期, 单据编号, 开单人
    std::vector<Labelled> m_header;   // in their order on the panel, four to a row
};
