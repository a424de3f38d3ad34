#include <QApplication>
#include <gtest/gtest.h>

// Every test binary gets an application object, so GUI tests and Qt's
// event-free classes behave as in the client. The platform plugin comes from
// QT_QPA_PLATFORM (offscreen under ctest).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("LANLI_SERVER_BIN"))
        qputenv("LANLI_SERVER_BIN", LANLI_SERVER_BIN_PATH);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
