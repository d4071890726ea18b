#include "base/async/process_runner.h"
#include "engines/daw/daw_services.h"
#include "fake_tools.h"
#include "features/kit/output_picker_button.h"
#include "print_sections_rig.h"
#include "run_task.h"
#include "standin_processes.h"

#include <QLineEdit>
#include <QTextDocument>
#include <QTemporaryDir>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::PrintSectionsRig;

constexpr Daw kProTools = Daw::protools;
constexpr Daw kLogic = Daw::logicpro;

class PrintFileSettingsSectionTest : public PrintSectionsRig {
protected:
    // Finds the field whether it's visible or not, unlike the helpers below, so its visibility is
    // checked separately.
    QLineEdit *nameEdit() const { return file->findChild<QLineEdit *>(u"fileName"_s); }
    QWidget *mixSource() const { return shown<QWidget>(file, u"mixSourceField"_s); }
    ZeltaCheckbox *masterBox() const { return shown<ZeltaCheckbox>(file, u"bounceInMaster"_s); }
    QWidget *refreshButton() const { return shown<QWidget>(file, u"mixSourceRefresh"_s); }

    // The info icon's tooltip within `parent`, without its wrapping markup; empty when none shows.
    static QString infoText(QWidget *parent) {
        for (auto *icon : parent->findChildren<QWidget *>(u"dialogInfoIcon"_s)) {
            if (icon->isVisibleTo(parent)) {
                // The tooltip is HTML. Passing it through a text document removes the tags and
                // resolves entities, which leaves the bare sentence to compare.
                QTextDocument doc;
                doc.setHtml(icon->toolTip());
                return doc.toPlainText().trimmed();
            }
        }
        return {};
    }
};

TEST_F(PrintFileSettingsSectionTest, FieldsFollowTheDawAndTheMasterBounce) {
    struct Case {
        const char *name;
        Daw daw;
        bool includeMaster;
        QStringList pickers;
        QStringList methods;
        bool mixSource;
        // Empty means that no box is shown at all; false means that the box is there but not
        // ticked.
        std::optional<bool> master;
    };
    // Logic Pro has a method only when it bounces through the master, and calls the online one
    // Realtime. The mix source and the timeline recall belong to Pro Tools.
    const Case cases[] = {
        {"Pro Tools", kProTools, true, {u"Method"_s, u"Timeline recall"_s},
         {u"Online"_s, u"Offline"_s, u"Auto"_s}, true, std::nullopt},
        {"Logic without the master", kLogic, false, {}, {}, false, false},
        {"Logic through the master", kLogic, true, {u"Method"_s}, {u"Realtime"_s, u"Offline"_s, u"Auto"_s}, false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        daw(c.daw);
        model->includeMaster = c.includeMaster;
        openFile();
        ASSERT_NE(nameEdit(), nullptr);
        EXPECT_TRUE(nameEdit()->isVisibleTo(file));
        EXPECT_EQ(nameEdit()->placeholderText(), u"Insert file name"_s);
        EXPECT_EQ(pickerCaptions(file), c.pickers);
        // Where there's no method picker, the expected list is empty as well.
        EXPECT_EQ(entries(picker(file, u"Method"_s)), c.methods);
        EXPECT_EQ(mixSource() != nullptr, c.mixSource);
        EXPECT_EQ(masterBox() != nullptr, c.master.has_value());
        if (c.master) {
            EXPECT_EQ(masterBox()->value(), *c.master);
        }
        root.pop();
        settle();
    }
}

TEST_F(PrintFileSettingsSectionTest, LockedMasterBoxSaysWhy) {
    struct Case {
        bool canChangeMaster;
        bool hasMutePrint;
        QString why;
    };
    // A reason appears only while the box is locked, so a mute print alone explains nothing. When
    // the box is locked, the mute print decides which of the two sentences is used.
    const Case cases[] = {
        {true, false, {}},
        {true, true, {}},
        {false, true, u"If at least one of your prints is set to Mute, Bounce in Master is required."_s},
        {false, false, u"Some selected tracks are not exportable without master."_s},
    };
    daw(kLogic);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why.toStdString());
        // Set again for each case, because an unlocked box is switched off by the click below.
        model->includeMaster = true;
        openFile(c.canChangeMaster, c.hasMutePrint);
        ASSERT_NE(masterBox(), nullptr);
        EXPECT_EQ(masterBox()->isInteractive(), c.canChangeMaster);
        EXPECT_EQ(infoText(shown<QWidget>(file, u"bounceInMasterRow"_s)), c.why);

        refreshes = 0;
        QTest::mouseClick(masterBox(), Qt::LeftButton);
        settle();
        // An unlocked box goes from true to false with one refresh. A locked one keeps true and
        // asks for no refresh.
        EXPECT_EQ(model->includeMaster, !c.canChangeMaster);
        EXPECT_EQ(refreshes, c.canChangeMaster ? 1 : 0);
        // Without the master, "Method" goes.
        EXPECT_EQ(picker(file, u"Method"_s) != nullptr, !c.canChangeMaster);
        root.pop();
        settle();
    }
}

TEST_F(PrintFileSettingsSectionTest, NameFieldIsFilledOnceAndKeepsItsCaretOverRebuilds) {
    // Has to be set before opening, since the field takes its text from the model only once.
    model->baseFileName = u"Mix"_s;
    openFile();
    QLineEdit *edit = nameEdit();
    EXPECT_EQ(edit->text(), u"Mix"_s);
    int notified = 0;
    model->addListener([&] { ++notified; });

    edit->setFocus();
    // Moves the caret behind Mix, so the typed letters are appended.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, u"down"_s);
    settle();
    EXPECT_EQ(model->baseFileName, u"Mixdown"_s);
    // Four letters make four refreshes and four notifications, one per key.
    EXPECT_EQ(refreshes, 4);
    EXPECT_EQ(notified, 4);
    // The same pointer proves that the rebuilds kept the widget. A new one would lose the focus
    // and the caret, and with them the letters still to come.
    EXPECT_EQ(nameEdit(), edit);
    EXPECT_TRUE(edit->hasFocus());
    // The end of Mixdown, which has seven letters.
    EXPECT_EQ(edit->cursorPosition(), 7);

    // A rebuild leaves the text as typed.
    model->baseFileName = u"Elsewhere"_s;
    file->rebuild();
    settle();
    EXPECT_EQ(edit->text(), u"Mixdown"_s);

    // An emptied field is stored as an empty name; no default takes its place.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(model->baseFileName, QString());
}

TEST_F(PrintFileSettingsSectionTest, PickersStoreMethodAndTimelineRecall) {
    // Starts at a value other than the one picked below, so the pick is a real change.
    model->method = Method::auto_;
    openFile();
    EXPECT_EQ(infoText(picker(file, u"Timeline recall"_s)),
              u"This feature applies only to the Shortcut Print flow. When enabled, Zelta uses the timeline selection "
              u"that the user decides for each print. If disabled, Zelta uses the Pro Tools standard selection "
              u"instead."_s);
    EXPECT_EQ(picker(file, u"Timeline recall"_s)->currentText(), u"Enabled"_s);
    choose(picker(file, u"Timeline recall"_s), u"Disabled"_s);
    choose(picker(file, u"Method"_s), u"Offline"_s);
    EXPECT_FALSE(model->timelineRecall);
    EXPECT_EQ(model->method, Method::offline);
    EXPECT_EQ(picker(file, u"Method"_s)->currentText(), u"Offline"_s);
    EXPECT_EQ(refreshes, 2);
}

// The refresh beside the mix source reads Pro Tools' I/O Setup through the osascript stand-in.
class MixSourceRefresh : public PrintFileSettingsSectionTest {
protected:
    MixSourceRefresh() {
        // The override is made while the fixture is being built, before any test opens the section
        // and asks for the services.
        providers.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{
                                   .clock = clock, .processes = processes, .applications = applications.path()}));
        // A short hold in the stand-in, so the read is surely running when the button is looked at.
        tools.setRules({{"rules",
                         {{{"tool", "osascript"},
                           {"contains", "-- kavrin:ioSetupExport"},
                           {"delayMs", 300},
                           {"stderr",
                            "Checked.\nActive. Analog 1-2\nStereo\n@@@Zelta@@@\nChecked.\nActive. Drum Bus\nStereo\n"}}}}});
    }

    // Counts every run since the fixture was made. A test that needs the runs of one step compares
    // the count before and after it.
    int scriptRuns() const {
        int runs = 0;
        for (const auto &call : tools.calls()) {
            runs += call.tool == u"osascript"_s ? 1 : 0;
        }
        return runs;
    }

    // Presses the refresh, presses it again while it reads, and waits for the read to end.
    void refreshTwice() {
        QWidget *button = refreshButton();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        // The button is looked up again, since the refresh may have rebuilt the row and the
        // earlier pointer could be out of date.
        QWidget *busy = refreshButton();
        ASSERT_NE(busy, nullptr);
        EXPECT_FALSE(busy->isEnabled());
        EXPECT_TRUE(shown<QWidget>(file, u"mixSourceRefreshSpinner"_s) != nullptr);
        // This press falls while the script is running and mustn't start a second one; the caller
        // checks that through the run count.
        QTest::mouseClick(busy, Qt::LeftButton);
        // Asks for the button anew on each turn, for the same reason, and counts the read as
        // finished once it's enabled again.
        ASSERT_TRUE(test::spinUntil([&] { return refreshButton() != nullptr && refreshButton()->isEnabled(); }));
        settle();
    }

    // Skips hidden pickers and gives null when none is shown.
    OutputPickerButton *mixSourcePicker() const {
        for (auto *picker : file->findChildren<OutputPickerButton *>()) {
            if (picker->isVisibleTo(file)) {
                return picker;
            }
        }
        return nullptr;
    }

    // Members are built in the order they're declared, and the processes take their environment
    // from the tools, so the tools have to come first.
    test::FakeTools tools;
    test::StandInProcesses processes{tools.processEnvironment()};
    QTemporaryDir applications;
};

TEST_F(MixSourceRefresh, TakesTheFirstOutputOnlyWhenNoneIsChosen) {
    struct Case {
        const char *name;
        std::optional<RouteOutput> chosen;
        QString after;
    };
    // The script lists Analog 1-2 and Drum Bus. With nothing chosen the first of them is taken,
    // while Print Bus stays chosen although it's in neither the old list nor the new one.
    const Case cases[] = {
        {"none chosen", std::nullopt, u"Analog 1-2"_s},
        {"a chosen one no longer listed stays", RouteOutput{u"Print Bus"_s, u"bus"_s}, u"Print Bus"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->routeOutput = c.chosen;
        // An outdated list with one entry, so the two entries found later can only come from the
        // read.
        routes->routeOutputsExport = {RouteOutput{u"Old Out"_s, u"out"_s}};
        openFile();
        // The calls add up over the cases, so each case needs its own starting point.
        const int runsBefore = scriptRuns();
        int notified = 0;
        const auto id = model->addListener([&] { ++notified; });
        refreshes = 0;

        refreshTwice();
        // The button was pressed twice, but the script ran once.
        EXPECT_EQ(scriptRuns() - runsBefore, 1);
        ASSERT_EQ(routes->routeOutputsExport.size(), 2u);
        EXPECT_EQ(routes->routeOutputsExport[0].getDisplayName(), u"Analog 1-2"_s);
        ASSERT_TRUE(model->routeOutput.has_value());
        EXPECT_EQ(model->routeOutput->getDisplayName(), c.after);
        // The new output is stored without notifying the model, and the whole read ends in a
        // single refresh.
        EXPECT_EQ(notified, 0);
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(mixSourcePicker()->label(), c.after);
        // The model outlives this case, while the counter the listener refers to doesn't, so the
        // listener has to go before the scope ends.
        model->removeListener(id);
        root.pop();
        settle();
    }
}

} // namespace
} // namespace kavrin
