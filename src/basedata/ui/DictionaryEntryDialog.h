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
    bool save(Mode mode) override;
    void showRecord(Show what) override;
    bool hasChanges() const override;

protected:
    void showEvent(QShowEvent *event) override;
};

// Hidden sub-items of a dictionary row after 名称, 助记码, 默认标志.
enum DictionarySubItem : int { DictionaryCode = 0, DictionaryTick = 1, DictionaryFlag = 2, DictionaryMark = 3, DictionaryKey = 4 };
