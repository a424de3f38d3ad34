#pragma once

#include "basedata/BaseInfo.h"

#include <QDialog>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class ServerListView;
class TForm_AA_BaseInfo_Edit1;

// 系统字典: the three short lists other windows offer for choice, one at a
// time, with their entry editor.
class TForm_AA_BaseInfo : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_AA_BaseInfo(QWidget *parent = nullptr);

    // The list shown: table, key column and label of the selected node.
    BaseInfoList List;
    QString NameColumn = QStringLiteral("name");
    QString WhereText;

    QPushButton *SpBtAdd = nullptr;
    QPushButton *SpBtEdit = nullptr;
    QPushButton *SpBtDelete = nullptr;
    QPushButton *SpBtClose = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    ServerListView *ListView() const { return m_list; }
    QMenu *PopupMenu1 = nullptr;
    QAction *N6 = nullptr;   // 刷新
    QAction *N4 = nullptr;   // 全部删除
    QAction *N8 = nullptr;   // 导出Excel

    // The boxes and the editor's run; tests replace them.
    std::function<void(const QString &)> info;
    std::function<bool(const QString &)> confirm;
    std::function<void(TForm_AA_BaseInfo_Edit1 &)> runEditor;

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
    void tell(const QString &text);
    bool ask(const QString &question);

    QVBoxLayout *m_listPlace = nullptr;
    ServerListView *m_list = nullptr;
};
