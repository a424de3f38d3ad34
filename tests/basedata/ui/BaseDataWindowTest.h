#pragma once

// What the base-data window tests share: the operator logged in at the
// stand-in server, the window's boxes answered and recorded here, and its
// editor run through a script instead of a modal loop.

#include "../../core/OperatorSession.h"
#include "core/DataFetch.h"
#include "core/ui/ServerListView.h"

#include <QApplication>
#include <QMap>
#include <QMessageBox>
#include <QStringList>
#include <QStyleOption>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

template <class Window, class Editor>
class BaseDataWindowTest : public ::testing::Test
{
protected:
    // Logs the staff in and builds the window; the caller shows it.
    void create(int staff)
    {
        op.login(staff);
        window = std::make_unique<Window>();
        window->prompts.info = [this](const QString &t) { infos << t; };
        window->prompts.confirm = [this](const QString &q) {
            questions << q;
            return answer;
        };
        window->runEditor = [this](Editor &e) {
            e.prompts.info = [this](const QString &t) { infos << t; };
            e.askSave = [this](const QString &q) {
                questions << q;
                return saveAnswer;
            };
            ++editorRuns;
            e.show();
            if (script)
                script(e);
            if (e.isVisible())
                e.hide();
        };
    }
    void open(int staff = 1)
    {
        create(staff);
        window->show();
    }

    OperatorSession op;
    std::unique_ptr<Window> window;
    QStringList infos, questions;
    bool answer = true;                                            // to every confirm
    QMessageBox::StandardButton saveAnswer = QMessageBox::Cancel;  // to the editor's 是否保存
    std::function<void(Editor &)> script;                          // what the operator does in the editor
    int editorRuns = 0;
};

// A window whose records stand in a server list.
template <class Window, class Editor>
class BaseDataListTest : public BaseDataWindowTest<Window, Editor>
{
protected:
    virtual ServerListView *list() const = 0;
    // Rows by their list position i.
    int shownRows() const { return list()->rowCount(); }
    QString cell(int i, int column) const { return list()->text(list()->rowAt(i), column); }
    QString keyOf(int i, int n) const { return list()->key(list()->rowAt(i), n); }
    bool selected(int i) const { return list()->isRowSelected(list()->rowAt(i)); }
    int rowOf(const QString &name) const
    {
        for (int i = 0; i < shownRows(); ++i)
            if (cell(i, 0) == name)
                return i;
        return -1;
    }
    void select(int i) { list()->selectRow(list()->rowAt(i)); }
};

// The rows of a table on the server: name -> what `value` makes of the row.
inline QMap<QString, QString> ServerRows(const QString &table, const QString &order,
                                         const std::function<QString(const rpc::DataSet &)> &value)
{
    QMap<QString, QString> rows;
    auto fetched = FetchDataSet(0, table, "*", order, 1, QString());
    EXPECT_TRUE(fetched);
    rpc::DataSet &d = *fetched;
    for (d.first(); !d.eof(); d.next())
        rows.insert(d.text("name"), value(d));
    return rows;
}

// Walks an editor with Enter as the operator does: from `start`, Enter on
// whatever has the focus, once for each further stop of `expected`. The
// positions in `expected` where the focus stood instead ("-" for the same
// stop), to compare with an all-"-" list; the walk goes on from where it is.
// Whether the style draws w with the focus: shown, holding it, in a window
// that shows keyboard focus (without that, buttons and drop-down lists are
// drawn as if nothing had the focus).
inline bool ShowsFocus(const QWidget *w)
{
    if (!w || !w->isVisible() || !w->hasFocus())
        return false;
    QStyleOption o;
    o.initFrom(w);
    return o.state.testFlag(QStyle::State_HasFocus) && o.state.testFlag(QStyle::State_KeyboardFocusChange);
}

// Each step: "-" when Enter brought the focus to the expected widget and it
// is drawn focused, "unseen" when it holds the focus without showing it.
inline QStringList EnterWalkMisses(QWidget *start, const QList<QWidget *> &expected)
{
    start->setFocus();
    QStringList misses;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (i > 0 && QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QWidget *focused = QApplication::focusWidget();
        QWidget *at = focused;
        // A box's line edit holds the focus for its box.
        while (at && at != expected[i] && at->parentWidget() == expected[i])
            at = at->parentWidget();
        const qsizetype found = expected.indexOf(at);
        misses << (at == expected[i] ? (i == 0 || ShowsFocus(focused) ? QStringLiteral("-") : QStringLiteral("unseen"))
                   : found >= 0      ? QStringLiteral("stop %1").arg(found)
                                     : QStringLiteral("%1").arg(at ? at->metaObject()->className() : "none"));
    }
    return misses;
}

inline QStringList AllHit(qsizetype n)
{
    return QStringList(n, QStringLiteral("-"));
}
