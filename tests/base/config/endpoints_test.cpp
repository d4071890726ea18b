/*
 * Builds Endpoints from a made-up list of variables and checks which values win over the defaults.
 * The parameterised test runs one row at a time through Endpoints::fromEnvironment, with the
 * resources folder fixed so that the default .env path is known. The secret file has a test of its
 * own, because it depends on HOME, which the rows leave out.
 */
#include "base/config/endpoints.h"
#include "environment_of.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// One row: the variables given and the endpoints they must lead to. companionsStarted comes last
// with a default, so rows that expect false can leave it off.
struct EndpointsCase {
    const char *name;
    QList<std::pair<QString, QString>> variables;
    QString ptslAddress;
    int localServerPort;
    int managerPort;
    QString envFilePath;
    bool companionsStarted = false;
};

class EndpointsFromEnvironment : public ::testing::TestWithParam<EndpointsCase> {};

TEST_P(EndpointsFromEnvironment, TakesEachOverrideOnlyWhenItIsUsable) {
    const EndpointsCase &c = GetParam();
    const Endpoints endpoints = Endpoints::fromEnvironment(test::environmentOf(c.variables), u"/App/Resources"_s);
    EXPECT_EQ(endpoints.ptslAddress, c.ptslAddress);
    EXPECT_EQ(endpoints.localServerPort, c.localServerPort);
    EXPECT_EQ(endpoints.managerPort, c.managerPort);
    EXPECT_EQ(endpoints.envFilePath, c.envFilePath);
    EXPECT_EQ(endpoints.companionsStarted, c.companionsStarted);
    // The base URLs are worked out from the row's ports, so an override has to reach them as well
    // as the port fields.
    EXPECT_EQ(endpoints.localServerBaseUrl(), u"http://localhost:%1"_s.arg(c.localServerPort));
    EXPECT_EQ(endpoints.managerBaseUrl(), u"http://localhost:%1"_s.arg(c.managerPort));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndpointsFromEnvironment,
    ::testing::Values(
        EndpointsCase{"nothing_set", {}, u"127.0.0.1:31416"_s, 64183, 64185, u"/App/Resources/.env"_s},
        EndpointsCase{"all_set",
                      {{u"KAVRIN_PTSL_ADDRESS"_s, u" 127.0.0.1:5000 "_s},
                       {u"KAVRIN_LOCALSERVER_PORT"_s, u"5001"_s},
                       {u"KAVRIN_MANAGER_PORT"_s, u"5002"_s},
                       {u"KAVRIN_ENV_FILE"_s, u"/tmp/test.env"_s},
                       {u"KAVRIN_COMPANIONS_STARTED"_s, u"1"_s}},
                      u"127.0.0.1:5000"_s, 5001, 5002, u"/tmp/test.env"_s, true},
        EndpointsCase{"unusable_values_keep_the_defaults",
                      {{u"KAVRIN_PTSL_ADDRESS"_s, u"  "_s},
                       {u"KAVRIN_LOCALSERVER_PORT"_s, u"not a port"_s},
                       {u"KAVRIN_MANAGER_PORT"_s, u"70000"_s},
                       {u"KAVRIN_ENV_FILE"_s, u""_s},
                       {u"KAVRIN_COMPANIONS_STARTED"_s, u"yes"_s}},
                      u"127.0.0.1:31416"_s, 64183, 64185, u"/App/Resources/.env"_s},
        EndpointsCase{"port_zero_is_not_a_port",
                      {{u"KAVRIN_LOCALSERVER_PORT"_s, u"0"_s}, {u"KAVRIN_MANAGER_PORT"_s, u"-4"_s}},
                      u"127.0.0.1:31416"_s, 64183, 64185, u"/App/Resources/.env"_s}),
    [](const ::testing::TestParamInfo<EndpointsCase> &info) { return std::string(info.param.name); });

TEST(EndpointsSecretFile, IsTheUsersOwnUnlessTheRunNamesAnother) {
    const auto secretFile = [](const QList<std::pair<QString, QString>> &variables) {
        return Endpoints::fromEnvironment(test::environmentOf(variables), u"/App/Resources"_s).secretFile;
    };
    EXPECT_EQ(secretFile({{u"HOME"_s, u"/Users/me"_s}}), u"/Users/me/Library/Application Support/Zelta/companion-secret"_s);
    // HOME is given here too, so this shows that the named file wins over the one under the home
    // folder.
    EXPECT_EQ(secretFile({{u"HOME"_s, u"/Users/me"_s}, {u"KAVRIN_SECRET_FILE"_s, u"/tmp/run/secret"_s}}),
              u"/tmp/run/secret"_s);
    // Without a home there is no file of the user's to read.
    EXPECT_EQ(secretFile({}), QString());
}

} // namespace
} // namespace kavrin
