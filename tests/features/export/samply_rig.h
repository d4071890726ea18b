/*
 * Gives Samply tests their services without widgets, and on top of them a window whose navigator
 * can host the library dialog. Project lists come from memory through a fetch that counts, waits
 * or throws by token, while project creation and artwork travel over HTTP to a loopback server. A
 * test fills the library, failures or gate first, then acts, then reads the counts and recorded
 * requests. Server handlers guard their recordings with a mutex.
 */
#pragma once

#include "base/async/one_shot.h"
#include "models/export/export_data_model.h"
#include "engines/services/samply_client.h"
#include "fake_clock.h"
#include "platform/secret_store.h"
#include "popup_calls.h"
#include "recording_error_presenter.h"
#include "recording_url_opener.h"
#include "run_task.h"
#include "features/export/internal/samply_library_dialog.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "standin_http_server.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/samply_token.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kavrin::test {

// Encodes in memory, so no file is needed. PNG data holds zero bytes; the std::string keeps them
// because it carries its length.
inline std::string pngBytes() {
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(QColor(0x20, 0x90, 0xE0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The library's services, without widgets: the token in a memory secret store, the project lists
// from a counting fetch (held while `holdFetches`), and a loopback server that answers project
// creation and serves artwork. The cache drops its lists whenever the token revision moves, as the
// app's start-up makes it.
struct SamplyServices {
    SamplyServices() {
        // The context gets plain pointers into this object, so the rig must stay alive for as long
        // as the context is used.
        context.clock = &clock;
        context.secrets = &secrets;
        context.urlOpener = &opener;
        context.errorPresenter = presenter;
        context.samply = &client;
        context.samplyProjects = &projects;
        context.linkGlobals.samplyLoginUrl = QStringLiteral("https://zelta.example/auth/partner/samply");
        projects.followRevision(container.read(samplyTokenRevisionProvider));
    }

    // Rig and token are parameters, so they live in the coroutine's frame across the wait. The
    // count rises before the wait, which lets a test see that a held request has begun; failures
    // and lists are looked up after it, so a change made meanwhile decides the outcome. A token
    // without a library entry yields an empty list.
    static QCoro::Task<QJsonArray> fetch(SamplyServices *rig, QString token) {
        ++rig->fetches[token];
        if (rig->holdFetches) {
            co_await rig->fetchGate.wait();
        }
        if (rig->failing.contains(token)) {
            throw Failure(QStringLiteral("HTTP 500: down"));
        }
        // A copy: co_return moves from what it is given.
        QJsonArray projects = rig->library[token];
        co_return projects;
    }

    void routes(StandinHttpServer &self, httplib::Server &http) {
        http.Post("/api/v0/projects", self.recorded([this](const httplib::Request &request, httplib::Response &response) {
            // Runs on a server thread while the test may be reading. Both lists grow by one under
            // the same lock, so equal positions belong to the same request.
            const std::lock_guard lock(mutex);
            createBodies.push_back(request.body);
            createAuthorizations.push_back(request.get_header_value("Authorization"));
            response.status = createStatus;
            response.set_content(R"({"id":"new"})", "application/json");
        }));
        http.Get("/art/ok.png", [png = pngBytes()](const httplib::Request &, httplib::Response &response) {
            response.set_content(png, "image/png");
        });
        http.Get("/art/missing.png", [](const httplib::Request &, httplib::Response &response) { response.status = 404; });
        // Held while the server holds its answers.
        http.Get("/art/held.png", self.recorded([png = pngBytes()](const httplib::Request &, httplib::Response &response) {
            response.set_content(png, "image/png");
        }));
    }

    QString art(const char *name) const { return server.baseUrl() + QStringLiteral("/art/") + QLatin1String(name); }

    void storeToken(const QString &token) { runTask(secrets.write(samplyTokenKey(), token)); }
    int revision() { return container.read(samplyTokenRevisionProvider)->value(); }
    std::shared_ptr<ExportDataModel> model() { return container.read(exportProvider); }
    // Copies under the lock, so the caller can walk the result while further requests arrive.
    std::vector<std::string> bodies() {
        const std::lock_guard lock(mutex);
        return createBodies;
    }

    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
    MemorySecretStore secrets;
    RecordingUrlOpener opener;
    std::shared_ptr<RecordingErrorPresenter> presenter = std::make_shared<RecordingErrorPresenter>();

    std::map<QString, QJsonArray> library;
    std::map<QString, int> fetches;
    QSet<QString> failing;
    bool holdFetches = false;
    OneShot<void> fetchGate;
    SamplyProjects projects{[this](QString token) { return fetch(this, std::move(token)); }};

    std::mutex mutex;
    int createStatus = 201;
    std::vector<std::string> createBodies;
    std::vector<std::string> createAuthorizations;
    // Declared after the mutex and the recordings its handlers use, and therefore destroyed before
    // them.
    StandinHttpServer server{[this](StandinHttpServer &self, httplib::Server &http) { routes(self, http); }};
    QNetworkAccessManager network;
    FakeClock clock{FakeClock::Mode::manual};
    SamplyClient client{network, clock, [this] { return server.baseUrl(); }};
};

// The dialog's world: the services, and the root navigator in a window.
struct SamplyRig : SamplyServices {
    SamplyRig() {
        window.resize(900, 720);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new Navigator(&context.navigatorKey, &window);
        layout->addWidget(root);
        // A plain bottom page gives open() a top entry to inspect before the dialog arrives; the
        // cast fails on it, so the wait goes on.
        root->push(new QWidget);
    }

    // Opens the dialog as the Samply button does and waits until it shows.
    SamplyLibraryDialog *open() {
        calls.start(showSamplyFilesystem(context));
        // Uses EXPECT because gtest's ASSERT macros can't stand in a function that returns a
        // value. If the dialog never shows, the failure is recorded and the caller gets null.
        EXPECT_TRUE(spinUntil([&] { return qobject_cast<SamplyLibraryDialog *>(root->top().widget) != nullptr; }));
        auto *dialog = qobject_cast<SamplyLibraryDialog *>(root->top().widget);
        if (dialog != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }

    QWidget window;
    Navigator *root = nullptr;
    PopupCalls calls;
};

// An argument left out is a null QString and its key stays absent; an empty but non-null one is
// still written. With id "p1", name "Song" and creator "Band" the object has id, name and a nested
// creator.displayName, but no artwork.
inline QJsonObject project(const QString &id, const QString &name, const QString &artwork = {}, const QString &creator = {}) {
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    if (!artwork.isNull()) {
        object.insert(QStringLiteral("artwork"), artwork);
    }
    if (!creator.isNull()) {
        object.insert(QStringLiteral("creator"), QJsonObject{{QStringLiteral("displayName"), creator}});
    }
    return object;
}

} // namespace kavrin::test
