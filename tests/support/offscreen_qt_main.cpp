// The main of the tests of Qt widgets: one QApplication for the whole run, on the offscreen platform
// unless the environment names another. The tests send their pointer and key events themselves and
// need no screen; CTest's listing of the tests at build time runs the program without the tests'
// environment, so offscreen is the default here as well.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
