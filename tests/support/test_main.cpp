#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef KAVRIN_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleMock(&argc, argv);
    TestApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // A wait called off as the last test ended resumes on a later turn of the event loop: a few
    // more turns let each such frame end before the program does.
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
