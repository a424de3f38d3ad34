/*
 * Runs a floating customer list under an editable combo box. Typing in the box or pressing its
 * drop-down button leads through search() to query(), which keeps the server's answer in
 * m_customers, and fill() copies that into the table row by row, so a table row number is also a
 * record number. A filter on the whole application hides the list on outside presses and steers it
 * by keys. Choosing only calls the `chosen` callback; the owner then reads chosenRow() and
 * customers() and applies the match.
 */
#include "CustomerPopup.h"

#include "billing/CustomerLookup.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>

CustomerBox::CustomerBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // An editable combo box comes with a completer of its own, which would finish the operator's
    // text from the box's items while the list searches for it.
    setCompleter(nullptr);
}

// The base class is not called, so the combo box's own list stays closed; without a dropDown
// callback the button does nothing.
void CustomerBox::showPopup()
{
    if (dropDown)
        dropDown();
}

CustomerPopup::CustomerPopup(CustomerBox *box, QWidget *host) : QObject(host), m_box(box), m_host(host)
{
    m_list = new QTableWidget(0, 3, host);
    m_list->horizontalHeader()->hide();
    m_list->verticalHeader()->hide();
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of an even record number (the second, fourth, ...) on the info
    // background, the current row in aqua with the window-text colour, also
    // while the list does not have the focus.
    m_list->setAlternatingRowColors(true);
    QPalette rows = m_list->palette();
    rows.setColor(QPalette::AlternateBase, rows.color(QPalette::ToolTipBase));
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        rows.setColor(g, QPalette::Highlight, QColor(0, 255, 255));
        rows.setColor(g, QPalette::HighlightedText, rows.color(g, QPalette::WindowText));
    }
    m_list->setPalette(rows);
    m_list->setColumnWidth(0, 65);
    m_list->setColumnWidth(1, 170);
    m_list->setColumnWidth(2, 70);
    m_list->resize(333, 120);
    m_list->hide();
    connect(m_list, &QTableWidget::cellClicked, this, [this](int, int) {
        if (chosen)
            chosen();
    });

    const QString hint = QStringLiteral("可输入客户户号/户名/助记码进行快速查找");
    m_box->lineEdit()->setPlaceholderText(hint);
    m_box->setToolTip(hint);
    m_box->dropDown = [this] { toggle(); };
    // textEdited fires for typing only, not for text set by code, so applying a customer to the
    // box starts no new search.
    connect(m_box->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &) {
        place();
        show();
        search();
    });
    // The filter sits on the application because a press on any widget may have to hide the list.
    // It therefore sees the events of every widget and must let through whatever it does not
    // handle.
    qApp->installEventFilter(this);
}

CustomerPopup::~CustomerPopup() { qApp->removeEventFilter(this); }

bool CustomerPopup::isShown() const { return m_list->isVisible(); }

// currentRow() is -1 without a current row, which becomes 0 here. An empty list also gives 0, so
// the caller has to check the record count before using it.
int CustomerPopup::chosenRow() const { return qMax(0, m_list->currentRow()); }

void CustomerPopup::hide() { m_list->hide(); }

void CustomerPopup::query(const QString &where)
{
    m_customers = QueryCustomers(where);
    fill();
}

void CustomerPopup::search() { query(CustomerSearchWhere(m_box->currentText())); }

void CustomerPopup::fill()
{
    m_list->setRowCount(m_customers.recordCount());
    // A column the answer lacks has a negative index and is shown as blank cells instead of being
    // read.
    const int cols[3]{m_customers.indexOf(QStringLiteral("tablecode")), m_customers.indexOf(QStringLiteral("name")),
                      m_customers.indexOf(QStringLiteral("namecode"))};
    for (int r = 0; r < m_customers.recordCount(); ++r) {
        for (int c = 0; c < 3; ++c)
            m_list->setItem(r, c,
                            new QTableWidgetItem(cols[c] < 0 ? QString()
                                                             : rpc::DataSet::displayText(m_customers.value(r, cols[c]))));
        m_list->setRowHeight(r, 20);
    }
    if (m_customers.recordCount() > 0)
        m_list->selectRow(0);
}

void CustomerPopup::place()
{
    // One pixel less than the box's height lets the list overlap the box's lower edge. mapTo()
    // needs host to be an ancestor of the box.
    const QPoint at = m_box->mapTo(m_host, QPoint(0, m_box->height() - 1));
    // The list is never narrower than 333: a box 200 wide gets 333, one 400 wide gets 401.
    m_list->setGeometry(at.x(), at.y(), m_box->width() > 333 ? m_box->width() + 1 : 333, 120);
}

void CustomerPopup::show()
{
    m_list->raise();
    m_list->show();
}

void CustomerPopup::toggle()
{
    if (m_list->isVisible()) {
        m_list->hide();
    } else {
        place();
        search();
        show();
    }
    focusBox();
}

void CustomerPopup::focusBox()
{
    m_box->setFocus();
    m_box->lineEdit()->end(false);
}

void CustomerPopup::moveSelection(int delta)
{
    if (m_list->rowCount() == 0)
        return;
    // The row is clamped, not wrapped: in a list of five, Down on row 4 stays on 4. Without a
    // current row (-1) both directions end on row 0.
    m_list->selectRow(qBound(0, m_list->currentRow() + delta, m_list->rowCount() - 1));
}

bool CustomerPopup::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        if (m_list->isVisible()) {
            auto *w = qobject_cast<QWidget *>(watched);
            const bool onList = w && (w == m_list || m_list->isAncestorOf(w));
            // A press on the box keeps the list only while the box has the focus.
            const bool onBox = w && (w == m_box || m_box->isAncestorOf(w)) && m_box->hasFocus();
            if (!onList && !onBox)
                m_list->hide();
        }
        // The press is only observed and still reaches the widget it was meant for.
        return false;
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    // An editable combo box hands its keys to its line edit directly, past
    // the line edit's filters: the box's keys arrive here under the box.
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // These keys are consumed, since the combo box would otherwise step through its own items.
    if ((watched == m_box || watched == m_box->lineEdit()) && m_list->isVisible() &&
        (key == Qt::Key_Down || key == Qt::Key_Up)) {
        moveSelection(key == Qt::Key_Down ? 1 : -1);
        return true;
    }
    if (watched == m_list && enter) {
        if (chosen)
            chosen();
        return true;
    }
    return false;
}
