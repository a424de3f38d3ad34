#pragma once

#include "BaseDataEditor.h"
#include "basedata/CompanyRecord.h"
#include "basedata/CustomerRequests.h"
#include "platform/rpc/DataSet.h"

#include <QComboBox>
#include <QList>
#include <QPair>
#include <array>
#include <optional>

class CategoryPickerPopup;
class NullableDateEdit;
class QLabel;
class QLineEdit;
class TypePickerWatcher;

// The category box of the customer editor: its drop-down button shows or
// hides the category tree under it instead of a list of its own.
class CategoryBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CategoryBox(QWidget *parent = nullptr);
    void showPopup() override;
    void hidePopup() override;

signals:
    void dropDownClicked();
};

// 客户资料: one customer of the customer list. The customer is read from
// the server (not from the list row); after a save the list row is
// written from the server's row again.
class CustomerDialog : public BaseDataEditor
{
    Q_OBJECT

public:
    explicit CustomerDialog(QWidget *parent = nullptr);
    ~CustomerDialog() override;

    QLineEdit *m_codeEdit = nullptr;       // 客户户号
    QLineEdit *m_nameEdit = nullptr;       // 户名
    QLineEdit *m_namecodeEdit = nullptr;   // 助记码
    CategoryBox *m_typeBox = nullptr;      // 类别
    QLineEdit *m_linkmanEdit = nullptr;    // 联系人
    QLineEdit *m_idcardEdit = nullptr;     // 身份证号
    QLineEdit *m_phoneEdit = nullptr;      // 联系电话
    QLineEdit *m_adrEdit = nullptr;        // 地址
    std::array<QLineEdit *, 6> m_curQtyEdits{};   // 水费计数n
    std::array<QLineEdit *, 6> m_lostQtyEdits{};  // 水费损耗n
    std::array<QLineEdit *, 6> m_priceEdits{};    // 水费单价n
    QLineEdit *m_customQty1Edit = nullptr;
    QLineEdit *m_customPrice1Edit = nullptr;
    QLineEdit *m_customQty2Edit = nullptr;
    QLineEdit *m_customPrice2Edit = nullptr;
    QComboBox *m_chargeTypeBox = nullptr;  // 交费方式
    QLineEdit *m_cycleDaysEdit = nullptr;  // 天数/日期
    NullableDateEdit *m_nextDateEdit = nullptr;  // 下次交费
    QLineEdit *m_remarkEdit = nullptr;     // 备注
    CategoryPickerPopup *m_typePicker = nullptr;

    // Set by the opener for 新增: the category of the selected tree node.
    int m_presetTypeId = 0;
    QString m_presetTypeName;

    int m_companyId = 0;
    int m_currentTypeId = 0;   // 0: no category
    CompanyRecord m_loaded;    // as last read or saved
    bool m_recordRead = true;  // false when the shown customer could not be read

    // The label of a default caption as configured (the default itself when
    // the configuration names it not).
    QString captionOf(const QString &defaultCaption) const;
    QLabel *labelOf(const QString &defaultCaption) const;

    CompanyRecord shownRecord() const;
    bool save(Mode mode) override;
    void showRecord(Show what) override;
    bool hasChanges() const override;

    // The category tree under the box.
    void toggleTypePicker();
    void showTypePicker();
    void hideTypePicker();
    // A double-click in the tree: its node becomes the category.
    void pickCompanyType();
    // Leaving 户名 or 联系人: the other one takes the text when it is empty.
    void fillNameAndLinkman();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readCaptions();
    void showCaptions();
    void fillForm(const CompanyRecord &r);
    void placeTypePicker();
    QWidget *fieldOf(CustomerField field) const;
    // The number boxes in the form's order, each with its default caption.
    QList<QPair<QLineEdit *, QString>> numberFields() const;
    QList<QLineEdit *> numberEdits() const;
    // Refuses, naming the field, the first number box that holds no number
    // or a negative one.
    bool numbersReadable();
    // Reads the customer back from the server: the customer's row; nothing
    // when it is not there or cannot be read (why then holds the server's
    // answer).
    std::optional<rpc::DataSet> readCustomer(int companyId, QString *why = nullptr);

    QList<QPair<QString, QString>> m_captions;   // (colcaption, defaultcaption)
    QList<QPair<QString, QLabel *>> m_labels;     // default caption -> its label
    bool m_treeLoaded = false;
    TypePickerWatcher *m_watcher = nullptr;
};
