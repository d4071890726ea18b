#include "base/config/endpoints.h"
#include "options.h"

#include <gtest/gtest.h>

namespace kavrin::localserver {
namespace {

// The server's defaults are the addresses the app reaches it and PTSL on, and its help says so.
TEST(LocalServerOptions, DefaultsAreTheAppsEndpoints) {
    const CommandLine commandLine = parseCommandLine({});
    ASSERT_TRUE(commandLine.error.empty()) << commandLine.error;
    const Endpoints app;
    EXPECT_EQ(commandLine.options.port, app.localServerPort);
    EXPECT_EQ(QString::fromStdString(commandLine.options.ptslHost + ":" + std::to_string(commandLine.options.ptslPort)),
              app.ptslAddress);
    const std::string usage = usageText();
    EXPECT_NE(usage.find("(default " + std::to_string(app.localServerPort) + ";"), std::string::npos) << usage;
    EXPECT_NE(usage.find("(default " + app.ptslAddress.toStdString() + ")"), std::string::npos) << usage;
}

} // namespace
} // namespace kavrin::localserver
