/*
 * Opens the two export output pickers as a user would, the one for a category and the one for the
 * mix source, and checks what they show, read and write. The fixture keeps the stores in one
 * provider container, and reads of the Pro Tools outputs run as osascript calls answered by a fake
 * tool. A test usually sets up the stores, builds a picker in the window, opens its menu and looks
 * at the entries, the scripts run and the rebuild count. Both pickers report to the same counter,
 * so the tests reset it or add up both. The stores and the DAW seams have to be set before a menu
 * is opened, since the opening decides whether to read.
 */
#include "features/routing/export_output_pickers.h"

#include "base/async/detached.h"
#include "base/async/process_runner.h"
#include "engines/daw/daw_services.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "features/kit/output_picker_button.h"
#include "features/kit/routing_menu_body.h"
#include "log_capture.h"
#include "models/export/export_category.h"
#include "models/export/export_data_model.h"
#include "picker_rig.h"
#include "standin_processes.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/utility_states.h"
#include "ui/controls/zelta_menu_search_field.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

constexpr int kReadGuardMs = 20000;

using test::openMenu;

// The Pro Tools I/O Setup as fake-osascript answers the three export reads.
nlohmann::json ioSetupRules() {
    // The last marker is also contained in the two longer ones, so the more specific rules stand
    // first; keep that order. The first two answers carry one part each and the last carries both
    // parts around its separator line, so a full read adds two outputs either way: Analog 1-2 and
    // Drum Bus.
    return {{"rules",
             {{{"tool", "osascript"},
               {"contains", "-- kavrin:ioSetupExportOutputs"},
               {"stderr", "Checked.\n|||\nActive. Analog 1-2\n|||\nStereo\n"}},
              {{"tool", "osascript"},
               {"contains", "-- kavrin:ioSetupExportBuses"},
               {"stderr", "Checked.\n|||\nActive. Drum Bus\n|||\nStereo\n"}},
              {{"tool", "osascript"},
               {"contains", "-- kavrin:ioSetupExport"},
               {"stderr", "Checked.\nActive. Analog 1-2\nStereo\n@@@Zelta@@@\nChecked.\nActive. Drum Bus\nStereo\n"}}}}};
}

// The export twins in a window, over Pro Tools answered by the osascript stand-in.
class ExportPickers : public ::testing::Test {
protected:
    ExportPickers() {
        tools.setRules(ioSetupRules());
        window.resize(400, 300);
    }

    // Needed before opening a picker whose read should succeed. A test that skips it gets a read
    // that fails at once, which the failure test relies on.
    void withDaw() {
        container.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{
                                   .clock = clock, .processes = processes, .applications = applications.path()}));
        container.read(utilityStatesProvider)->setDawSession(Daw::protools);
    }

    // The callback counts how often the picker asks its caller to rebuild; the mix source counts
    // into the same field.
    OutputPickerButton *category(const std::shared_ptr<ExportCategory> &c) {
        return place(selectOutputCategory(&window, container, root, c, [this] { ++rebuilds; }));
    }

    OutputPickerButton *mixSource() {
        return place(selectMixSourcePrint(&window, container, [this] { ++rebuilds; }));
    }

    // Fixes position and width but keeps the height the picker gave itself, which the label test
    // then compares with 34 and 38.
    OutputPickerButton *place(QWidget *picker) {
        picker->setGeometry(20, 20, 200, picker->height());
        test::showForInput(window);
        return qobject_cast<OutputPickerButton *>(picker);
    }

    RoutingMenuBody *open(OutputPickerButton *picker) { return test::openPicker(picker); }

    // Names of the osascript calls in the order they were made; calls of other tools are left out.
    QStringList scriptsRun() const {
        QStringList names;
        for (const test::FakeTools::Call &call : tools.calls()) {
            if (call.tool == u"osascript"_s) {
                names << test::scriptNameOf(call.args);
            }
        }
        return names;
    }

    // The order of the fields matters: the processes take their environment from the tools, and
    // both stores are read from the container. On destruction the window goes before the stores
    // and the container it was built over.
    test::InstalledTheme theme;
    test::FakeTools tools;
    test::StandInProcesses processes{tools.processEnvironment()};
    // Manual: the scripts' 20 s limit never runs out while the stand-in answers.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    QTemporaryDir applications;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    NavigatorKey root;
    std::shared_ptr<RouteOutputNotifier> routes = container.read(routeOutputProvider);
    std::shared_ptr<ExportDataModel> data = container.read(exportProvider);
    QWidget window;
    int rebuilds = 0;
};

// The category label drops a leading state word first and then cuts, the mix source only drops the
// state word. "Main Mix Out 1-2" has exactly 16 characters and stays whole; "Stereo Bus Print
// 1-2A" has 21 and becomes its first 16 plus three dots.
TEST_F(ExportPickers, CategoryLabelsAreCutAt16CharactersAndTheMixSourceShowsWhole) {
    struct Case {
        std::optional<RouteOutput> source;
        QString categoryLabel;
        QString mixLabel;
    };
    const Case cases[] = {
        {std::nullopt, u"Select output"_s, u"Select output"_s},
        {RouteOutput{u"Main Mix Out 1-2"_s, u"out"_s}, u"Main Mix Out 1-2"_s, u"Main Mix Out 1-2"_s},
        {RouteOutput{u"Stereo Bus Print 1-2A"_s, u"bus"_s}, u"Stereo Bus Print..."_s, u"Stereo Bus Print 1-2A"_s},
        {RouteOutput{u"Active. Stereo Bus Print 1-2A"_s, u"bus"_s}, u"Stereo Bus Print..."_s,
         u"Stereo Bus Print 1-2A"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mixLabel.toStdString());
        // The mix source takes its output from the export data, the category picker from its own
        // category, so both get the same value before the pickers are built.
        data->routeOutput = c.source;
        OutputPickerButton *categoryPicker = category(ExportCategory::create({.routeOutput = c.source}));
        OutputPickerButton *mixPicker = mixSource();
        EXPECT_EQ(categoryPicker->label(), c.categoryLabel);
        EXPECT_EQ(mixPicker->label(), c.mixLabel);
        EXPECT_EQ(categoryPicker->height(), 34);
        EXPECT_EQ(mixPicker->height(), 38);
        delete categoryPicker;
        delete mixPicker;
    }
}

// A known list is never read again. With an empty list the category picker reads whether routing
// is on or off, using one script for outputs and one for buses, while the mix source reads with a
// single script and only while routing is off.
TEST_F(ExportPickers, EachOpeningReadsOnlyWhereItsPartSaysSo) {
    struct Case {
        const char *name;
        bool categoryPicker;
        bool routingOn;
        bool listKnown;
        QStringList scripts;
    };
    const Case cases[] = {
        {"category, empty list", true, false, false, {u"ioSetupExportOutputs"_s, u"ioSetupExportBuses"_s}},
        {"category, routing on", true, true, false, {u"ioSetupExportOutputs"_s, u"ioSetupExportBuses"_s}},
        {"category, list known", true, false, true, {}},
        {"mix source, empty list", false, false, false, {u"ioSetupExport"_s}},
        {"mix source, routing on", false, true, false, {}},
        {"mix source, list known", false, false, true, {}},
    };
    withDaw();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tools.setRules(ioSetupRules());
        const std::size_t before = tools.calls().size();
        routes->setRoutingActive(c.routingOn);
        // Sets the list anew for each case, which also drops what an earlier case's read added.
        // The sizes tell the cases apart: one entry when the list was known, two after a read,
        // none when nothing was read.
        routes->setRouteOutputsExport(c.listKnown ? std::vector<RouteOutput>{{u"Bus 7"_s, u"bus"_s}}
                                                  : std::vector<RouteOutput>{});
        rebuilds = 0;
        OutputPickerButton *picker = c.categoryPicker ? category(ExportCategory::create({})) : mixSource();
        // Capturing starts once the picker is built, so the lines checked below come from opening
        // it.
        test::LogCapture log;
        RoutingMenuBody *body = open(picker);
        ASSERT_NE(body, nullptr);
        if (!c.scripts.isEmpty()) {
            // The menu is up while the read runs and shows what it adds.
            EXPECT_TRUE(QTest::qWaitFor([&] { return body->shownEntries().size() == 2; }, kReadGuardMs));
            // The category picker rebuilds its caller once after the read, so it gets the full
            // limit. For the mix source the limit is zero: the wait gives false at once, which is
            // the expected value, because its read asks for no rebuild.
            EXPECT_EQ(QTest::qWaitFor([&] { return rebuilds == 1; }, c.categoryPicker ? kReadGuardMs : 0),
                      c.categoryPicker);
        } else {
            EXPECT_EQ(body->shownEntries().size(), c.listKnown ? 1u : 0u);
            EXPECT_EQ(rebuilds, 0);
        }
        // The offset counts the calls of every tool while the list holds osascript calls alone, so
        // the cut fits as long as osascript is the one tool run here.
        EXPECT_EQ(scriptsRun().mid(qsizetype(before)), c.scripts);
        // The category picker always logs the list it found.
        const QString known = c.listKnown ? u"[RouteOutput(Bus 7, bus)]"_s : u"[]"_s;
        EXPECT_EQ(log.contains(known), c.categoryPicker);
        // With a null widget QTest sends the key to the open popup. The menu has to close before
        // its picker is deleted, so that the next case starts without one.
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
        delete picker;
    }
}

TEST_F(ExportPickers, TheMenuListsTheExportOutputsMixedAndUntaggedWithOneEmptyLine) {
    // Goes into the import list, which the export menu must leave out; the expected names below do
    // not contain it.
    routes->addAllRouteOutputs({{u"Import Out"_s, u"out"_s}});
    routes->setRouteOutputsExport({{u"Analog 1-2"_s, u"out"_s}, {u"Drum Bus"_s, u"bus"_s}, {u"Analog 3-4"_s, u"out"_s}});
    OutputPickerButton *picker = mixSource();
    RoutingMenuBody *body = open(picker);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->tabs(), nullptr);
    EXPECT_EQ(body->width(), 240);
    EXPECT_EQ(body->searchField()->placeholderText(), u"Search output\u2026"_s);
    // Puts the tag in front of the name, so an entry that carried a tag would fail the comparison
    // with the plain names.
    const auto names = [&] {
        QStringList shown;
        for (const RouteEntry &entry : body->shownEntries()) {
            shown << entry.tag + entry.output.getDisplayName();
        }
        return shown;
    };
    EXPECT_EQ(names(), (QStringList{u"Analog 1-2"_s, u"Drum Bus"_s, u"Analog 3-4"_s}));
    QTest::keyClicks(static_cast<QWidget *>(nullptr), u"a"_s);
    EXPECT_EQ(names(), (QStringList{u"Analog 1-2"_s, u"Analog 3-4"_s}));
    // The search field still holds the "a" typed before, so the text searched for is now "azz".
    QTest::keyClicks(static_cast<QWidget *>(nullptr), u"zz"_s);
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(body->emptyText(), u"No outputs found"_s);
}

// Covers a choice by keyboard and one by mouse. Each must write the output, relabel the picker and
// call the rebuild callback, without the changed object notifying its listeners.
TEST_F(ExportPickers, AChoiceWritesTheStoresOutputQuietlyThenRebuildsTheCaller) {
    routes->setRouteOutputsExport({{u"Analog 1-2"_s, u"out"_s}, {u"Stereo Bus Print 1-2A"_s, u"bus"_s}});
    const auto target = ExportCategory::create({.categoryName = u"Drums"_s});
    int notified = 0;
    Subscriptions listening;
    listening.listen(target, [&] { ++notified; });
    listening.listen(data, [&] { ++notified; });

    OutputPickerButton *categoryPicker = category(target);
    ASSERT_NE(open(categoryPicker), nullptr);
    // The highlight starts on the first row, so one step down and Return choose the second entry,
    // the bus.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Down);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    EXPECT_EQ(openMenu(), nullptr);
    ASSERT_TRUE(target->routeOutput.has_value());
    EXPECT_EQ(target->routeOutput->name, u"Stereo Bus Print 1-2A"_s);
    EXPECT_EQ(categoryPicker->label(), u"Stereo Bus Print..."_s);

    OutputPickerButton *mixPicker = mixSource();
    RoutingMenuBody *body = open(mixPicker);
    ASSERT_NE(body, nullptr);
    QTest::mouseClick(body->list(), Qt::LeftButton, {}, body->list()->rowRect(0).center());
    ASSERT_TRUE(data->routeOutput.has_value());
    EXPECT_EQ(data->routeOutput->name, u"Analog 1-2"_s);
    EXPECT_EQ(mixPicker->label(), u"Analog 1-2"_s);

    // Checked before the notification sent by hand below, which would raise this count as well.
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(rebuilds, 2);

    // Someone else changing the export settings relabels the mix source.
    data->routeOutput = RouteOutput{u"Drum Bus"_s, u"bus"_s};
    // Writing the field alone tells nobody; this call is what makes the open picker's label
    // follow.
    data->notifyListeners();
    EXPECT_EQ(mixPicker->label(), u"Drum Bus"_s);
}

TEST_F(ExportPickers, ACategoryReadFailureIsShownInTheOpenMenuInsteadOfAnEmptyList) {
    // No DAW seams in this run: the read fails at once.
    QStringList uncaught;
    // Catches errors that would escape the read, so the test can show that the failure ends up in
    // the menu and nowhere else.
    const UncaughtErrorHandler previous =
        setUncaughtErrorHandler([&](const QString &text, const QString &) { uncaught << text; });
    test::LogCapture log;
    OutputPickerButton *picker = category(ExportCategory::create({}));
    RoutingMenuBody *body = open(picker);
    QCoreApplication::processEvents();
    // Restored before the first assertion that can leave the test early, because the handler
    // refers to a local list.
    setUncaughtErrorHandler(previous);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(uncaught.isEmpty());
    // The menu stays up after the failure instead of closing.
    EXPECT_EQ(openMenu(), body->window());
    const QString said = body->emptyText();
    EXPECT_TRUE(said.startsWith(u"The outputs could not be read: "_s)) << said.toStdString();
    // Something has to follow the fixed opening words, so the user also sees a reason.
    EXPECT_GT(said.size(), qsizetype(u"The outputs could not be read: "_s.size()));
    auto *line = body->findChild<QLabel *>(u"emptyText"_s);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), said);
    EXPECT_TRUE(log.contains(u"The export outputs could not be read: "_s));
    // A failed read changed nothing, so the caller is not asked to rebuild.
    EXPECT_EQ(rebuilds, 0);
    // A search without a hit still says so plainly.
    QTest::keyClicks(body->searchField(), u"zz"_s);
    EXPECT_EQ(body->emptyText(), u"No outputs found"_s);
}

} // namespace
} // namespace kavrin
