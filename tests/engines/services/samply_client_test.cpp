#include "engines/services/samply_client.h"

#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "models/change_notifier.h"
#include "run_task.h"
#include "services_sim.h"
#include "standin_http_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <new>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

// A network that hears every upload's progress from its first report on, in the same turn as the
// client hears it.
class WatchedNetwork : public QNetworkAccessManager {
public:
    qint64 uploaded = 0;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, data);
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) { uploaded = sent; });
        return reply;
    }
};

// The client against services-sim on a clock that moves only when the test says.
struct SamplyRun {
    test::ServicesSim sim;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    WatchedNetwork network;
    QString base = sim.url();
    SamplyClient client{network, clock, [this] { return base; }};
    QTemporaryDir dir;
    test::LogCapture log;

    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Nothing that names the token or the signed upload address was logged.
    void expectNoSecretLogged() const {
        const QString all = log.lines().join(u'\n');
        EXPECT_FALSE(all.contains(test::ServicesSim::samplyToken())) << all.toStdString();
        EXPECT_FALSE(all.contains(u"signature"_s)) << all.toStdString();
        EXPECT_FALSE(all.contains(u"samply-upload"_s)) << all.toStdString();
    }
};

// A task that runs on while the test moves the clock.
struct Running {
    bool done = false;
    std::exception_ptr error;
};

QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<Running> running) {
    try {
        co_await std::move(task);
    } catch (...) {
        running->error = std::current_exception();
    }
    running->done = true;
}

std::shared_ptr<Running> start(QCoro::Task<> task) {
    auto running = std::make_shared<Running>();
    track(std::move(task), running);
    return running;
}

QString failureOf(const std::exception_ptr &error) { return error ? errorText(error) : QString(); }

QByteArray someBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    }
    return bytes;
}

TEST(SamplyClient, AnnouncesTheMimeTypeByTheNameItsEndsWith) {
    const std::pair<QString, QString> cases[] = {
        {u"Mix.wav"_s, u"audio/wav"_s},
        {u"Mix 1 final.wav"_s, u"audio/wav"_s},
        {u"Mix.WAV"_s, u"application/octet-stream"_s},
        {u"Mix.mp3"_s, u"audio/mpeg"_s},
        {u"Mix.aiff"_s, u"audio/aiff"_s},
        {u"Mix.aif"_s, u"audio/aiff"_s},
        {u"Mix.flac"_s, u"audio/flac"_s},
        {u"Mix.wav.txt"_s, u"application/octet-stream"_s},
        {u"wav"_s, u"application/octet-stream"_s},
        {u""_s, u"application/octet-stream"_s},
    };
    for (const auto &[name, mime] : cases) {
        EXPECT_EQ(SamplyClient::lookupMimeType(name), mime) << name.toStdString();
    }
}

TEST(SamplyClient, SendsTheTokenOnlyToHttpsOrALoopbackAddress) {
    const std::pair<QString, bool> cases[] = {
        {u"https://samply.app"_s, true},          {u"https://api.samply.app/"_s, true},
        {u"http://127.0.0.1:5000"_s, true},       {u"http://localhost:5000"_s, true},
        {u"http://[::1]:5000"_s, true},           {u"http://samply.app"_s, false},
        {u"http://10.0.0.2"_s, false},            {u"https://user:pw@samply.app"_s, false},
        {u"ftp://127.0.0.1"_s, false},            {u"samply.app"_s, false},
        {u""_s, false},
    };
    for (const auto &[base, taken] : cases) {
        EXPECT_EQ(SamplyClient::isTokenAddress(base), taken) << base.toStdString();
    }
}

TEST(SamplyClient, ListsAndCreatesProjectsWithTheTokenAsBearer) {
    SamplyRun run;
    const QJsonArray projects = test::runTask(run.client.listProjects(test::ServicesSim::samplyToken()));
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[0][u"id"_s].toString(), u"p-ana-1"_s);
    EXPECT_EQ(projects[0][u"creator"_s][u"displayName"_s].toString(), u"Ana"_s);

    test::runTask(run.client.createProject(u"Film Cues"_s, test::ServicesSim::samplyToken()));
    const ordered_json ana = run.sim.samplyProjects()["Ana"];
    ASSERT_EQ(ana.size(), 3u);
    EXPECT_EQ(ana[2]["name"], "Film Cues");

    const ordered_json requests = run.sim.samplyRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["path"], "/api/v0/projects");
    EXPECT_EQ(requests[0]["auth"], "Bearer Ana");
    EXPECT_EQ(requests[0]["accept"], "application/json");
    EXPECT_EQ(requests[1]["method"], "POST");
    EXPECT_EQ(requests[1]["auth"], "Bearer Ana");
    EXPECT_EQ(requests[1]["contentType"], "application/json");
    EXPECT_EQ(requests[1]["body"], (ordered_json{{"name", "Film Cues"}}));
    run.expectNoSecretLogged();
}

TEST(SamplyClient, AnEmptyTokenStillGoesAsABearerWithNothingAfterIt) {
    SamplyRun run;
    EXPECT_THROW(test::runTask(run.client.listProjects(u""_s)), Failure);
    ASSERT_EQ(run.sim.samplyRequests().size(), 1u);
    EXPECT_EQ(run.sim.samplyRequests()[0]["auth"], "Bearer (empty)");
}

TEST(SamplyClient, UploadsTheFileFromDiskToTheTicketsAddressWithItsMetadata) {
    SamplyRun run;
    const QByteArray bytes = someBytes(300 * 1024 + 17);
    const QString path = run.writeFile(u"Song A Mix.wav"_s, bytes);
    test::runTask(run.client.uploadFileToProject(test::ServicesSim::samplyProjectId(),
                                                 test::ServicesSim::samplyToken(), path));

    EXPECT_EQ(run.sim.samplyFile(test::ServicesSim::samplyProjectId(), u"Song A Mix.wav"_s), bytes);
    const ordered_json files = run.sim.samplyFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["contentType"], "audio/wav");

    const ordered_json requests = run.sim.samplyRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/api/v0/projects/p-ana-1/files");
    EXPECT_EQ(requests[0]["auth"], "Bearer Ana");
    // Compared as JSON objects, whatever the order of their keys.
    EXPECT_EQ(nlohmann::json::parse(requests[0]["body"].dump()),
              (nlohmann::json{{"name", "Song A Mix.wav"}, {"mimeType", "audio/wav"}, {"size", bytes.size()}}));
    // The signed address carries its own authority: the token never goes with the bytes.
    EXPECT_EQ(requests[1]["method"], "PUT");
    EXPECT_EQ(requests[1]["auth"], "none");
    EXPECT_EQ(requests[1]["status"], 200);

    EXPECT_TRUE(run.log.contains(u"requesting upload URL for Song A Mix.wav (audio/wav, %1 bytes)..."_s.arg(bytes.size())));
    EXPECT_TRUE(run.log.contains(u"upload URL correctly retrieved:"_s));
    EXPECT_TRUE(run.log.contains(u"file correctly uploaded!"_s));
    run.expectNoSecretLogged();
    // The stand-in's own request log keeps the signature out too.
    for (const auto &request : run.sim.requests()) {
        EXPECT_EQ(request["query"].get<std::string>().find("signature"), std::string::npos) << request.dump();
    }
}

TEST(SamplyClient, SendsTheProjectIdAsOneEncodedSegment) {
    SamplyRun run;
    const QString path = run.writeFile(u"take.aiff"_s, "aiff bytes");
    test::runTask(run.client.uploadFileToProject(u"a/b c?"_s, test::ServicesSim::samplyToken(), path));
    EXPECT_EQ(run.sim.samplyFile(u"a/b c?"_s, u"take.aiff"_s), QByteArray("aiff bytes"));

    // Dot segments can't be kept as one segment: refused before anything leaves.
    for (const QString &id : {u""_s, u"."_s, u".."_s}) {
        EXPECT_THROW(test::runTask(run.client.uploadFileToProject(id, test::ServicesSim::samplyToken(), path)),
                     Failure)
            << id.toStdString();
    }
    EXPECT_EQ(run.sim.samplyRequests().size(), 2u);
}

// Every way a call can go wrong, as the service answers it: the text thrown and the line logged.
TEST(SamplyClient, AnswersEachStatusAsTheServiceMeansIt) {
    struct Case {
        const char *what;
        QString route;
        int status;
        bool omitUrl;
        enum { list, create, upload } call;
        QString thrown; // empty: success
        QString logged;
    };
    const Case cases[] = {
        {"list not found", u"list"_s, 404, false, Case::list, u"HTTP 404: gone away"_s, {}},
        {"created with 201", u"create"_s, 0, false, Case::create, {}, {}},
        {"create fails", u"create"_s, 500, false, Case::create, u"Failed to create project: 500"_s,
         u"Errore: 500 → gone away"_s},
        {"ticket refused", u"ticket"_s, 403, false, Case::upload, u"the upload address was refused (HTTP 403)"_s,
         u"error in request: 403"_s},
        {"ticket without url", u"ticket"_s, 200, true, Case::upload,
         u"the answer to the upload request is not an upload ticket"_s, {}},
        {"PUT answered 201", u"upload"_s, 201, false, Case::upload, u"the upload was answered HTTP 201"_s,
         u"upload error: 201"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SamplyRun run;
        run.sim.samplySwitch(c.route, c.status, u"gone away"_s, c.omitUrl);
        const QString path = run.writeFile(u"Mix.wav"_s, "bytes");
        std::exception_ptr error;
        try {
            switch (c.call) {
            case Case::list:
                test::runTask(run.client.listProjects(test::ServicesSim::samplyToken()));
                break;
            case Case::create:
                test::runTask(run.client.createProject(u"New"_s, test::ServicesSim::samplyToken()));
                break;
            case Case::upload:
                test::runTask(run.client.uploadFileToProject(test::ServicesSim::samplyProjectId(),
                                                             test::ServicesSim::samplyToken(), path));
                break;
            }
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(failureOf(error), c.thrown);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(run.log.contains(c.logged)) << run.log.lines().join(u'\n').toStdString();
        }
        if (c.call == Case::upload) {
            EXPECT_TRUE(run.sim.samplyFiles().empty());
        }
        run.expectNoSecretLogged();
    }
}

TEST(SamplyClient, AnUnreadableFileFailsBeforeAnyRequest) {
    SamplyRun run;
    std::exception_ptr error;
    try {
        test::runTask(run.client.uploadFileToProject(test::ServicesSim::samplyProjectId(),
                                                     test::ServicesSim::samplyToken(), run.dir.filePath(u"gone.wav"_s)));
    } catch (...) {
        error = std::current_exception();
    }
    EXPECT_EQ(failureOf(error), u"gone.wav could not be read"_s);
    EXPECT_TRUE(run.sim.samplyRequests().empty());
}

TEST(SamplyClient, RefusesAnHttpBaseBeforeTheTokenLeaves) {
    SamplyRun run;
    run.base = u"http://samply.example"_s;
    const QString path = run.writeFile(u"Mix.wav"_s, "bytes");
    const std::function<QCoro::Task<>()> calls[] = {
        [&]() -> QCoro::Task<> { co_await run.client.listProjects(test::ServicesSim::samplyToken()); },
        [&]() -> QCoro::Task<> { co_await run.client.createProject(u"New"_s, test::ServicesSim::samplyToken()); },
        [&]() -> QCoro::Task<> {
            co_await run.client.uploadFileToProject(u"p-ana-1"_s, test::ServicesSim::samplyToken(), path);
        },
    };
    for (const auto &call : calls) {
        std::exception_ptr error;
        try {
            test::runTask(call());
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_TRUE(failureOf(error).contains(u"is not https"_s)) << failureOf(error).toStdString();
    }
}

// A ticket may come from anywhere the service likes; the bytes go only to https or loopback, and
// the address stays out of the reason.
TEST(SamplyClient, RefusesATicketAddressThatIsNotHttps) {
    test::StandinHttpServer service{[](test::StandinHttpServer &, httplib::Server &s) {
        s.Post(R"(/api/v0/projects/.+/files)", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"url":"http://storage.example/b/k?X-Signature=s3cr3t","contentType":"audio/wav",)"
                            R"("metadata":{"destination":"d","projectid":"p","boxpath":"b"}})",
                            "application/json");
        });
    }};
    test::FakeClock clock{test::FakeClock::Mode::manual};
    QNetworkAccessManager network;
    SamplyClient client{network, clock, [&] { return service.baseUrl(); }};
    QTemporaryDir dir;
    QFile file(dir.filePath(u"Mix.wav"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();
    test::LogCapture log;
    std::exception_ptr error;
    try {
        test::runTask(client.uploadFileToProject(u"p"_s, u"tok"_s, file.fileName()));
    } catch (...) {
        error = std::current_exception();
    }
    EXPECT_EQ(failureOf(error), u"the upload address is not https"_s);
    EXPECT_FALSE(log.lines().join(u'\n').contains(u"s3cr3t"_s));
}

TEST(SamplyClient, GivesUpAJsonCallAfterThirtySecondsOnTheClock) {
    SamplyRun run;
    run.sim.hold(u"/api/v0/projects"_s);
    const auto running = start([&]() -> QCoro::Task<> {
        co_await run.client.listProjects(test::ServicesSim::samplyToken());
    }());
    ASSERT_TRUE(test::spinUntil([&] { return run.sim.heldRequests(u"/api/v0/projects"_s) == 1; }));
    run.clock.advance(std::chrono::seconds(29));
    QCoreApplication::processEvents();
    EXPECT_FALSE(running->done);
    run.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::spinUntil([&] { return running->done; }));
    EXPECT_THROW(std::rethrow_exception(running->error), TimeoutError);
    run.sim.release(u"/api/v0/projects"_s);
}

TEST(SamplyClient, GivesUpAnUploadAfterSixtySecondsWithoutProgress) {
    SamplyRun run;
    run.sim.samplyStall(true);
    const QString path = run.writeFile(u"Mix.wav"_s, someBytes(64 * 1024));
    const auto running = start(run.client.uploadFileToProject(test::ServicesSim::samplyProjectId(),
                                                              test::ServicesSim::samplyToken(), path));
    // The stand-in stalls once it has every byte; the client hears of the last ones on its own
    // time, and each report restarts its 60 s. So the clock moves only after the last report.
    ASSERT_TRUE(test::spinUntil([&] { return run.sim.samplyStalled() == 1 && run.network.uploaded == 64 * 1024; }));
    run.clock.advance(std::chrono::seconds(59));
    QCoreApplication::processEvents();
    EXPECT_FALSE(running->done);
    run.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::spinUntil([&] { return running->done; }));
    EXPECT_EQ(failureOf(running->error), u"the upload made no progress for 60 s"_s);
    run.sim.samplyStall(false);
    run.expectNoSecretLogged();
}

// The stand-in's signed route holds the line the real storage holds: its own signature, once,
// with the ticket's headers; anything else is refused and nothing is kept.
TEST(SamplyStandIn, TakesAnUploadOnlyWithItsSignatureOnceAndTheTicketsHeaders) {
    test::ServicesSim sim;
    httplib::Client client("127.0.0.1", sim.port());
    client.set_default_headers({{"Authorization", "Bearer " + test::ServicesSim::samplyToken().toStdString()}});
    const auto answer = client.Post("/api/v0/projects/p-ana-1/files",
                                    R"({"name":"a.wav","mimeType":"audio/wav","size":5})", "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    const ordered_json ticket = ordered_json::parse(answer->body);
    const std::string url = ticket["url"];
    const std::string target = url.substr(url.find("/samply-upload/"));
    const std::string unsigned_ = target.substr(0, target.find('?'));
    const httplib::Headers right = {{"x-goog-meta-destination", ticket["metadata"]["destination"]},
                                    {"x-goog-meta-projectid", ticket["metadata"]["projectid"]},
                                    {"x-goog-meta-boxpath", ticket["metadata"]["boxpath"]}};
    httplib::Headers noBoxPath = right;
    noBoxPath.erase("x-goog-meta-boxpath");

    struct Case {
        const char *what;
        std::string target;
        httplib::Headers headers;
        int status;
    };
    const Case cases[] = {
        {"another signature", unsigned_ + "?signature=0000", right, 403},
        {"no signature", unsigned_, right, 403},
        {"its own signature and headers", target, right, 200},
        {"the same signature again", target, right, 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Client plain("127.0.0.1", sim.port());
        const auto put = plain.Put(c.target.c_str(), c.headers, "bytes", "audio/wav");
        ASSERT_TRUE(put);
        EXPECT_EQ(put->status, c.status);
    }
    EXPECT_EQ(sim.samplyFiles().size(), 1u);

    // A ticket used with a header missing is spent and keeps nothing.
    const auto second = client.Post("/api/v0/projects/p-ana-1/files",
                                    R"({"name":"b.wav","mimeType":"audio/wav","size":5})", "application/json");
    const std::string secondUrl = ordered_json::parse(second->body)["url"];
    httplib::Client plain("127.0.0.1", sim.port());
    const auto refused = plain.Put(secondUrl.substr(secondUrl.find("/samply-upload/")).c_str(), noBoxPath, "bytes",
                                   "audio/wav");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(sim.samplyFiles().size(), 1u);
    EXPECT_TRUE(sim.samplyFile(u"p-ana-1"_s, u"b.wav"_s).isEmpty());
}

// A fetch the test finishes by hand, counted per token. The ones left unanswered are called off
// when it goes, so no fetch outlives its test.
struct ControlledFetch {
    std::map<QString, int> calls;
    std::map<QString, std::shared_ptr<OneShot<QJsonArray>>> pending;

    ControlledFetch() = default;
    ControlledFetch(const ControlledFetch &) = delete;
    ControlledFetch &operator=(const ControlledFetch &) = delete;
    ~ControlledFetch() {
        for (const auto &[token, answer] : pending) {
            answer->setException(std::make_exception_ptr(CancelledError("The test ended.")));
        }
        QCoreApplication::processEvents();
    }

    SamplyProjects::Fetch fetch() {
        return [this](QString token) -> QCoro::Task<QJsonArray> {
            ++calls[token];
            auto answer = std::make_shared<OneShot<QJsonArray>>();
            pending[token] = answer;
            co_return co_await answer->wait();
        };
    }
    void answer(const QString &token, QJsonArray projects) { pending.at(token)->setValue(std::move(projects)); }
    void fail(const QString &token, const QString &text) {
        pending.at(token)->setException(std::make_exception_ptr(Failure(text)));
    }
};

QJsonArray projectsNamed(const QString &name) { return QJsonArray{QJsonObject{{u"name"_s, name}}}; }

TEST(SamplyProjects, FetchesEachTokenOnceUntilTheRevisionMoves) {
    ControlledFetch fetch;
    SamplyProjects projects(fetch.fetch());
    auto revision = std::make_shared<ValueNotifier<int>>(0);
    projects.followRevision(revision);
    int changes = 0;
    QObject::connect(&projects, &SamplyProjects::changed, [&] { ++changes; });

    EXPECT_EQ(projects.entry(u"ana"_s).status, SamplyProjects::Entry::Status::loading);
    EXPECT_EQ(changes, 0); // heard later, never inside the call
    ASSERT_TRUE(test::spinUntil([&] { return fetch.calls[u"ana"_s] == 1; }));
    EXPECT_EQ(projects.entry(u"ana"_s).status, SamplyProjects::Entry::Status::loading);
    fetch.answer(u"ana"_s, projectsNamed(u"First"_s));
    ASSERT_TRUE(test::spinUntil([&] { return projects.entry(u"ana"_s).status == SamplyProjects::Entry::Status::ready; }));
    EXPECT_EQ(projects.entry(u"ana"_s).projects, projectsNamed(u"First"_s));
    EXPECT_EQ(changes, 1);

    // Another token is its own entry; the first is not fetched again.
    projects.entry(u"bo"_s);
    ASSERT_TRUE(test::spinUntil([&] { return fetch.calls[u"bo"_s] == 1; }));
    fetch.fail(u"bo"_s, u"HTTP 401: bad token bo"_s);
    ASSERT_TRUE(test::spinUntil([&] { return projects.entry(u"bo"_s).status == SamplyProjects::Entry::Status::failed; }));
    // The token never reaches what the dialog may show.
    EXPECT_EQ(projects.entry(u"bo"_s).error, u"HTTP 401: bad token [redacted]"_s);
    EXPECT_EQ(fetch.calls[u"ana"_s], 1);

    revision->setValue(1);
    EXPECT_EQ(projects.entry(u"ana"_s).status, SamplyProjects::Entry::Status::loading);
    ASSERT_TRUE(test::spinUntil([&] { return fetch.calls[u"ana"_s] == 2; }));
}

TEST(SamplyProjects, AFetchStartedBeforeAnInvalidationNeverFillsTheNewCache) {
    ControlledFetch fetch;
    SamplyProjects projects(fetch.fetch());
    projects.entry(u"ana"_s);
    ASSERT_TRUE(test::spinUntil([&] { return fetch.calls[u"ana"_s] == 1; }));
    const auto stale = fetch.pending.at(u"ana"_s);
    projects.invalidate();
    projects.entry(u"ana"_s);
    ASSERT_TRUE(test::spinUntil([&] { return fetch.calls[u"ana"_s] == 2; }));

    stale->setValue(projectsNamed(u"Old token's"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(projects.entry(u"ana"_s).status, SamplyProjects::Entry::Status::loading);
    fetch.answer(u"ana"_s, projectsNamed(u"New token's"_s));
    ASSERT_TRUE(test::spinUntil([&] { return projects.entry(u"ana"_s).status == SamplyProjects::Entry::Status::ready; }));
    EXPECT_EQ(projects.entry(u"ana"_s).projects, projectsNamed(u"New token's"_s));
}

TEST(SamplyProjects, AFetchEndingAfterTheCacheIsGoneTouchesNothing) {
    ControlledFetch fetch;
    // The cache lives in memory the test keeps, so anything an ending fetch writes there shows.
    alignas(SamplyProjects) std::array<std::byte, sizeof(SamplyProjects)> place{};
    auto *projects = new (place.data()) SamplyProjects(fetch.fetch());
    projects->entry(u"ana"_s);
    ASSERT_TRUE(test::spinUntil([&] { return fetch.calls[u"ana"_s] == 1; }));
    projects->~SamplyProjects();
    constexpr std::byte gone{0x5A};
    place.fill(gone);

    fetch.answer(u"ana"_s, projectsNamed(u"First"_s));
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::all_of(place.begin(), place.end(), [&](std::byte b) { return b == gone; }));
}

} // namespace
} // namespace kavrin
