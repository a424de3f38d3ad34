#pragma once

#include "BaseDataEditor.h"
#include "basedata/BaseInfo.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// The entry editor of the system dictionary: name, mnemonic code and the
// default flag of one entry of the list its opener shows.
class DictionaryEntryDialog : public BaseDataEditor
{
    Q_OBJECT

public:
    explicit DictionaryEntryDialog(QWidget *parent = nullptr);

    // Set by the opener before showing.
    BaseInfoList List;
    QString NameColumn = QStringLiteral("name");

    QLabel *NameLabel = nullptr;
    QLineEdit *Edit1 = nullptr;      // the name
    QLineEdit *Edit2 = nullptr;      // 助记码
    QCheckBox *CheckBox1 = nullptr;  // 默认标志

    int RecordId = 0;
    BaseInfoValues LoadedRecord;

    BaseInfoValues shownValues() const;
    bool Save(int mode) override;
    void ShowRecord(int mode) override;
    bool Changed() const override;

protected:
    void showEvent(QShowEvent *event) override;
};

// Hidden sub-items of a dictionary row after 名称, 助记码, 默认标志.
enum BaseInfoSubItem : int { BaseInfoCode = 0, BaseInfoTick = 1, BaseInfoFlag = 2, BaseInfoMark = 3, BaseInfoKey = 4 };
