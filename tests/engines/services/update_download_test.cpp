/*
 * Runs downloadFile against a local HTTP server and checks the status it returns together with
 * what it leaves on disk. DownloadRun owns everything one download needs, and its get() waits for
 * the result, so each test reads as a plain call. isUpdateSource, which judges addresses alone, is
 * also checked without any network traffic.
 */
#include "engines/services/update_download.h"

#include "fake_clock.h"
#include "log_capture.h"
#include "run_task.h"
#include "standin_http_server.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A download server that answers each path its own way.
struct DownloadRun {
    test::StandinHttpServer server{[](test::StandinHttpServer &, httplib::Server &s) {
        s.Get("/archive.zip", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(1000, 'z'), "application/zip");
        });
        s.Get("/to-http", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("http://127.0.0.1:1/archive.zip");
        });
        // Announces 1 MiB up front, so the client can tell from the length alone that the body is
        // past the bound.
        s.Get("/huge.zip", [](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(1 << 20, "application/zip",
                                     [](size_t, size_t length, httplib::DataSink &sink) {
                                         const std::string chunk(std::min<size_t>(length, 4096), 'h');
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                     });
        });
        // A chunked body carries no length, so only counting the received bytes can reveal that it
        // is too big. The server stops by itself after about 1 MiB, so the case ends even if the
        // client keeps reading.
        s.Get("/unbounded.zip", [](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/zip", [](size_t offset, httplib::DataSink &sink) {
                if (offset > (1 << 20)) {
                    sink.done();
                    return true;
                }
                const std::string chunk(4096, 'u');
                sink.write(chunk.data(), chunk.size());
                return true;
            });
        });
    }};
    test::FakeClock clock{test::FakeClock::Mode::manual};
    QNetworkAccessManager network;
    QTemporaryDir dir;
    // Built from `dir`, so it has to be declared after it.
    QString target = dir.filePath(u"archive.zip"_s);

    DownloadStatus get(const QString &url) {
        // The bound of 64 KiB lies between the 1000-byte archive and the two bodies of about 1
        // MiB.
        return test::runTask(downloadFile(network, clock, DownloadRequest{QUrl(url), target, 64 * 1024, 2}));
    }
};

TEST(UpdateDownload, TakesOnlyWhatComesFromAnHttpsSourceWithinTheBound) {
    struct Case {
        const char *what;
        QString path;
        DownloadStatus status;
    };
    for (const Case &c : {Case{"a whole archive", u"/archive.zip"_s, DownloadStatus::complete},
                          Case{"a redirect to plain http", u"/to-http"_s, DownloadStatus::failed},
                          Case{"a length past the bound", u"/huge.zip"_s, DownloadStatus::tooLarge},
                          Case{"a body past the bound", u"/unbounded.zip"_s, DownloadStatus::tooLarge},
                          Case{"nothing there", u"/missing.zip"_s, DownloadStatus::notFound}}) {
        SCOPED_TRACE(c.what);
        // A new server and folder for each case, so a file from a completed download can't be
        // mistaken for a leftover of a failed one.
        DownloadRun run;
        EXPECT_EQ(run.get(run.server.baseUrl() + c.path), c.status);
        EXPECT_EQ(QFile::exists(run.target), c.status == DownloadStatus::complete);
        if (c.status == DownloadStatus::complete) {
            EXPECT_EQ(QFileInfo(run.target).size(), 1000);
            // Qt's permission flags are hexadecimal digits: 0x0070 is the group's and 0x0007
            // everyone else's, so only the owner may have access.
            EXPECT_EQ(QFile(run.target).permissions() & 0x0077, 0);
        }
    }
}

TEST(UpdateDownload, NoRequestLeavesForAnAddressThatIsNotHttpsOrLoopback) {
    // Credentials in the address rule it out even with https, and a loopback host doesn't excuse
    // ftp.
    for (const QString &url : {u"http://downloads.kavrin.app/a.zip"_s, u"ftp://127.0.0.1/a.zip"_s,
                               u"https://user:pw@downloads.kavrin.app/a.zip"_s, u"file:///etc/passwd"_s}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(isUpdateSource(QUrl(url)));
    }
    EXPECT_TRUE(isUpdateSource(QUrl(u"https://downloads.kavrin.app/a.zip"_s)));
    EXPECT_TRUE(isUpdateSource(QUrl(u"http://127.0.0.1:8080/a.zip"_s)));
    DownloadRun run;
    // A refused address comes back as a status, not as an exception.
    EXPECT_EQ(run.get(u"http://downloads.kavrin.app/a.zip"_s), DownloadStatus::failed);
}

} // namespace
} // namespace kavrin
