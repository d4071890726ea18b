#include "local_server_fixture.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

// The updater runs a new server once this way before it stages it.
TEST(LocalServerWarmUp, LoadsItsTablesSaysSoAndEndsWithoutAPort) {
    QProcess server;
    server.start(test::localServerPath(), {QStringLiteral("--warmup")});
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_EQ(server.readAllStandardOutput(), QByteArray("warm-up ok\n"));
}

} // namespace
} // namespace kavrin
