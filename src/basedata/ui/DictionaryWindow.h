#pragma once

#include "basedata/DictionaryLists.h"

#include "BaseDataEditor.h"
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
    DictionaryList m_list;
    QString m_nameColumn = QStringLiteral("name");
    QString m_where;

    QPushButton *m_addButton = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QTreeWidget *m_listsTree = nullptr;  // 收款方式, 单据备注, 常用短信
    QAction *m_exportAction = nullptr;   // 导出Excel

    // The editor's run; tests replace it.
    std::function<void(DictionaryEntryDialog &)> runEditor;

    // The server list of the shown table; a new one for each table.
    ServerListView *listView() const { return m_listView; }

    void selectList(const QString &node);
    bool loadList();
    void addEntry();
    void editEntry();
    void deleteEntry();
    void deleteAllEntries();
    void exportList();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openList(QTreeWidgetItem *node);
    void newListView();
    void openEditor(BaseDataEditor::Mode mode);

    QVBoxLayout *m_listPlace = nullptr;
    ServerListView *m_listView = nullptr;
};
