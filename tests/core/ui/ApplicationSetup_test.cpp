#include "core/ui/ApplicationSetup.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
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

} // namespace
