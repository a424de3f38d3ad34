#pragma once

#include <QIcon>
#include <QList>
#include <QSize>

class QAbstractItemView;
class QTreeWidget;

// The images other windows share. One holder exists from the first login
// on, before the first window that uses its images.
class SharedIcons
{
public:
    SharedIcons();
    ~SharedIcons();
    SharedIcons(const SharedIcons &) = delete;
    SharedIcons &operator=(const SharedIcons &) = delete;

    // The holder of this process, null before it is created.
    static SharedIcons *instance();

    // Node images of the tree views: 0 a closed, 1 an open folder (16 x 16).
    const QList<QIcon> &folderIcons() const { return m_folderIcons; }
    // The image of every tree node: the closed folder, the open one while
    // the node is selected.
    const QIcon &treeNodeIcon() const { return m_treeNodeIcon; }
    // Gives every node of the tree the node image.
    void useTreeImages(QTreeWidget *tree) const;
    // Bill states (20 x 20): 0 pending, 1 audited, 2 held, 3 voided.
    const QList<QIcon> &billStateIcons() const { return m_billStateIcons; }
    // No images, only the size: list views that take it get 20-pixel rows.
    QSize gridIconSize() const { return m_gridIconSize; }

    // The bill-state image at index, a null icon for -1 or any other index.
    QIcon billStateIcon(int index) const;

    // Gives the view 20 x 20 small images and rows of at least 20 pixels,
    // whether or not a row has an image.
    void useBasicGrid20(QAbstractItemView *view) const;

private:
    QList<QIcon> m_folderIcons;
    QList<QIcon> m_billStateIcons;
    QIcon m_treeNodeIcon;
    QSize m_gridIconSize{20, 20};
};
