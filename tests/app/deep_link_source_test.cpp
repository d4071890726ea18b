#include "platform/ui/deep_link_source.h"

#include "run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(DeepLinkSource, LinksOfALaterLaunchReachTheRunningInstance) {
    QTemporaryDir folder;
    const QString name = folder.path() + u"/links"_s;
    DeepLinkSource first;
    ASSERT_TRUE(test::runTask(first.listen(name)));
    QStringList received;
    QObject::connect(&first, &DeepLinkSource::linkReceived, [&](const QString &link) { received << link; });

    // The later launch finds the first one running and hands its links over.
    DeepLinkSource second;
    EXPECT_FALSE(test::runTask(second.listen(name)));
    const QStringList links{u"zelta://dialog?title=Hi&message=there"_s, u"zelta://route?name=export"_s};
    EXPECT_TRUE(test::runTask(sendToRunningInstance(name, links)));
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, links);
}

TEST(DeepLinkSource, NobodyListeningMeansThisLaunchIsTheFirst) {
    QTemporaryDir folder;
    const QString name = folder.path() + u"/links"_s;
    EXPECT_FALSE(test::runTask(sendToRunningInstance(name, {u"zelta://dialog"_s})));
    DeepLinkSource source;
    EXPECT_TRUE(test::runTask(source.listen(name)));
}

TEST(DeepLinkSource, FindsTheLinksAmongTheArguments) {
    EXPECT_EQ(DeepLinkSource::linksAmong({u"/opt/Kavrin"_s, u"--flag"_s, u"zelta://route?name=import"_s,
                                          u"ZELTA://dialog"_s, u"https://example.com"_s}),
              (QStringList{u"zelta://route?name=import"_s, u"ZELTA://dialog"_s}));
}

} // namespace
} // namespace kavrin
