#include "core/ui/ApplicationSetup.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(ApplicationSetup, QtsOwnDialogsSpeakChineseAndTitlesStayTheirCaptions)
{
    ASSERT_TRUE(SetUpApplication(*qApp)) << "Qt's Chinese translations (qt6-translations-l10n) are missing";
    // The display name Qt would append to every title is not set.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("lanli-client"));
    // Every window, an MDI child too, carries the program's icon, not the style's.
    ASSERT_FALSE(QApplication::windowIcon().isNull());
    QWidget child;
    EXPECT_EQ(child.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());

    // Standard buttons of any box built from Qt's own texts.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_NE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
    EXPECT_NE(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("&Open"));

    // The file dialog Qt draws itself.
    QFileDialog files(nullptr);
    files.setOption(QFileDialog::DontUseNativeDialog);
    bool english = false;
    for (const QPushButton *b : files.findChildren<QPushButton *>())
        english = english || b->text() == QStringLiteral("&Open") || b->text() == QStringLiteral("Cancel");
    EXPECT_FALSE(english);
}

// A dialog walked with Enter ends on its button; Enter there presses it,
// while Enter in a field or with a modifier presses nothing.
TEST(ApplicationSetup, EnterPressesTheFocusedButtonOnly)
{
    SetUpApplication(*qApp);
    QDialog dialog;
    auto *field = new QLineEdit(&dialog);
    auto *save = new QPushButton(QStringLiteral("保存(&S)"), &dialog);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), &dialog);
    save->setAutoDefault(false);
    cancel->setAutoDefault(false);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(field);
    layout->addWidget(save);
    layout->addWidget(cancel);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy saved(save, &QPushButton::clicked), cancelled(cancel, &QPushButton::clicked);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(saved.count(), 0);

    QTest::keyClick(save, Qt::Key_Return);
    EXPECT_EQ(saved.count(), 1);
    save->setEnabled(false);
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(saved.count(), 1);
}

// The wheel as the mouse turns it: a spontaneous event at the middle of the
// widget, one notch per 120 towards the user (down the list).
void TurnWheel(QWidget *over, int notches)
{
    const QPointF at = QRectF(over->rect()).center();
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(over, &wheel);   // as the window system delivers it: spontaneous, passed up when ignored
}

// Over a box the operator has not clicked, the wheel scrolls what holds it
// and changes nothing; a box the operator is in follows the wheel.
TEST(ApplicationSetup, TheWheelChangesOnlyTheFocusedDropDownAndElseScrolls)
{
    SetUpApplication(*qApp);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new QTableWidget(30, 2, &window);
    auto *formArea = new QScrollArea(&window);
    auto *form = new QWidget;
    auto *formLayout = new QVBoxLayout(form);
    auto *formBox = new QComboBox(form);
    formBox->addItems({"固定天数", "固定每月日期", "固定两月日期", "固定三月日期"});
    auto *dateBox = new QDateEdit(QDate(2026, 5, 10), form);
    formLayout->addWidget(formBox);
    formLayout->addWidget(dateBox);
    formLayout->addSpacing(900);
    formArea->setWidget(form);
    layout->addWidget(grid);
    layout->addWidget(formArea);
    auto *firstField = new QLineEdit(&window);
    layout->addWidget(firstField);
    std::vector<QComboBox *> picks;
    for (int row = 0; row < grid->rowCount(); ++row) {
        auto *pick = new QComboBox;
        pick->addItems({QString(), "户名", "地址", "电话", "备注"});
        pick->setCurrentIndex(1);
        grid->setCellWidget(row, 1, pick);
        picks.push_back(pick);
    }
    window.resize(500, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    firstField->setFocus();

    struct Case {
        const char *name;
        QWidget *over;
        std::function<QString()> value;
        QScrollBar *scrolled;
    };
    const std::vector<Case> cases{
        {"a box of the grid", picks[0], [&] { return picks[0]->currentText(); }, grid->verticalScrollBar()},
        {"a box of a form", formBox, [&] { return formBox->currentText(); }, formArea->verticalScrollBar()},
        {"a date box", dateBox, [&] { return dateBox->date().toString(Qt::ISODate); }, formArea->verticalScrollBar()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.scrolled->setValue(0);
        const QString before = c.value();
        TurnWheel(c.over, 3);
        EXPECT_EQ(c.value(), before);
        EXPECT_GT(c.scrolled->value(), 0) << "the wheel scrolls what holds the box";
        EXPECT_EQ(QApplication::focusWidget(), firstField) << "the wheel gives no box the focus";
    }

    // Clicked into, the box follows the wheel.
    grid->verticalScrollBar()->setValue(0);
    QTest::mouseClick(picks[1], Qt::LeftButton);
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    picks[1]->setFocus();
    TurnWheel(picks[1], 1);
    EXPECT_EQ(picks[1]->currentText(), QStringLiteral("地址"));
    EXPECT_EQ(picks[0]->currentText(), QStringLiteral("户名"));
}

// The calendar of a date box names months and days in Chinese, and the file
// dialog's type and date columns follow the program's locale, whatever the
// desktop's locale is.
TEST(ApplicationSetup, CalendarsAndFileDialogsUseTheProgramsLocale)
{
    QLocale::setDefault(QLocale::c());
    SetUpApplication(*qApp);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));

    QDateEdit box(QDate(2026, 3, 9));
    box.setCalendarPopup(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QCalendarWidget *calendar = box.calendarWidget();
    EXPECT_EQ(calendar->locale().name(), QStringLiteral("zh_CN"));
    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), chinese.standaloneMonthName(3));
    EXPECT_EQ(calendar->locale().dayName(1, QLocale::ShortFormat), chinese.dayName(1, QLocale::ShortFormat));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("收据.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("13900000031\n");
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("收据")));
    QFileDialog dialog(nullptr, QStringLiteral("打开"), folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // The folder is read on a thread of the dialog's model: its rows come
    // when they come.
    QModelIndex row, subfolder;
    const bool listed = QTest::qWaitFor([&] {
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r) {
            const QModelIndex at = view->model()->index(r, 0, root);
            if (at.data().toString() == QStringLiteral("收据.txt"))
                row = at;
            else if (at.data().toString() == QStringLiteral("收据"))
                subfolder = at;
        }
        return row.isValid() && subfolder.isValid();
    }, 60000);
    ASSERT_TRUE(listed);
    ASSERT_TRUE(row.isValid());
    ASSERT_TRUE(subfolder.isValid());
    EXPECT_EQ(subfolder.siblingAtColumn(2).data().toString(), QStringLiteral("文件夹"));
    EXPECT_EQ(row.siblingAtColumn(2).data().toString(), QMimeDatabase().mimeTypeForFile(path).comment());
    EXPECT_NE(row.siblingAtColumn(2).data().toString(), QStringLiteral("plain text document"));
    EXPECT_EQ(row.siblingAtColumn(3).data().toString(),
              QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

} // namespace
