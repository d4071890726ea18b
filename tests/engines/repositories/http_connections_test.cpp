/*
 * Covers a reader that takes an HTTP answer piece by piece and the connections that requests
 * share. The reader tests feed raw bytes and look at the state, the status, the body and whether
 * the connection can be kept. The connection tests send requests over loopback to ScriptedPeer,
 * which plays back prepared answers and counts connections, so a reused connection shows as a
 * count that doesn't rise. Both halves hold to one rule: after an answer that was cut short or ran
 * up to the close, the connection is not used again.
 */
#include "engines/repositories/http_answer_reader.h"
#include "engines/repositories/http_connections.h"

#include "base/async/errors.h"

#include "fake_clock.h"
#include "run_task.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kavrin {
namespace {

using State = HttpAnswerReader::State;

// What a reader makes of `answer` fed in pieces of `piece` bytes, then, when `close`, the close.
struct Read {
    State state;
    std::optional<int> status;
    QByteArray body;
    bool keeps;
};

// The last piece is cut to what is left, because sliced() must not reach past the end. An empty
// answer never enters the loop, so the close is then the one thing the reader hears of.
Read readInPieces(const QByteArray &answer, qsizetype piece, bool close) {
    HttpAnswerReader reader;
    for (qsizetype at = 0; at < answer.size(); at += piece) {
        reader.take(QByteArrayView(answer).sliced(at, std::min(piece, answer.size() - at)));
    }
    if (close) {
        reader.closed();
    }
    return {reader.state(), reader.status(), reader.body(), reader.keepsConnection()};
}

// In the chunked case "4;x=y" announces 4 bytes, "Wiki", with the extension ignored; 5 more,
// "pedia", follow, the 0 ends the body, and the trailer is read but not added to it. An interim
// 100 is passed over and the status is that of the 201 behind it. Without a length, nothing but
// the close can complete an answer. A status of 0 in the table marks an answer whose status and
// body are not checked.
TEST(HttpAnswerReader, ReadsEachWayAnAnswerEndsWhateverPiecesItComesIn) {
    const struct {
        const char *name;
        QByteArray answer;
        bool closedAfter;
        State state;
        int status;
        QByteArray body;
        bool keeps;
    } cases[] = {
        {"stated length", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}", false,
         State::complete, 200, "{\"a\":1}", true},
        {"stated length, the peer closes", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok", false,
         State::complete, 200, "ok", false},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nWiki\r\n5\r\npedia\r\n0\r\nT: 1\r\n\r\n", false,
         State::complete, 200, "Wikipedia", true},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nx",
         false, State::complete, 201, "x", true},
        {"no length: up to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", true, State::complete, 200, "all of it",
         false},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, State::complete, 204, "", true},
        {"an error status is an answer", "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\n\r\n", false,
         State::complete, 501, "", true},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", true, State::malformed, 200, "half",
         false},
        {"a chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nhalf", true,
         State::malformed, 200, "half", false},
        {"bytes past the end", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", false, State::malformed, 200,
         "ok", false},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false, State::malformed, 0, "", false},
        {"two lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", false,
         State::malformed, 0, "", false},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\nok", false, State::malformed,
         0, "", false},
        {"nothing came before the close", "", true, State::malformed, 0, "", false},
    };
    for (const auto &c : cases) {
        // Pieces of one byte split each line ending and number, pieces of three move the cuts
        // about, and 4096 hands over any of these answers whole. With single bytes "okEXTRA" is
        // complete after "ok" and turns malformed with the E, so complete is not final.
        for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(4096)}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Read read = readInPieces(c.answer, piece, c.closedAfter);
            EXPECT_EQ(read.state, c.state);
            if (c.status != 0) {
                EXPECT_EQ(read.status, c.status);
                EXPECT_EQ(read.body, c.body);
            }
            // Checked in every case, also for status 0: a malformed answer must never leave a
            // connection that could be kept.
            EXPECT_EQ(read.keeps, c.keeps);
        }
    }
}

TEST(HttpAnswerReader, AHeadThatNeverEndsIsRefusedOnceItPassesItsBound) {
    HttpAnswerReader reader;
    reader.take("HTTP/1.1 200 OK\r\n");
    // A line is 10 + 1000 + 2 = 1012 bytes, so a hundred of them come to about 101 kB. The
    // reader's bound has to lie below that, and the count keeps the loop finite if it doesn't.
    const QByteArray line = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
    State state = State::reading;
    for (int i = 0; i < 100 && state == State::reading; ++i) {
        state = reader.take(line);
    }
    EXPECT_EQ(state, State::malformed);
}

// A peer on loopback that answers each request with the next of its scripted answers, counting
// the connections it was opened on; after an answer it closes the connection when told to.
class ScriptedPeer : public QObject {
public:
    struct Answer {
        QByteArray bytes;
        bool closeAfter = false;
    };

    explicit ScriptedPeer(std::vector<Answer> answers) : answers_(std::move(answers)) {
        // Port 0 lets the system choose a free one, which url() then asks the server for; runs
        // side by side don't collide.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // A loop, because several connections can be waiting when the signal is handled.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                ++connections_;
                // The socket is also the context of the handler, so the handler goes when the
                // socket does and can't be called with a dangling pointer.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(*socket); });
            }
        });
    }

    // The path is put in last, so a percent sign in it isn't taken for a place marker.
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path)); }
    int connections() const { return connections_; }
    const std::vector<QByteArray> &requests() const { return requests_; }
    // Closes every connection it holds, as a companion does with one left idle.
    void closeIdle() {
        // QTcpServer makes itself the parent of the sockets it hands out, which is how they can be
        // found here without a list of their own.
        for (QTcpSocket *socket : server_.findChildren<QTcpSocket *>()) {
            socket->close();
        }
    }

private:
    void serve(QTcpSocket &socket) {
        // Kept per socket, since a request may arrive in several pieces and those of two
        // connections must not mix.
        QByteArray &pending = pendingOf_[&socket];
        pending += socket.readAll();
        // A request counts as whole at its blank line. That suits requests without a body:
        // anything behind the blank line in the same piece would be thrown away by clear().
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        requests_.push_back(pending.left(headEnd + 4));
        pending.clear();
        // Once the script has run out, a further request gets a 500 instead of leaving the client
        // waiting.
        const Answer answer = next_ < answers_.size() ? answers_[next_++] : Answer{"HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n"};
        socket.write(answer.bytes);
        if (answer.closeAfter) {
            // disconnectFromHost() sends what was written before it closes, so the client gets the
            // full scripted bytes.
            socket.disconnectFromHost();
        }
    }

    QTcpServer server_;
    std::vector<Answer> answers_;
    std::size_t next_ = 0;
    int connections_ = 0;
    std::vector<QByteArray> requests_;
    std::map<QTcpSocket *, QByteArray> pendingOf_;
};

const QByteArray kOk = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";

class HttpConnectionsTest : public ::testing::Test {
protected:
    HttpTransfer send(HttpConnections &connections, const QUrl &url) {
        return test::runTask(connections.send(clock, HttpRequest{.url = url}, {}));
    }

    test::FakeClock clock;
};

TEST_F(HttpConnectionsTest, RequestsOneAfterAnotherGoOnOneConnection) {
    ScriptedPeer peer({{kOk}, {kOk}, {kOk}});
    HttpConnections connections;
    for (int i = 0; i < 3; ++i) {
        const HttpTransfer answer = send(connections, peer.url(QStringLiteral("/drag?x1=1&y1=%1").arg(i)));
        EXPECT_EQ(answer.outcome, HttpTransfer::Outcome::answered);
        EXPECT_EQ(answer.body, "ok");
        // The peer sent "Content-Type"; the lookup must not depend on upper or lower case.
        EXPECT_EQ(answer.header("content-type"), "text/plain");
    }
    EXPECT_EQ(peer.connections(), 1);
    ASSERT_EQ(peer.requests().size(), 3U);
    // The port follows the address in the Host line and changes from run to run, so the comparison
    // stops before it.
    EXPECT_TRUE(peer.requests()[2].startsWith("GET /drag?x1=1&y1=2 HTTP/1.1\r\nHost: 127.0.0.1:")) << peer.requests()[2].toStdString();
}

TEST_F(HttpConnectionsTest, AKeptConnectionThePeerClosedIsReplacedAndTheRequestAnswered) {
    ScriptedPeer peer({{kOk}, {kOk}});
    HttpConnections connections;
    ASSERT_EQ(send(connections, peer.url(QStringLiteral("/a"))).outcome, HttpTransfer::Outcome::answered);
    // The client still holds this connection as a kept one and has to cope with it being closed
    // when it sends next.
    peer.closeIdle();
    const HttpTransfer second = send(connections, peer.url(QStringLiteral("/b")));
    EXPECT_EQ(second.outcome, HttpTransfer::Outcome::answered);
    EXPECT_EQ(second.body, "ok");
    EXPECT_EQ(peer.connections(), 2);
    // Two requests over two connections: /b reached the peer once, on the new connection.
    EXPECT_EQ(peer.requests().size(), 2U);
}

TEST_F(HttpConnectionsTest, AnAnswerCutShortIsNoAnswerAndItsConnectionIsNotKept) {
    // 100 bytes are promised and 13 come before the close. If the client quietly tried again it
    // would get the second answer, and the first send would come out as answered; the failure has
    // to reach the caller instead.
    ScriptedPeer peer({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"wave\":[0.1,", true}, {kOk}});
    HttpConnections connections;
    EXPECT_EQ(send(connections, peer.url(QStringLiteral("/wave"))).outcome, HttpTransfer::Outcome::failed);
    EXPECT_EQ(send(connections, peer.url(QStringLiteral("/wave"))).outcome, HttpTransfer::Outcome::answered);
    EXPECT_EQ(peer.connections(), 2);
}

TEST_F(HttpConnectionsTest, AnAnswerThatRunsToTheCloseIsWholeAndItsConnectionIsNotKept) {
    // The peer closes here too, but without a stated length the close is the proper end, so the
    // same event that made the answer above a failure makes this one whole.
    ScriptedPeer peer({{"HTTP/1.0 200 OK\r\n\r\nall of it", true}, {kOk}});
    HttpConnections connections;
    const HttpTransfer first = send(connections, peer.url(QStringLiteral("/a")));
    EXPECT_EQ(first.outcome, HttpTransfer::Outcome::answered);
    EXPECT_EQ(first.body, "all of it");
    EXPECT_EQ(send(connections, peer.url(QStringLiteral("/b"))).outcome, HttpTransfer::Outcome::answered);
    EXPECT_EQ(peer.connections(), 2);
}

TEST_F(HttpConnectionsTest, ARequestUnderWayEndsCalledOffWhenItsConnectionsGo) {
    // A peer that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Held by pointer so that the connections can be destroyed in the middle of the test.
    auto connections = std::make_unique<HttpConnections>();
    auto ended = std::make_shared<QString>();
    // Started without being awaited. What the coroutine needs comes in as parameters, as the
    // lambda itself is gone after this statement; the text is shared so that both sides can hold
    // it. After the await the connections may no longer exist, and they are not touched again.
    [](HttpConnections &on, test::FakeClock &clock, QUrl url, std::shared_ptr<QString> end) -> QCoro::Task<> {
        try {
            co_await on.send(clock, HttpRequest{.url = url}, {});
            *end = QStringLiteral("answered");
        } catch (const CancelledError &) {
            *end = QStringLiteral("called off");
        }
    }(*connections, clock, QUrl(QStringLiteral("http://127.0.0.1:%1/hang").arg(silent.serverPort())), ended);
    // Waits until the connection has reached the server, so that the request is really under way
    // when the connections go.
    ASSERT_TRUE(test::spinUntil([&] { return silent.hasPendingConnections(); }));
    connections.reset();
    // The coroutine may be resumed by the event loop after reset() has returned, so the test keeps
    // it turning. A request left suspended would leave the text empty and fail here.
    ASSERT_TRUE(test::spinUntil([&] { return !ended->isEmpty(); }));
    EXPECT_EQ(*ended, QStringLiteral("called off"));
}

} // namespace
} // namespace kavrin
