#pragma once

#include <QFrame>

class QTreeWidget;

// The drop-down category picker of the customer editor: the tree with the
// root 全部 on the info background. Its host places, shows and hides it
// and handles the double-click on m_tree.
class CategoryPickerPopup : public QFrame
{
    Q_OBJECT

public:
    explicit CategoryPickerPopup(QWidget *parent = nullptr);

    QTreeWidget *m_tree = nullptr;
};

// Loads the category tree with the root 全部 into the frame's tree.
bool LoadCategoryTree(CategoryPickerPopup &frame, const QString &table, const QString &keyColumn);
