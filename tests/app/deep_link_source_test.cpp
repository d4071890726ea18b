/*
 * Checks that a second launch of the app passes its links to the one already running. One source
 * listens on a local socket name, a later one finds the name taken, and the links sent there come
 * out of the first source's linkReceived. Every socket name sits in a fresh temporary folder, so a
 * test cannot meet another run or a real app. Time limits hang on a manual fake clock, so none
 * runs out because the machine is slow.
 */
#include "ui/platform/deep_link_source.h"

#include "fake_clock.h"
#include "run_task.h"

#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(DeepLinkSource, LinksOfALaterLaunchReachTheRunningInstance) {
    QTemporaryDir folder;
    const QString name = folder.path() + u"/links"_s;
    test::FakeClock limits(test::FakeClock::Mode::manual);
    DeepLinkSource first(limits);
    ASSERT_EQ(test::runTask(first.listen(name)), DeepLinkSource::Listening::started);
    QStringList received;
    QObject::connect(&first, &DeepLinkSource::linkReceived, [&](const QString &link) { received << link; });

    // The later launch finds the first one running and hands its links over.
    DeepLinkSource second(limits);
    EXPECT_EQ(test::runTask(second.listen(name)), DeepLinkSource::Listening::taken);
    const QStringList links{u"zelta://dialog?title=Hi&message=there"_s, u"zelta://route?name=export"_s};
    EXPECT_TRUE(test::runTask(sendToRunningInstance(name, links, limits)));
    // Delivery needs turns of the event loop, so wait for both links first; the comparison then
    // also fixes their order.
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, links);
}

// Peers that connect and send nothing (hung launches) never make a later launch run as a second app.
TEST(DeepLinkSource, HeldConnectionsNeverKeepALaterLaunchsLinkOut) {
    QTemporaryDir folder;
    const QString name = folder.path() + u"/links"_s;
    test::FakeClock limits(test::FakeClock::Mode::manual);
    DeepLinkSource running(limits);
    ASSERT_EQ(test::runTask(running.listen(name)), DeepLinkSource::Listening::started);
    QStringList received;
    QObject::connect(&running, &DeepLinkSource::linkReceived, [&](const QString &link) { received << link; });

    std::vector<std::unique_ptr<QLocalSocket>> held;
    for (int i = 0; i < 12; ++i) {
        // The vector owns the sockets, which keeps all twelve connections open while the later
        // launches try.
        held.push_back(std::make_unique<QLocalSocket>());
        held.back()->connectToServer(name);
        ASSERT_TRUE(held.back()->waitForConnected(5000));
    }
    // Lets the running source take up the silent connections before the launches start.
    QCoreApplication::processEvents();

    for (int launch = 0; launch < 3; ++launch) {
        DeepLinkSource later(limits);
        // The number makes the links differ, so an earlier launch's link cannot satisfy the wait
        // for this one.
        const QString link = u"zelta://dialog?title=%1"_s.arg(launch);
        EXPECT_EQ(test::runTask(listenOrHandOver(later, name, {link}, limits)), LaunchRole::handedOver) << launch;
        ASSERT_TRUE(test::spinUntil([&] { return received.contains(link); })) << launch;
    }
}

TEST(DeepLinkSource, NobodyListeningMeansThisLaunchIsTheFirst) {
    QTemporaryDir folder;
    const QString name = folder.path() + u"/links"_s;
    test::FakeClock limits(test::FakeClock::Mode::manual);
    EXPECT_FALSE(test::runTask(sendToRunningInstance(name, {u"zelta://dialog"_s}, limits)));
    DeepLinkSource source(limits);
    EXPECT_EQ(test::runTask(listenOrHandOver(source, name, {u"zelta://dialog"_s}, limits)), LaunchRole::first);
}

TEST(DeepLinkSource, FindsTheLinksAmongTheArguments) {
    // The scheme matches in either case, and a link keeps its spelling and order.
    EXPECT_EQ(DeepLinkSource::linksAmong({u"/opt/Kavrin"_s, u"--flag"_s, u"zelta://route?name=import"_s,
                                          u"ZELTA://dialog"_s, u"https://example.com"_s}),
              (QStringList{u"zelta://route?name=import"_s, u"ZELTA://dialog"_s}));
}

} // namespace
} // namespace kavrin
