#pragma once

#include "BaseDataEditor.h"
#include "basedata/DictionaryLists.h"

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
    DictionaryList m_list;
    QString m_nameColumn = QStringLiteral("name");

    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_codeEdit = nullptr;        // 助记码
    QCheckBox *m_defaultFlagBox = nullptr;  // 默认标志

    int m_recordId = 0;
    DictionaryEntry m_loadedValues;

    DictionaryEntry shownValues() const;
    // The shown or new row of the opener's list as saved.
    void writeRow(int row, const DictionaryEntry &v, int id) const;
    bool save(Mode mode) override;
    void showRecord(Show what) override;
    bool hasChanges() const override;

protected:
    void showEvent(QShowEvent *event) override;
};

// The columns of a dictionary row (名称, 助记码, 默认标志 as √) and its hidden
// keys: the flag as -1 or 0, the mark "-99" and the record's key.
enum DictionaryColumn : int { DictionaryName = 0, DictionaryCode = 1, DictionaryTick = 2 };
enum DictionaryRowKey : int { DictionaryFlag = 0, DictionaryMark = 1, DictionaryKey = 2 };
