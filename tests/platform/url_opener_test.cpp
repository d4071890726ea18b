/*
 * Checks how an address gets to the platform's opener, and the opener that runs a program for it.
 * launchUrl and launchHttpsUrl look at the address first and throw a Failure without asking the
 * opener when they refuse it; launchUrl throws the same Failure when the opener answers false. The
 * recording opener shows whether the call got that far.
 */
#include "platform/url_opener.h"

#include "base/async/errors.h"
#include "fake_process_runner.h"
#include "recording_url_opener.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(LaunchUrl, OpensWebAddressesAndRefusesTheRest) {
    const struct {
        QString address;
        // The opener's answer if it is asked. It is true for each refused address, so the failure
        // there can come only from the check of the address.
        bool platformOpens;
        bool launched;
    } cases[] = {
        {u"https://kavrin.app/signin"_s, true, true},
        {u"http://localhost:3000/a?b=c"_s, true, true},
        {u"mailto:help@kavrin.app"_s, true, true},
        {u"https://kavrin.app/signin"_s, false, false},
        // Addresses that would run or open something on the Mac rather than show a page.
        {u"file:///Applications/Calculator.app"_s, true, false},
        {u"-a Calculator"_s, true, false},
        {u"x-apple.systempreferences:com.apple.preference.security"_s, true, false},
        {u"https://"_s, true, false},
        {QString(), true, false},
    };
    for (const auto &c : cases) {
        test::RecordingUrlOpener opener;
        opener.answer = c.platformOpens;
        if (c.launched) {
            EXPECT_NO_THROW(test::runTask(launchUrl(opener, c.address))) << c.address.toStdString();
            EXPECT_EQ(opener.opened, QStringList{c.address});
            continue;
        }
        try {
            test::runTask(launchUrl(opener, c.address));
            ADD_FAILURE() << c.address.toStdString();
        } catch (const Failure &error) {
            EXPECT_EQ(error.message(), u"Could not launch "_s + c.address);
        }
        // The message is the same either way, so the count tells the two failures apart: 0 when
        // the address was refused, 1 when the opener was asked and said no.
        EXPECT_EQ(opener.opened.size(), c.platformOpens ? 0 : 1) << c.address.toStdString();
    }
}

TEST(LaunchHttpsUrl, OnlyHttpsReachesTheOpener) {
    const struct {
        QString address;
        bool launched;
    } cases[] = {
        {u"https://downloads.kavrin.app/Kavrin-arm64.dmg"_s, true},
        {u"HTTPS://downloads.kavrin.app/Kavrin.dmg"_s, true},
        {u"http://downloads.kavrin.app/Kavrin.dmg"_s, false},
        {u"mailto:help@kavrin.app"_s, false},
        {u"file:///Applications/Kavrin.app"_s, false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        test::RecordingUrlOpener opener;
        if (c.launched) {
            EXPECT_NO_THROW(test::runTask(launchHttpsUrl(opener, c.address))) << c.address.toStdString();
            // Only the count is compared: QUrl puts the scheme in lower case, so the address may
            // not come back as it was written.
            EXPECT_EQ(opener.opened.size(), 1);
            continue;
        }
        try {
            test::runTask(launchHttpsUrl(opener, c.address));
            ADD_FAILURE() << c.address.toStdString();
        } catch (const Failure &error) {
            EXPECT_EQ(error.message(), u"Could not launch "_s + c.address);
        }
        EXPECT_TRUE(opener.opened.isEmpty()) << c.address.toStdString();
    }
}

TEST(ProcessUrlOpener, HandsTheAddressAsOneArgumentAndReadsTheExitCode) {
    // A program that can't be started counts as not opened, just like exit code 1, and the caller
    // gets false and no exception.
    const struct {
        int exitCode;
        bool startFails;
        bool opened;
    } cases[] = {{0, false, true}, {1, false, false}, {0, true, false}};
    for (const auto &c : cases) {
        test::FakeProcessRunner processes;
        auto &rule = processes.on(ProcessUrlOpener::openerProgram());
        rule.result.exitCode = c.exitCode;
        if (c.startFails) {
            rule.startFailure = u"not found on PATH"_s;
        }
        ProcessUrlOpener opener(processes);
        EXPECT_EQ(test::runTask(opener.openUrl(QUrl(u"https://kavrin.app/a b"_s))), c.opened);
        // The blank is percent-encoded and the whole address stays one list entry. This is
        // compared in the failing cases too, so the call must have been tried there as well.
        EXPECT_EQ(processes.calls().at(0).args, QStringList{u"https://kavrin.app/a%20b"_s});
    }
}

} // namespace
} // namespace kavrin
