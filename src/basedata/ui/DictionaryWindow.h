#pragma once

#include "basedata/BaseInfo.h"

#include "BaseDataWindow.h"

#include <functional>

class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class ServerListView;
class DictionaryEntryDialog;

// 系统字典: the three short lists other windows offer for choice, one at a
// time, with their entry editor.
class DictionaryWindow : public BaseDataWindow
{
    Q_OBJECT

public:
    explicit DictionaryWindow(QWidget *parent = nullptr);

    // The list shown: table, key column and label of the selected node.
    BaseInfoList List;
    QString NameColumn = QStringLiteral("name");
    QString WhereText;

    QPushButton *SpBtAdd = nullptr;
    QPushButton *SpBtEdit = nullptr;
    QPushButton *SpBtDelete = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    ServerListView *ListView() const { return m_list; }
    QAction *N8 = nullptr;   // 导出Excel

    // The editor's run; tests replace it.
    std::function<void(DictionaryEntryDialog &)> runEditor;

    void SelectNode(const QString &node);
    bool LoadBaseInfoList();
    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click();
    void N8Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void nodeClicked(QTreeWidgetItem *node);
    void newList();
    void openEditor(int mode);

    QVBoxLayout *m_listPlace = nullptr;
    ServerListView *m_list = nullptr;
};
