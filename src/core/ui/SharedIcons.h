#pragma once

#include <QIcon>
#include <QList>
#include <QSize>
#include <QWidget>

class QAbstractItemView;

// Holder of the image lists other windows share; never shown. It exists
// from the first login on, before the first window that uses its lists.
class SharedIcons : public QWidget
{
    Q_OBJECT

public:
    explicit SharedIcons(QWidget *parent = nullptr);
    ~SharedIcons() override;

    // The holder of this process, null before it is created.
    static SharedIcons *instance();

    // Node images of the tree views: 0 a closed, 1 an open folder (16 x 16).
    QList<QIcon> ImgTree;
    // No images, only the size: list views that take it get 20-pixel rows.
    QSize ImgBasicGrid_20{20, 20};
    // Bill states (20 x 20): 0 pending, 1 audited, 2 held, 3 voided.
    QList<QIcon> ImgBillState1;

    // The bill-state image at index, a null icon for -1 or any other index.
    QIcon billStateIcon(int index) const;

    // Gives the view 20 x 20 small images and rows of at least 20 pixels,
    // whether or not a row has an image.
    void useBasicGrid20(QAbstractItemView *view) const;
};
