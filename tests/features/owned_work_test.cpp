#include "core/async/one_shot.h"
#include "export/export_categories_rig.h"
#include "features/export/export_settings.h"
#include "features/export/export_settings_page.h"
#include "routing/routing_rig.h"
#include "run_task.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// One screen with its longest flow: opened, the flow started and left waiting, the screen
// destroyed, the wait ended. What the flow resumes into must touch nothing of the screen (under
// the sanitizers any such touch fails the run) and show no failure; what it owes a longer-lived
// store or file is as the scenario checks.
class Scenario {
public:
    virtual ~Scenario() = default;
    // Opens the screen and starts its flow; the flow waits when this returns.
    virtual QWidget *startFlow() = 0;
    // Destroys the screen as its navigator does.
    virtual void destroyScreen() = 0;
    // Ends the wait the flow is in.
    virtual void endTheWait() = 0;
    virtual QStringList shownFailures() = 0;
    // What the user sees once the flow is over.
    virtual void check() = 0;
};

void press(QWidget &page, const QString &name) {
    auto *button = page.findChild<QWidget *>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

void chooseFromPresetMenu(QWidget &page, const QString &entry) {
    press(page, u"exportPresetPicker"_s);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (menu == nullptr || !menu->isVisible() || menu->objectName() != u"exportPresetMenu"_s) {
            continue;
        }
        for (QAction *action : menu->actions()) {
            if (action->text() == entry) {
                action->trigger();
                menu->close();
                return;
            }
        }
    }
    ADD_FAILURE() << "no menu entry " << entry.toStdString();
}

// The export settings page waiting on the user's choice in a file dialog.
class SettingsPageScenario : public Scenario {
public:
    enum class Flow { save, open };
    explicit SettingsPageScenario(Flow flow) : flow_(flow) { test::showForInput(rig_.window); }

    QWidget *startFlow() override {
        rig_.dialogs.gate.emplace();
        rig_.calls.start(showExportSettings(rig_.context));
        QWidget *page = rig_.exportNavigator->top().widget;
        QCoreApplication::processEvents();
        if (flow_ == Flow::save) {
            press(*page, u"savePreset"_s);
        } else {
            chooseFromPresetMenu(*page, u"Open file"_s);
        }
        EXPECT_EQ(rig_.dialogs.askedExtensions.size(), 1u) << "the flow waits on its dialog";
        return page;
    }
    void destroyScreen() override {
        rig_.exportNavigator->pop();
        test::spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return rig_.calls.finished();
        });
    }
    void endTheWait() override {
        if (flow_ == Flow::save) {
            rig_.dialogs.saveAnswers.push_back(path());
        } else {
            const nlohmann::json preset{
                {"categories", nlohmann::json::array({ExportCategory::create(
                                   {.categoryName = u"Strings"_s, .id = u"s"_s})->toJson()})},
                {"version", "export"}};
            QFile file(path());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromStdString(preset.dump()));
            file.close();
            rig_.dialogs.answers.push_back(QStringList{path()});
        }
        rig_.dialogs.gate->setValue();
    }
    QStringList shownFailures() override { return rig_.shown->shown; }
    void check() override {
        if (flow_ == Flow::save) {
            // The user chose where to save before the page went: the preset is still written.
            EXPECT_TRUE(QFile::exists(path()));
        } else {
            // A preset opened for a page that went is loaded into no edited rows.
            for (const auto &category : rig_.working()->categories()) {
                EXPECT_NE(category->categoryName, u"Strings"_s);
            }
        }
        EXPECT_EQ(rig_.storedNames(), (QStringList{u"Drums"_s, u"Bass"_s}));
    }

private:
    QString path() const { return rig_.folder.filePath(u"kept.zelta"_s); }

    Flow flow_;
    test::ExportCategoriesRig rig_;
};

// The routing page giving the tracks their class destinations, waiting for the import outputs.
class RoutingPageScenario : public Scenario {
public:
    QWidget *startFlow() override {
        rig_.routes()->routeOutputs.clear();
        rig_.classes()->setInstrumentClasses(
            {InstrumentClass({.id = u"drums"_s, .name = u"Drums"_s, .routeOutput = u"Bus 1"_s})});
        kick_ = rig_.addTrack(u"Kick"_s);
        kick_->instrumentType = u"drums"_s;
        RoutingPage *page = rig_.open();
        EXPECT_TRUE(page->assigning());
        EXPECT_EQ(rig_.clock.nextDueIn(), 2s) << "the assignment waits for the outputs";
        return page;
    }
    void destroyScreen() override {
        rig_.navigator.pop();
        test::RoutingRig::settle();
        // The page's wait ended with it, not at its next check.
        EXPECT_EQ(rig_.clock.nextDueIn(), std::nullopt);
    }
    void endTheWait() override {
        rig_.routes()->addAllRouteOutputs({{u"Bus 1"_s, u"bus"_s}});
        rig_.clock.advance(10s);
    }
    QStringList shownFailures() override { return {}; }
    void check() override { EXPECT_FALSE(kick_->outputRoute) << "a page that went assigns nothing"; }

private:
    test::RoutingRig rig_;
    std::shared_ptr<Instrument> kick_;
};

struct OwnedWorkCase {
    const char *name;
    std::function<std::unique_ptr<Scenario>()> make;
};

class OwnedWork : public ::testing::TestWithParam<OwnedWorkCase> {};

TEST_P(OwnedWork, AScreenGoneMidFlowIsNeverTouchedAgain) {
    const std::unique_ptr<Scenario> scenario = GetParam().make();
    const QPointer<QWidget> screen = scenario->startFlow();
    ASSERT_FALSE(screen.isNull());
    scenario->destroyScreen();
    ASSERT_TRUE(screen.isNull()) << "the screen was not destroyed";

    scenario->endTheWait();
    // Whatever the flow resumes into runs now.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    const QStringList failures = scenario->shownFailures();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u"; "_s).toStdString();
    scenario->check();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, OwnedWork,
    ::testing::Values(
        OwnedWorkCase{"SettingsPageDuringASave",
                      [] { return std::make_unique<SettingsPageScenario>(SettingsPageScenario::Flow::save); }},
        OwnedWorkCase{"SettingsPageDuringAnOpen",
                      [] { return std::make_unique<SettingsPageScenario>(SettingsPageScenario::Flow::open); }},
        OwnedWorkCase{"RoutingPageDuringItsAutomaticDestinations",
                      [] { return std::make_unique<RoutingPageScenario>(); }}),
    [](const ::testing::TestParamInfo<OwnedWorkCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace kavrin
