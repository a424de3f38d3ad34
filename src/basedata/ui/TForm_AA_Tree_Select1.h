#pragma once

#include <QFrame>

class QTreeWidget;

// The drop-down category picker of the customer editor: the tree with the
// root 全部 on the info background. Its host places, shows and hides it
// and handles the double-click on TreeView1.
class TForm_AA_Tree_Select1 : public QFrame
{
    Q_OBJECT

public:
    explicit TForm_AA_Tree_Select1(QWidget *parent = nullptr);

    QTreeWidget *TreeView1 = nullptr;
};

// Loads the category tree with the root 全部 into the frame's tree.
bool LoadTypeTree(TForm_AA_Tree_Select1 &frame, const QString &table, const QString &keyColumn);
