/*
 * Takes the Import screen from having no session to one named in the app bar, by opening an
 * existing Pro Tools session in one test and creating one in the other. SessionRoad fills the
 * providers and the context, then builds the page from them; nextThen goes from the list's button
 * to a tile in the chooser. Both tests set their tool rules before calling nextThen, because
 * tapping the tile sets the work going.
 */
#include "../features/session/session_chooser_rig.h"
#include "app/app_screens.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/posthog_client.h"
#include "features/import/home.h"
#include "features/kit/home_preferences.h"
#include "features/import/internal/wave_forms.h"
#include "local_server_child.h"
#include "models/import/instrument.h"
#include "state/file_notifier.h"
#include "state/import_state_flow_notifier.h"
#include "state/instrument_notifier.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/zelta_app_bar.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using PlainJson = nlohmann::json;

// The Import screen with classified stems and no session, the app bar above it and the app's
// own choosers, on ptsl-sim, the real local server and fake-osascript. No DAW runs yet.
struct SessionRoad {
    SessionRoad() {
        // The server child is already constructed here, so its port, address and secret can go
        // into the context before the widgets are built from it.
        rig.context.endpoints.localServerPort = localServer.port();
        rig.localServerUrl = localServer.address();
        rig.context.endpoints.secretFile = localServer.secret().path();
        rig.context.endpoints.companionSecret = QByteArray::fromStdString(localServer.secret().secret());
        rig.context.analytics = &analytics;
        rig.context.manager = &manager;
        rig.context.screens = appScreens();
        rig.providers.preferences()->setValue(QString::fromLatin1(homePreferenceKey::isPreferencesSet), true);
        rig.utility()->setCurrentDaw(RunningDaw::none);
        std::vector<InstrumentFile> files;
        for (const QString &name : {u"Kick"_s, u"Bass"_s}) {
            auto track = Instrument::create({.color = 0xFFE53935,
                                             .file = ExtendedFile::fromPath(u"/stems/"_s + name + u".wav"_s),
                                             .info = nlohmann::json{{"duration", 12.0}, {"channels", 1}},
                                             .name = name,
                                             .oldName = name + u".wav"_s,
                                             .type = u"Drums"_s});
            // Set by hand in place of classification and peak reading, so the tracks count as
            // finished although no audio is written for them here.
            track->processed = true;
            track->samples = {0.2, 0.9, 0.4};
            rig.providers.read(instrumentNotifierProvider)->addInstrument(track);
            files.push_back(track->file);
        }
        rig.providers.read(fileProvider)->addFiles(files);
        rig.providers.read(importStateFlowProvider)->setConvertingToMono(false);
        page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        bar = new ZeltaAppBar(rig.context, true, false, false, page);
        home = new Home(rig.context);
        // Home is made without a parent; adding it to the column makes the page its owner, so
        // deleting the page deletes both it and the bar.
        column->addWidget(bar);
        column->addWidget(home);
        rig.root->push(page);
        rig.show();
    }
    // The screen goes before the clients it uses.
    ~SessionRoad() { delete page; }

    // Presses "Next" under the list and picks `tile` in the chooser it opens.
    void nextThen(const QString &tile) {
        // Looked up anew on every pass and left null if there is no list, which the failure text
        // below tells apart from a hidden button or a wrong label.
        WaveForms *list = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            list = home->findChild<WaveForms *>();
            return list != nullptr && list->bottomBar().mainButton()->isVisible() &&
                   list->bottomBar().mainButton()->label() == u"Next"_s;
        })) << (list == nullptr ? std::string("no list")
                                : list->bottomBar().mainButton()->label().toStdString() +
                                      (list->bottomBar().mainButton()->isVisible() ? " shown" : " hidden"));
        ZeltaTextButton *next = list->bottomBar().mainButton();
        QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
        // A fatal assertion leaves just this helper, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(rig.waitForChooser());
        EXPECT_EQ(rig.chooser()->title(), u"Select your session or project"_s);
        rig.tap(tile);
    }

    // The order of these members matters: the server is started with the simulator's address and
    // the two clients take the rig's clock, so the rig has to be built first and destroyed last.
    test::ChooserRig rig{test::simSessions("", PlainJson::array(), {{"/Sessions/Road/Road.ptx", PlainJson::array()}})};
    test::LocalServerChild localServer{test::LocalServerChild::Recording::off, {u"--ptsl"_s, rig.sim.address()}};
    PostHogClient analytics{PostHogOptions{.host = u"http://127.0.0.1:9"_s, .apiKey = u"k"_s}, rig.clock};
    ManagerClient manager{u"http://127.0.0.1:9"_s, rig.clock};
    QWidget *page = nullptr;
    ZeltaAppBar *bar = nullptr;
    Home *home = nullptr;
};

TEST(ImportRoad, WithNoSessionNextOpensAnExistingSessionThatTheAppBarThenShows) {
    SessionRoad road;
    const QString path = u"/Sessions/Road/Road.ptx"_s;
    // Ties the command to its effect: an `open` call with this path makes the simulator open that
    // session, which the state check below relies on.
    road.rig.setRules(PlainJson::array({road.rig.userActionRule("open", path.toStdString(), {{"open", path.toStdString()}})}),
                      false);
    road.rig.files.answers.push_back(QStringList{path});
    ASSERT_NO_FATAL_FAILURE(road.nextThen(u"Open existing session or project"_s));

    ASSERT_TRUE(test::spinUntil([&] { return road.bar->rows().sessionText.contains(u"Road"_s); }))
        << road.bar->rows().sessionText.toStdString();
    EXPECT_TRUE(road.bar->rows().sessionText.startsWith(u"Current Pro Tools session: Road"_s));
    EXPECT_EQ(road.rig.session()->sessionSampleRate, 48000);
    EXPECT_TRUE(test::spinUntil([&] { return road.rig.chooser() == nullptr; }));
    // One call with the path as its sole argument. A separate start by name, as the other test
    // expects, would add a second entry and fail here.
    EXPECT_EQ(road.rig.callsOf(u"open"_s), (std::vector<QStringList>{{path}}));
    EXPECT_EQ(road.rig.sim.state()["session"]["path"], path.toStdString());
    EXPECT_TRUE(test::spinUntil([&] { return road.rig.steps.contains(u"focus"_s); }));
}

TEST(ImportRoad, WithNoSessionNextCreatesAProToolsSessionThatTheAppBarThenShows) {
    SessionRoad road;
    // A script containing "New..." triggers the effect, which gives the simulator a session with
    // this name and path; the bar text and sessionPath checked below come from these two values.
    road.rig.setRules(PlainJson::array({road.rig.userActionRule(
                          "osascript", "New...",
                          {{"new", {{"name", "Fresh Start"}, {"path", "/Sessions/Fresh Start/Fresh Start.ptx"}}}})}),
                      false);
    ASSERT_NO_FATAL_FAILURE(road.nextThen(u"Create new Pro Tools session"_s));

    ASSERT_TRUE(test::spinUntil([&] { return road.rig.chooser() == nullptr; }));
    EXPECT_TRUE(test::spinUntil([&] { return road.bar->rows().sessionText.contains(u"Fresh Start"_s); }))
        << road.bar->rows().sessionText.toStdString();
    // Pro Tools wasn't running, so it was started by name before File > New.
    EXPECT_EQ(road.rig.callsOf(u"open"_s), (std::vector<QStringList>{{u"-a"_s, u"Pro Tools"_s}}));
    EXPECT_EQ(road.rig.session()->sessionPath, u"/Sessions/Fresh Start/Fresh Start.ptx"_s);
    // Compared whole and in order: outputs once, then focus twice. There is no wait here, so a
    // step noted late would fail the test.
    EXPECT_EQ(road.rig.steps, (QStringList{u"outputs"_s, u"focus"_s, u"focus"_s}));
}

} // namespace
} // namespace kavrin
