// GoogleTest with a Qt application object, for tests that run event loops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The event dispatcher the program itself runs (it sets the same before its
    // application object).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    // What the program keeps between runs (the last port) goes to a test folder,
    // never to the settings of whoever runs the tests.
    QStandardPaths::setTestModeEnabled(true);
    return RUN_ALL_TESTS();
}
