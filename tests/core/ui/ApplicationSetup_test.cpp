#include "core/ui/ApplicationSetup.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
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

} // namespace
