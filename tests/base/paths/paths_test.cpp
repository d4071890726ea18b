/*
 * Checks that Paths takes the home folder from the environment it is handed and the resources
 * folder from the program's own folder. Each row goes through Paths::fromEnvironment with the same
 * program folder, so the rows differ in their variables alone.
 */
#include "base/paths/paths.h"
#include "environment_of.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

struct PathsCase {
    const char *name;
    QList<std::pair<QString, QString>> variables;
    QString home;
};

class PathsFromEnvironment : public ::testing::TestWithParam<PathsCase> {};

TEST_P(PathsFromEnvironment, TakesHomeFromTheGivenEnvironmentOnly) {
    const PathsCase &c = GetParam();
    const Paths paths = Paths::fromEnvironment(test::environmentOf(c.variables), u"/opt/Kavrin.app/Contents/MacOS"_s);
    EXPECT_EQ(paths.home, c.home);
    // With no HOME given, both home fields stay empty; USER isn't used to make one up.
    EXPECT_EQ(paths.companionHome, c.home);
    EXPECT_EQ(paths.applications, u"/Applications"_s);
#ifdef Q_OS_MACOS
    // In a macOS bundle, resources sit beside the MacOS folder, so the last part of the path is
    // swapped; elsewhere the program's folder is used unchanged.
    EXPECT_EQ(paths.resourcesDir, u"/opt/Kavrin.app/Contents/Resources"_s);
#else
    EXPECT_EQ(paths.resourcesDir, u"/opt/Kavrin.app/Contents/MacOS"_s);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathsFromEnvironment,
    ::testing::Values(PathsCase{"home_set", {{u"HOME"_s, u"/home/ada"_s}, {u"USER"_s, u"bob"_s}}, u"/home/ada"_s},
                      // The program's own HOME never stands in for the one it was given.
                      PathsCase{"home_unset", {{u"USER"_s, u"ada"_s}}, QString()}),
    [](const ::testing::TestParamInfo<PathsCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace kavrin
