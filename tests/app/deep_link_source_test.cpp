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
    ASSERT_TRUE(test::runTask(first.listen(name)));
    QStringList received;
    QObject::connect(&first, &DeepLinkSource::linkReceived, [&](const QString &link) { received << link; });

    // The later launch finds the first one running and hands its links over.
    DeepLinkSource second(limits);
    EXPECT_FALSE(test::runTask(second.listen(name)));
    const QStringList links{u"zelta://dialog?title=Hi&message=there"_s, u"zelta://route?name=export"_s};
    EXPECT_TRUE(test::runTask(sendToRunningInstance(name, links, limits)));
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, links);
}

TEST(DeepLinkSource, TurnsAwayPeersPastItsCapWhileThoseItHoldsStillDeliver) {
    QTemporaryDir folder;
    const QString name = folder.path() + u"/links"_s;
    test::FakeClock limits(test::FakeClock::Mode::manual);
    DeepLinkSource source(limits);
    ASSERT_TRUE(test::runTask(source.listen(name)));
    QStringList received;
    QObject::connect(&source, &DeepLinkSource::linkReceived, [&](const QString &link) { received << link; });

    // Peers that connect and send nothing, as many as are taken, and one more.
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < 9; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(name);
        ASSERT_TRUE(peers.back()->waitForConnected(5000));
    }
    ASSERT_TRUE(test::spinUntil([&] { return peers.back()->state() == QLocalSocket::UnconnectedState; }));

    for (std::size_t i = 0; i + 1 < peers.size(); ++i) {
        EXPECT_EQ(peers[i]->state(), QLocalSocket::ConnectedState) << i;
    }
    peers.front()->write("zelta://dialog?title=Held\n");
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received, QStringList{u"zelta://dialog?title=Held"_s});
}

TEST(DeepLinkSource, NobodyListeningMeansThisLaunchIsTheFirst) {
    QTemporaryDir folder;
    const QString name = folder.path() + u"/links"_s;
    test::FakeClock limits(test::FakeClock::Mode::manual);
    EXPECT_FALSE(test::runTask(sendToRunningInstance(name, {u"zelta://dialog"_s}, limits)));
    DeepLinkSource source(limits);
    EXPECT_TRUE(test::runTask(source.listen(name)));
}

TEST(DeepLinkSource, FindsTheLinksAmongTheArguments) {
    EXPECT_EQ(DeepLinkSource::linksAmong({u"/opt/Kavrin"_s, u"--flag"_s, u"zelta://route?name=import"_s,
                                          u"ZELTA://dialog"_s, u"https://example.com"_s}),
              (QStringList{u"zelta://route?name=import"_s, u"ZELTA://dialog"_s}));
}

} // namespace
} // namespace kavrin
