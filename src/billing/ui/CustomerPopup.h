#pragma once

#include "platform/rpc/DataSet.h"

#include <QComboBox>
#include <QObject>
#include <functional>

class QTableWidget;

// 客户户号 of bill entry: its drop-down button shows or hides the customer
// list instead of a list of its own.
class CustomerBox : public QComboBox
{
public:
    explicit CustomerBox(QWidget *parent);
    std::function<void()> dropDown;
    void showPopup() override;
};

// The customer list that floats under 客户户号: every change of the box's
// text searches the customers on the server and shows the matches; Up and
// Down in the box move through them, Enter in the list or a click on a row
// chooses one; a mouse press anywhere else in the program hides the list.
class CustomerPopup : public QObject
{
public:
    // The list lies on host, in whose coordinates it is placed under box.
    CustomerPopup(CustomerBox *box, QWidget *host);
    ~CustomerPopup() override;

    QTableWidget *list() const { return m_list; }
    const rpc::DataSet &customers() const { return m_customers; }
    bool isShown() const;
    // The match that choosing applies: the highlighted row, else the first.
    int chosenRow() const;
    void hide();
    // The customers of a where text, shown in the list.
    void query(const QString &where);

    // A match was chosen (Enter in the list, a click on a row).
    std::function<void()> chosen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search();
    void toggle();
    void place();
    void show();
    void fill();
    void moveSelection(int delta);
    void focusBox();

    CustomerBox *m_box;
    QWidget *m_host;
    QTableWidget *m_list = nullptr;
    rpc::DataSet m_customers;
};
