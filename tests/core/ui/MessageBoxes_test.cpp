/*
 * Checks the message boxes and two small widget helpers. The Make functions return a box that is
 * inspected without being shown, while ShowInfo, ConfirmBox and AskSaveChanges block until a
 * button is pressed. For the blocking calls a BoxAnswer has to be armed first; it acts from inside
 * the box's own event loop and keeps what the box showed for the checks afterwards.
 */
#include "core/ui/MessageBoxes.h"
#include "core/ui/WidgetHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Presses a button of the modal box once it shows, and records what it showed.
struct BoxAnswer {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

    // Call this before the blocking function. The zero timer cannot fire until an event loop
    // turns, and the next one to do so is that of the box, which by then is the active modal
    // widget. The lambda holds this, so the BoxAnswer must live until the call returns.
    void pressSoon(QMessageBox::StandardButton button)
    {
        QTimer::singleShot(0, [this, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Everything is copied before the click, because the click ends the box and its caller
            // may destroy it at once.
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            icon = box->icon();
            box->button(button)->click();
        });
    }
};

TEST(MessageBoxes, InfoBoxShowsMarkupAsPlainText)
{
    // Contains tags and a link on purpose: under Qt's automatic format this would be taken for
    // rich text and the tags would disappear from view.
    const QString message = QStringLiteral("<b>保存失败！</b><br>原因：<a href=\"x\">x</a>");
    const auto box = MakeInfoBox(message);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
    EXPECT_EQ(box->text(), message);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

TEST(MessageBoxes, ConfirmBoxAsksYesOrNo)
{
    const auto box = MakeConfirmBox(QStringLiteral("是否确定退出？"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("询问"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    // Escape therefore counts as No, so dismissing the box never confirms anything.
    EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::No));
}

TEST(MessageBoxes, TheButtonsSpeakChineseWhateverTheDesktopLanguage)
{
    struct ButtonCase {
        std::unique_ptr<QMessageBox> box;
        QStringList texts;   // in the order of the standard buttons Ok, Yes, No, Cancel
    };
    ButtonCase cases[] = {
        {MakeInfoBox(QStringLiteral("保存成功！")), {QStringLiteral("确定")}},
        {MakeConfirmBox(QStringLiteral("是否确定作废？")), {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}},
        {MakeSaveChangesBox(QStringLiteral("当前数据已更改，是否保存？")),
         {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("取消")}},
    };
    // Taken by reference, since each case owns its box through a unique_ptr and cannot be copied.
    for (ButtonCase &c : cases) {
        QStringList texts;
        // button() returns null for a standard button the box does not have, so only those present
        // are collected, in this fixed order whatever the layout on screen. The save box yields
        // Yes, No and Cancel.
        for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            if (QAbstractButton *button = c.box->button(b))
                texts << button->text();
        EXPECT_EQ(texts, c.texts) << c.box->text().toStdString();
    }
    const auto save = MakeSaveChangesBox(QStringLiteral("当前数据已更改，是否保存？"));
    EXPECT_EQ(save->windowTitle(), QStringLiteral("询问"));
    // Enter saves and Escape cancels, so neither key discards the changes.
    EXPECT_EQ(save->defaultButton(), save->button(QMessageBox::Yes));
    EXPECT_EQ(save->escapeButton(), save->button(QMessageBox::Cancel));
}

TEST(MessageBoxes, AskSaveChangesReturnsTheButtonPressed)
{
    for (QMessageBox::StandardButton pressed : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        BoxAnswer answer;
        answer.pressSoon(pressed);
        // The button itself is returned and not a bool, because the caller must tell No from
        // Cancel.
        EXPECT_EQ(AskSaveChanges(QStringLiteral("当前数据已更改，是否保存？"), nullptr), pressed);
        EXPECT_EQ(answer.title, QStringLiteral("询问"));
    }
}

TEST(MessageBoxes, ShowInfoAndConfirmBoxAreModalAndReturnTheAnswer)
{
    BoxAnswer info;
    info.pressSoon(QMessageBox::Ok);
    ShowInfo(QStringLiteral("<i>已保存</i>"));
    EXPECT_EQ(info.title, QStringLiteral("提示"));
    EXPECT_EQ(info.text, QStringLiteral("<i>已保存</i>"));
    EXPECT_EQ(info.format, Qt::PlainText);

    BoxAnswer yes;
    yes.pressSoon(QMessageBox::Yes);
    EXPECT_TRUE(ConfirmBox(QStringLiteral("是否删除？")));
    EXPECT_EQ(yes.title, QStringLiteral("询问"));
    EXPECT_EQ(yes.icon, QMessageBox::Question);

    BoxAnswer no;
    no.pressSoon(QMessageBox::No);
    EXPECT_FALSE(ConfirmBox(QStringLiteral("是否删除？")));
}

TEST(WidgetHelpers, SetAllCheckBoxesTouchesOnlyDirectPlainCheckBoxes)
{
    // Has no Q_OBJECT, so Qt's meta-object system reports it as a plain QCheckBox. The helper can
    // only tell it apart by its C++ type.
    class SpecialCheckBox : public QCheckBox
    {
    public:
        using QCheckBox::QCheckBox;
    };
    QWidget panel;
    auto *a = new QCheckBox(&panel);
    auto *b = new QCheckBox(&panel);
    auto *special = new SpecialCheckBox(&panel);
    auto *inner = new QWidget(&panel);
    // A grandchild of the panel, one level deeper than the helper may reach.
    auto *nested = new QCheckBox(inner);
    auto *button = new QPushButton(&panel);
    // Without this the button could not be checked at all, and the expectation below would hold
    // whatever the helper did.
    button->setCheckable(true);

    SetAllCheckBoxes(&panel, true);
    EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(special->isChecked());
    EXPECT_FALSE(nested->isChecked());
    EXPECT_FALSE(button->isChecked());

    SetAllCheckBoxes(&panel, false);
    EXPECT_FALSE(a->isChecked());
    EXPECT_FALSE(b->isChecked());
    // A null panel is accepted, and the call simply returns.
    SetAllCheckBoxes(nullptr, true);
}

TEST(WidgetHelpers, PopupBelowOpensTheMenuAtTheControlsBottomLeft)
{
    QWidget window;
    window.resize(300, 200);
    auto *control = new QPushButton(QStringLiteral("更多"), &window);
    // The bottom left corner is (0, 25) in the control and 30 + 25 = 55 down in the window, so the
    // menu belongs at (20, 55) plus the window's position on screen.
    control->setGeometry(20, 30, 80, 25);
    window.show();
    QMenu menu;
    menu.addAction(QStringLiteral("复制单据"));
    PopupBelow(control, &menu);
    // PopupBelow returns while the menu is still open, so the test can look at its position and
    // has to close it afterwards.
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), control->mapToGlobal(QPoint(0, control->height())));
    menu.close();
}

} // namespace
