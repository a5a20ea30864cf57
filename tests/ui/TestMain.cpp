#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Headless even where CTest lists the tests (that run does not get the tests' environment).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
