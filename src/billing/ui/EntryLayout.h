#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QLabel;

// The rules by which bill entry's fields follow the width of its header
// panel, shared by the parts that carry fields: every field is W wide,
// W = (panel width - 388) / 4, in four columns from 72 and then W + 102
// apart, each label ending two pixels before its field.
namespace entrylayout {

constexpr int kFirstFieldLeft = 72;

inline int FieldWidthFor(int panelWidth) { return (panelWidth - 388) / 4; }

struct FieldColumns {
    int width = 0;
    std::array<int, 4> x{};
};
FieldColumns ColumnsFor(int panelWidth);

// Puts a field at (left, top) with the width given, vertically centred in
// a row of rowHeight, and its label so that the label ends two pixels
// before the field.
void PlaceField(QLabel *label, QWidget *field, int left, int top, int width, int rowHeight);
// Sizes a widget to its contents and centres it vertically at left.
void CentreIn(QWidget *w, int left, int panelHeight);

// A panel that tells its owner when its size changed, so the fields on it
// follow its width.
class Panel : public QWidget
{
public:
    Panel(int height, QWidget *parent);
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// An editable list that completes nothing and inserts nothing: the operator
// may type any text or choose one of the items.
QComboBox *MakeListBox(QWidget *parent);
// Replaces the items and keeps the text as it was.
void SetItems(QComboBox *box, const QStringList &items);
// Chooses the item with the text, or shows the text when no item has it.
void SetText(QComboBox *box, const QString &text);

} // namespace entrylayout
