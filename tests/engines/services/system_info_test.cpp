/*
 * Checks that SystemInfo turns the output of command-line tools into a serial number and a table
 * of app versions, and that missing apps and failing tools end in defined answers. Some tests
 * script tool output through FakeTools rules and read back the recorded calls. The others use
 * FakeProcessRunner to make a command fail or not start at all. App lookups run against a
 * temporary applications folder, so what is installed on the test machine plays no part.
 */
#include "engines/services/system_info.h"

#include "base/async/errors.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "log_capture.h"
#include "run_task.h"
#include "standin_processes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// An applications folder holding the given bundles, each with an Info.plist.
struct ApplicationsFolder {
    // A bundle name may contain slashes, because mkpath creates the folders in between. The plist
    // stays empty: its presence marks the app as installed, while the version text comes from the
    // scripted `defaults`.
    explicit ApplicationsFolder(const QStringList &bundles) {
        for (const QString &bundle : bundles) {
            const QString contents = dir.filePath(bundle + u".app/Contents"_s);
            QDir().mkpath(contents);
            QFile plist(contents + u"/Info.plist"_s);
            plist.open(QIODevice::WriteOnly);
        }
    }
    // The path points into `dir`, which deletes its tree when destroyed, so this object has to
    // outlive the lookups made with it.
    Paths paths() const {
        Paths p;
        p.applications = dir.path();
        return p;
    }
    QTemporaryDir dir;
};

TEST(SystemInfo, TheSerialNumberIsCutFromIoregsOutput) {
    test::FakeTools tools;
    tools.setRules({{"rules",
                     {{{"tool", "ioreg"},
                       {"stdout", "+-o J314sAP  <class IOPlatformExpertDevice>\n"
                                  "    \"IOPlatformUUID\" = \"5F1E-22\"\n"
                                  "    \"IOPlatformSerialNumber\" = \"C02XK1ABJG5J\"\n"
                                  "    \"manufacturer\" = <\"Apple Inc.\">\n"}}}}});
    test::StandInProcesses processes(tools.processEnvironment());
    SystemInfo info(processes, Paths{});
    EXPECT_EQ(test::runTask(info.getMacSerial()), u"C02XK1ABJG5J"_s);
    ASSERT_EQ(tools.calls().size(), 1u);
    EXPECT_EQ(tools.calls()[0].args, (QStringList{u"-rd1"_s, u"-c"_s, u"IOPlatformExpertDevice"_s}));
}

TEST(SystemInfo, AFailedSerialReadSaysWhy) {
    test::FakeProcessRunner processes;
    // 127 is the shell's exit status for a command it can't find. The error text goes into the
    // Failure message unchanged, trailing newline included.
    processes.on(u"bash"_s, QStringList{u"-c"_s, macSerialCommand()}).result = {127, QString(), u"bash: ioreg: command not found\n"_s};
    SystemInfo info(processes, Paths{});
    try {
        test::runTask(info.getMacSerial());
        ADD_FAILURE();
    } catch (const Failure &error) {
        EXPECT_EQ(error.message(), u"Failed to get Mac serial number: bash: ioreg: command not found\n"_s);
    }
}

TEST(SystemInfo, VersionsWithOneDawInstalled) {
    ApplicationsFolder apps({u"Pro Tools"_s, u"Avid/Avid Link/Avid Link"_s});
    test::FakeTools tools;
    // The blank and newline around the first version must be trimmed away before the comparisons
    // below hold.
    tools.setRules({{"rules",
                     {{{"tool", "defaults"}, {"contains", "Pro Tools.app"}, {"stdout", " 2024.10.2\n"}},
                      {{"tool", "defaults"}, {"contains", "Avid Link.app"}, {"stdout", "24.6.0\n"}, {"exitCode", 1}}}}});
    test::StandInProcesses processes(tools.processEnvironment());
    SystemInfo info(processes, apps.paths());

    const VersionMap daws = test::runTask(info.getDawsVersions());
    EXPECT_EQ(daws, (VersionMap{{u"Pro Tools"_s, u"2024.10.2"_s}, {u"Logic Pro"_s, u"Not Installed"_s}}));
    // The JSON keeps the order in which the products are listed; sorting by key would put the
    // second one first.
    EXPECT_EQ(versionMapJson(daws).dump(), R"({"Pro Tools":"2024.10.2","Logic Pro":"Not Installed"})");
    // The exit code of `defaults` isn't looked at; the key is the product, not its folder.
    EXPECT_EQ(test::runTask(info.getSoftwareVersions()), (VersionMap{{u"Avid Link"_s, u"24.6.0"_s}}));
    EXPECT_EQ(test::runTask(info.getSingleSoftwareVersions()), u"2024.10.2"_s);

    const auto calls = tools.calls();
    // One call comes from each of the three lookups, so the first product is asked about again
    // rather than remembered.
    ASSERT_EQ(calls.size(), 3u); // Logic Pro's missing plist is never asked about
    EXPECT_EQ(calls[0].args, (QStringList{u"read"_s, apps.dir.filePath(u"Pro Tools.app/Contents/Info.plist"_s),
                                          u"CFBundleShortVersionString"_s}));
}

TEST(SystemInfo, NothingInstalledOrDefaultsBrokenGivesNoVersion) {
    ApplicationsFolder apps({u"Pro Tools"_s, u"Logic Pro"_s});
    ApplicationsFolder empty({});
    test::FakeProcessRunner broken;
    broken.on(u"defaults"_s).startFailure = u"not found on PATH"_s;

    SystemInfo none(broken, empty.paths());
    EXPECT_EQ(test::runTask(none.getDawsVersions()),
              (VersionMap{{u"Pro Tools"_s, u"Not Installed"_s}, {u"Logic Pro"_s, u"Not Installed"_s}}));
    EXPECT_EQ(test::runTask(none.getSingleSoftwareVersions()), QString());
    // Without a plist the answer is settled before `defaults` would be started, so the broken tool
    // goes unnoticed here.
    EXPECT_TRUE(broken.calls().empty());

    SystemInfo failing(broken, apps.paths());
    test::LogCapture log;
    EXPECT_EQ(test::runTask(failing.getDawsVersions()),
              (VersionMap{{u"Pro Tools"_s, u"Not Installed"_s}, {u"Logic Pro"_s, u"Not Installed"_s}}));
    EXPECT_EQ(test::runTask(failing.getSingleSoftwareVersions()), QString());
    // Two lines come from the DAW table and one from the single lookup, which asks about the first
    // product only.
    EXPECT_EQ(log.messages(), (QStringList{
        u"Error checking Pro Tools: Failed to start defaults: not found on PATH"_s,
        u"Error checking Logic Pro: Failed to start defaults: not found on PATH"_s,
        u"Error checking Pro Tools: Failed to start defaults: not found on PATH"_s}));
}

} // namespace
} // namespace kavrin
