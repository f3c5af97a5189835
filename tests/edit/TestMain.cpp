// The edit screen tests share one QApplication, made before the first test and destroyed after the last, so Qt
// frees what it holds for the life of the process. Always offscreen: tests never need a display.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
