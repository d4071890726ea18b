#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef KAVRIN_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// A wait called off as a test ends resumes on a later turn of the event loop. Turning it lets each
// such frame end, and log its end, before the next test (or the program) begins to watch.
void endCalledOffWork() {
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class EndCalledOffWorkAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override { endCalledOffWork(); }
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleMock(&argc, argv);
    TestApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndCalledOffWorkAfterEachTest);
    const int result = RUN_ALL_TESTS();
    endCalledOffWork();
    return result;
}
