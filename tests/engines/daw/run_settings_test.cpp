/*
 * Follows one environment through Paths and Endpoints into dawServicesForRun, and checks that the
 * address, port and folders come out as read. The local server is built through the services' own
 * factory, so its port is checked in use and not just as a stored number. The clock and the
 * process runner are fakes that the call merely needs as arguments.
 */
#include "base/config/endpoints.h"
#include "base/paths/companion_folders.h"
#include "base/paths/paths.h"
#include "engines/daw/daw_services.h"
#include "engines/repositories/local_server_repository.h"
#include "environment_of.h"
#include "fake_clock.h"
#include "fake_process_runner.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

struct RunCase {
    const char *name;
    QList<std::pair<QString, QString>> variables;
    QString ptslAddress;
    int localServerPort;
    QString companionFolder;
};

class RunSettings : public ::testing::TestWithParam<RunCase> {};

// What main reads from one environment is what the DAW side and the companions' folders use.
TEST_P(RunSettings, TheDawServicesUseThePortsAndFoldersReadFromTheEnvironment) {
    const RunCase &c = GetParam();
    // Built from the listed variables, so the defaults case sets HOME and leaves both KAVRIN
    // settings unset.
    const QProcessEnvironment environment = test::environmentOf(c.variables);
    const Paths paths = Paths::fromEnvironment(environment, u"/opt/kavrin"_s);
    const Endpoints endpoints = Endpoints::fromEnvironment(environment, paths.resourcesDir);
    test::FakeClock clock;
    test::FakeProcessRunner processes;

    const auto services = dawServicesForRun(clock, processes, endpoints, paths, u"/opt/kavrin/Kavrin"_s);

    EXPECT_EQ(services->ptslAddress, c.ptslAddress);
    EXPECT_EQ(services->localServerPort, c.localServerPort);
    EXPECT_EQ(services->applications, u"/Applications"_s);
    EXPECT_EQ(services->executablePath, u"/opt/kavrin/Kavrin"_s);
    // Asserted because calling an empty std::function would throw.
    ASSERT_TRUE(services->makeLocalServer);
    const auto localServer = services->makeLocalServer({});
    // The cast is to a reference, so a server of another type fails the test with std::bad_cast
    // instead of giving a null pointer.
    EXPECT_EQ(dynamic_cast<LocalServerRepository &>(*localServer).baseUrl(),
              u"http://localhost:%1"_s.arg(c.localServerPort));
    EXPECT_EQ(companionFolder(paths.companionHome, u"1.2.0"_s), c.companionFolder);
}

// The second case changes all three inputs at once: port 5001 must show up both in localServerPort
// and in the base URL, and the companion folder must move under /tmp/run-home.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunSettings,
    ::testing::Values(
        RunCase{"defaults", {{u"HOME"_s, u"/home/ada"_s}}, u"127.0.0.1:31416"_s, 64183, u"/home/ada/.zelta/1.2.0"_s},
        RunCase{"named_by_the_run",
                {{u"HOME"_s, u"/tmp/run-home"_s},
                 {u"KAVRIN_PTSL_ADDRESS"_s, u"127.0.0.1:5000"_s},
                 {u"KAVRIN_LOCALSERVER_PORT"_s, u"5001"_s}},
                u"127.0.0.1:5000"_s, 5001, u"/tmp/run-home/.zelta/1.2.0"_s}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace kavrin
