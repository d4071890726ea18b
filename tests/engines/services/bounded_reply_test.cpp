#include "engines/services/bounded_reply.h"

#include "base/async/errors.h"
#include "fake_clock.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kavrin {
namespace {

using namespace std::chrono_literals;

// Accepts connections and never answers, so a reply to it runs until something ends it; or, when
// asked, answers every request at once.
class LoopbackPeer {
public:
    explicit LoopbackPeer(bool answers) {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, answers] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                if (answers) {
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        socket->readAll();
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    });
                }
            }
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QNetworkReply *get(QNetworkAccessManager &network) const {
        return network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()))));
    }

private:
    QTcpServer server_;
};

struct BoundedReplyFixture {
    BoundedReplyFixture() { network.setProxy(QNetworkProxy::NoProxy); }
    QNetworkAccessManager network;
    test::FakeClock clock;
};

TEST(BoundedReply, AbortsOnlyARunningReplyWhoseBoundIsStillDue) {
    const struct {
        const char *name;
        std::function<bool()> stillDue;
        bool aborted;
    } cases[] = {
        {"no condition", {}, true},
        {"its phase still runs", [] { return true; }, true},
        {"its phase has ended", [] { return false; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BoundedReplyFixture fixture;
        const LoopbackPeer silent(false);
        std::unique_ptr<QNetworkReply> reply(silent.get(fixture.network));

        const auto expired = abortReplyAfter(fixture.clock, 30s, *reply, c.stillDue);
        // The abort is queued: it must not run inside the call that set the bound.
        EXPECT_FALSE(*expired);
        QCoreApplication::sendPostedEvents();

        EXPECT_EQ(*expired, c.aborted);
        EXPECT_EQ(reply->isFinished(), c.aborted);
        if (c.aborted) {
            EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
        }
        EXPECT_EQ(fixture.clock.delays(), std::vector<std::chrono::milliseconds>{30s});
        reply->abort();
    }
}

TEST(BoundedReply, AReplyThatEndedFirstIsNoTimeOut) {
    BoundedReplyFixture fixture;
    const LoopbackPeer answering(true);
    std::unique_ptr<QNetworkReply> reply(answering.get(fixture.network));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(10'000));

    const auto expired = abortReplyAfter(fixture.clock, 1s, *reply);
    QCoreApplication::sendPostedEvents();

    EXPECT_FALSE(*expired);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), "ok");
}

TEST(BoundedReply, AReplyDeletedBeforeItsBoundIsLeftAlone) {
    BoundedReplyFixture fixture;
    const LoopbackPeer silent(false);
    auto *reply = silent.get(fixture.network);

    const auto expired = abortReplyAfter(fixture.clock, 1s, *reply);
    delete reply;
    QCoreApplication::sendPostedEvents();

    EXPECT_FALSE(*expired);
}

// A manager deletes its replies when it goes (with the service that owns it). The wait on such a
// reply must end, or its frame stays parked for good; and the reply's holder must not delete it again.
TEST(BoundedReply, AWaitOnAReplyWhoseManagerWentEndsCalledOff) {
    const LoopbackPeer silent(false);
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setProxy(QNetworkProxy::NoProxy);
    bool calledOff = false;
    bool ended = false;
    [](QNetworkAccessManager &manager, const LoopbackPeer &peer, bool &calledOff, bool &ended) -> QCoro::Task<> {
        const OwnedReply reply(peer.get(manager));
        try {
            co_await replyFinished(reply.get());
        } catch (const CancelledError &) {
            calledOff = true;
        }
        ended = true;
    }(*network, silent, calledOff, ended);
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(ended);

    network.reset();
    EXPECT_TRUE(test::spinUntil([&] { return ended; }));
    EXPECT_TRUE(calledOff);
}

// The wait resumes from the event loop: a manager that goes between the reply's end and that
// resume takes the reply with it, and the caller must not read it.
TEST(BoundedReply, AReplyGoneBetweenItsEndAndTheResumeEndsTheWaitCalledOff) {
    const LoopbackPeer answering(true);
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = answering.get(*network);
    // Connected before the wait's own handler, so the manager's going is queued before the resume.
    QObject::connect(reply, &QNetworkReply::finished, reply, [&network] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&network] { network.reset(); }, Qt::QueuedConnection);
    });
    EXPECT_THROW(test::runTask(replyFinished(reply)), CancelledError);
    EXPECT_EQ(network, nullptr);
}

TEST(BoundedReply, AWaitOnAnAnsweredReplyEndsWithItsAnswer) {
    BoundedReplyFixture fixture;
    const LoopbackPeer answering(true);
    const OwnedReply reply(answering.get(fixture.network));
    EXPECT_NO_THROW(test::runTask(replyFinished(reply.get())));
    EXPECT_EQ(reply->readAll(), "ok");
}

} // namespace
} // namespace kavrin
