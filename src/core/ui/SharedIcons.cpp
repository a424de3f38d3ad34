/*
 * Draws small icons in code and shares them through one registered object. The constructor paints
 * the images once and registers itself in a file-level pointer, which instance() returns and the
 * destructor clears. Windows then fetch single images, or pass a view or tree to have image size,
 * row height or node icons applied. Pixmaps need a running QGuiApplication, so the object must be
 * created after it.
 */
#include "SharedIcons.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

SharedIcons *holder = nullptr;

// Rows at least as high as the shared image size, as list views with a
// small-image list have.
class MinimumRowDelegate : public QStyledItemDelegate
{
public:
    MinimumRowDelegate(int height, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_height(height)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Raises low rows only: with a minimum of 20, a hint of 17 becomes 20 and one of 26 stays
        // 26.
        size.setHeight(qMax(size.height(), m_height));
        return size;
    }

private:
    int m_height;
};

template <typename Draw>
QIcon drawIcon(int size, Draw draw)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared before painting; the parts left undrawn
    // stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // Painting must end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

QIcon folderIcon(bool open)
{
    return drawIcon(16, [open](QPainter &p) {
        p.setPen(QPen(QColor(160, 110, 20), 1));
        p.setBrush(QColor(240, 200, 80));
        // The half coordinates centre the 1-wide pen on whole pixels: an edge at 1.5 covers 1 to 2
        // and stays sharp under antialiasing.
        p.drawRect(QRectF(1.5, 3.5, 6, 2));
        if (open) {
            p.drawRect(QRectF(1.5, 5.5, 12, 8));
            QPainterPath flap;
            flap.moveTo(3.5, 8.5);
            flap.lineTo(15.5, 8.5);
            flap.lineTo(13.5, 13.5);
            flap.lineTo(1.5, 13.5);
            // The flap is painted over the back of the folder, and both end at 13.5 (5.5 + 8).
            flap.closeSubpath();
            p.setBrush(QColor(250, 220, 120));
            p.drawPath(flap);
        } else {
            p.drawRect(QRectF(1.5, 5.5, 13, 8));
        }
    });
}

QIcon pendingIcon()
{
    return drawIcon(20, [](QPainter &p) {
        p.setPen(QPen(QColor(230, 140, 0), 2));
        p.setBrush(QColor(255, 230, 170));
        p.drawEllipse(QRectF(3, 3, 14, 14));
        p.drawLine(QPointF(10, 6), QPointF(10, 10));
        p.drawLine(QPointF(10, 10), QPointF(13, 12));
    });
}

QIcon auditedIcon()
{
    return drawIcon(20, [](QPainter &p) {
        p.setPen(QPen(QColor(30, 150, 50), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(4, 10);
        tick.lineTo(8.5, 15);
        tick.lineTo(16, 5);
        p.drawPath(tick);
    });
}

QIcon heldIcon()
{
    return drawIcon(20, [](QPainter &p) {
        p.setPen(QPen(QColor(40, 90, 180), 2));
        p.setBrush(QColor(190, 210, 245));
        p.drawRect(QRectF(4, 4, 12, 12));
    });
}

QIcon voidedIcon()
{
    return drawIcon(20, [](QPainter &p) {
        p.setPen(QPen(QColor(210, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
    });
}

} // namespace

SharedIcons::SharedIcons()
    : m_folderIcons{folderIcon(false), folderIcon(true)}
    , m_billStateIcons{pendingIcon(), auditedIcon(), heldIcon(), voidedIcon()}
{
    // Item views paint selected items in Selected mode, so the folder opens and closes without any
    // selection handling.
    m_treeNodeIcon.addPixmap(m_folderIcons.at(0).pixmap(16, 16), QIcon::Normal);
    m_treeNodeIcon.addPixmap(m_folderIcons.at(1).pixmap(16, 16), QIcon::Selected);
    holder = this;
}

SharedIcons::~SharedIcons()
{
    // With two objects the later one is registered; destroying the earlier one must not clear it.
    if (holder == this)
        holder = nullptr;
}

SharedIcons *SharedIcons::instance()
{
    return holder;
}

QIcon SharedIcons::billStateIcon(int index) const
{
    // With four images, 0 to 3 are valid; -1 and 4 both give the null icon.
    return index >= 0 && index < m_billStateIcons.size() ? m_billStateIcons.at(index) : QIcon();
}

void SharedIcons::useBasicGrid20(QAbstractItemView *view) const
{
    view->setIconSize(m_gridIconSize);
    // Only the view's own default delegate is replaced, never one a window set.
    if (view->itemDelegate() && view->itemDelegate()->metaObject() == &QStyledItemDelegate::staticMetaObject) {
        QAbstractItemDelegate *old = view->itemDelegate();
        // The icon size alone does not heighten rows without an image; the delegate does.
        view->setItemDelegate(new MinimumRowDelegate(m_gridIconSize.height(), view));
        // setItemDelegate does not delete the previous delegate, so it is removed here, but only
        // when the view is its parent.
        if (old->parent() == view)
            old->deleteLater();
    }
}

void SharedIcons::useTreeImages(QTreeWidget *tree) const
{
    // Visits nodes at all depths that exist now; nodes added later need another call.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        (*it)->setIcon(0, m_treeNodeIcon);
}
