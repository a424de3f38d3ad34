#pragma once

#include <QTreeView>

class ServerListView;

// The tree of a server list: report style, one row per model row. A press
// on a row's check box ticks it (and the other selected rows with it)
// without moving the selection; Space does the same for the selected row.
class ServerListTree : public QTreeView
{
    Q_OBJECT

public:
    explicit ServerListTree(ServerListView *owner);

    // Whether the point of the viewport lies on the check box of a row; the
    // row (of the model) in *row.
    bool onCheckBox(const QPoint &viewportPos, int *row = nullptr) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ServerListView *m_owner;
    bool m_checkPress = false;
};
