/*
 * Checks renaming of the selected tracks at two levels. The service tests fill an instrument
 * store, run one mode on it and compare the names of the whole list. The dialog tests go through
 * RenameRig, whose constructor shows a navigator and opens the dialog on it, so a test can type
 * and click at once. The dialog's end reaches the test through a shared flag, and the store's
 * names show what was renamed.
 */
#include "features/batch/batch_rename.h"
#include "features/batch/internal/batch_rename_service.h"

#include "features/kit/settings_picker.h"
#include "models/import/extended_file.h"
#include "run_task.h"
#include "screenshot.h"
#include "stand_in_services.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

struct Track {
    QString name;
    QString type;
    bool selected;
};

enum class Mode { replace, add, format };

// The two texts change meaning with the mode: find and replacement for replace, the added text
// alone for add, text and start number for format. The flag `after` is read by add alone. The
// label becomes part of the test's name, so it must be letters and digits.
struct RenameCase {
    const char *label;
    std::vector<Track> tracks;
    Mode mode;
    QString first;
    QString second;
    bool after;
    // Covers the whole list, unselected tracks included, so a case also proves that those kept
    // their names.
    std::vector<QString> expected;
};

// Kick and Vox selected, the snare between them not; Vox is unclassified.
std::vector<Track> fourTracks() {
    return {{u"Kick In"_s, u"kick"_s, true},
            {u"Snare In"_s, u"snare"_s, false},
            {u"Bass DI"_s, u"bass"_s, true},
            {u"Lead Vox"_s, u"others"_s, true}};
}

class BatchRenameServiceTest : public ::testing::TestWithParam<RenameCase> {};

TEST_P(BatchRenameServiceTest, RenamesTheSelectedTracksInListOrder) {
    const RenameCase &c = GetParam();
    InstrumentNotifier store;
    for (const Track &t : c.tracks) {
        // The file is named differently from the track ("Kick In take.wav" for "Kick In"), so a
        // rename that fell back to the file name would show in the result.
        auto track = Instrument::create(
            {.file = ExtendedFile::fromPath(u"/stems/"_s + t.name + u" take.wav"_s), .name = t.name, .type = t.type});
        // The final check compares both names on unselected tracks too, so they have to start
        // equal.
        track->nameText = t.name;
        track->setIsSelected(t.selected);
        store.tracks.push_back(track);
    }
    int notifications = 0;
    // Added after the list is filled, so the count can come from the rename alone.
    store.addListener([&] { ++notifications; });

    BatchRenameService service(store);
    switch (c.mode) {
    case Mode::replace: service.applyReplace(store.tracks, c.first, c.second); break;
    case Mode::add: service.applyAdd(store.tracks, c.first, c.after); break;
    case Mode::format: EXPECT_TRUE(service.applyFormat(store.tracks, c.first, c.second)); break;
    }

    std::vector<QString> names;
    for (const auto &track : store.tracks) {
        names.push_back(track->name);
        EXPECT_EQ(track->nameText, track->name) << "the name field shows the new name";
    }
    EXPECT_EQ(names, c.expected);
    EXPECT_GT(notifications, 0);
    // A rename never touches the selection.
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
        EXPECT_EQ(store.tracks[i]->isSelected(), c.tracks[i].selected);
    }
}

// In the format case "007" is read as 7 and counts up over rows 0, 2 and 3, giving Vox7, Vox8 and
// Vox9; the unselected snare uses up no number. In the numbering case "Kick A" and "KICK B" both
// come to "kick a": the later row keeps the plain name and the earlier one gets " 2".
INSTANTIATE_TEST_SUITE_P(
    Modes, BatchRenameServiceTest,
    ::testing::Values(
        RenameCase{"ReplaceIgnoresCaseAndLowerCasesTheName", fourTracks(), Mode::replace, u"IN"_s, u"Out"_s, true,
                   {u"kick out"_s, u"Snare In"_s, u"bass di"_s, u"lead vox"_s}},
        // The unclassified track keeps the name it was just given, not its file name.
        RenameCase{"ReplaceOfAbsentTextStillLowerCases", fourTracks(), Mode::replace, u"zz"_s, u"y"_s, true,
                   {u"kick in"_s, u"Snare In"_s, u"bass di"_s, u"lead vox"_s}},
        RenameCase{"ReplaceNumbersTheNamesItMadeEqual",
                   {{u"Kick A"_s, u"kick"_s, true}, {u"KICK B"_s, u"kick"_s, true}, {u"Kick C"_s, u"kick"_s, false}},
                   Mode::replace, u"b"_s, u"a"_s, true, {u"kick a 2"_s, u"kick a"_s, u"Kick C"_s}},
        RenameCase{"AddAfterKeepsTheTextAsTyped", fourTracks(), Mode::add, u"_V2 "_s, {}, true,
                   {u"Kick In_V2 "_s, u"Snare In"_s, u"Bass DI_V2 "_s, u"Lead Vox_V2 "_s}},
        RenameCase{"AddBefore", fourTracks(), Mode::add, u"_v2"_s, {}, false,
                   {u"_v2Kick In"_s, u"Snare In"_s, u"_v2Bass DI"_s, u"_v2Lead Vox"_s}},
        RenameCase{"FormatCountsOnlySelectedTracksWithoutLeadingZeros", fourTracks(), Mode::format, u"Vox"_s,
                   u"007"_s, true, {u"Vox7"_s, u"Snare In"_s, u"Vox8"_s, u"Vox9"_s}},
        RenameCase{"FormatWithoutTextGivesNumbers", fourTracks(), Mode::format, {}, u"9999999"_s, true,
                   {u"9999999"_s, u"Snare In"_s, u"10000000"_s, u"10000001"_s}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(BatchRenameService, FormatWithoutStartNumberRenamesNothing) {
    InstrumentNotifier store;
    auto track = Instrument::create({.name = u"Kick"_s, .type = u"kick"_s});
    track->setIsSelected(true);
    store.tracks.push_back(track);

    // The refusal is told by the return value, and the track must keep its name as well.
    EXPECT_FALSE(BatchRenameService(store).applyFormat(store.tracks, u"Vox"_s, QString()));
    EXPECT_EQ(track->name, u"Kick"_s);
}

// The import list of two selected tracks and the root navigator the dialog opens on.
struct RenameRig {
    // The order of these members matters: the context is built on the container, and the navigator
    // takes the address of a key inside the context. Destruction runs backwards, so the navigator
    // and its dialog go first.
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    test::StandInServices standIns;
    AppContext context{container};
    Navigator root{&context.navigatorKey};
    std::shared_ptr<InstrumentNotifier> store = container.read(instrumentNotifierProvider);
    // Shared with the waiting task, which may end after the rig (its navigator takes the dialog).
    std::shared_ptr<bool> closedFlag = std::make_shared<bool>(false);
    // Bound to the object the pointer holds, so closedFlag has to be declared before it.
    const bool &closed = *closedFlag;

    RenameRig() {
        root.resize(900, 600);
        for (const QString &name : {u"Kick In"_s, u"Bass DI"_s}) {
            auto track = Instrument::create({.name = name, .type = u"kick"_s});
            track->nameText = name;
            track->setIsSelected(true);
            store->tracks.push_back(track);
        }
        test::showForInput(root);
        standIns.wire(context);
        batchRename(&root, batchNeeds(context)).then([flag = closedFlag] { *flag = true; });
    }

    // Null when the top page is something other than the rename dialog.
    BatchRenameDialog *dialog() const { return qobject_cast<BatchRenameDialog *>(root.top().widget); }
    // Looks among the fields the dialog gives for its current mode, so a label of another mode
    // yields null. Callers that use the result directly must have chosen the right mode first.
    QLineEdit *field(const QString &label) const {
        for (BatchRenameField *field : dialog()->fields()) {
            if (field->objectName() == label) {
                return field->field();
            }
        }
        return nullptr;
    }
    void chooseMode(int index) const {
        dialog()->modePicker()->choose(index);
        // Lets work the mode change has queued run before the test asks for fields.
        QCoreApplication::processEvents();
    }
    void press(const QString &button) const {
        QTest::mouseClick(dialog()->findChild<QAbstractButton *>(button), Qt::LeftButton);
    }
    QStringList names() const {
        QStringList result;
        for (const auto &track : store->tracks) {
            result << track->name;
        }
        return result;
    }
};

// Each mode renames from what the user typed, through the button or Enter, and then closes; with
// the texts a mode needs left empty it renames nothing and stays open.
TEST(BatchRenameDialog, RenamesThroughEachModeAndStaysOpenWhileTheTextIsMissing) {
    const struct {
        const char *name;
        int mode;
        QStringList typed;  // into the mode's fields, in order
        bool enter;
        QStringList expected;  // none: nothing renamed, still open
    } cases[] = {
        {"replace", 0, {u"IN"_s, u"Out"_s}, false, {u"kick out"_s, u"bass di"_s}},
        {"replace by Enter", 0, {u"di"_s, u"Box"_s}, true, {u"kick in"_s, u"bass box"_s}},
        {"replace without find", 0, {QString(), u"Out"_s}, false, {}},
        {"add", 1, {u"_v2"_s}, true, {u"Kick In_v2"_s, u"Bass DI_v2"_s}},
        {"add nothing", 1, {QString()}, false, {}},
        {"format", 2, {u"Vox"_s, u"007"_s}, false, {u"Vox7"_s, u"Vox8"_s}},
        {"format without start", 2, {u"Vox"_s, QString()}, true, {}},
    };
    test::InstalledTheme theme;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RenameRig rig;
        ASSERT_NE(rig.dialog(), nullptr);
        // The dialog opens in mode 0, so just the other modes have to be picked.
        if (c.mode != 0) {
            rig.chooseMode(c.mode);
        }
        // Read after the mode is chosen, since the fields differ by mode: two texts for replace
        // and format, one for add.
        const QList<BatchRenameField *> fields = rig.dialog()->fields();
        for (int i = 0; i < c.typed.size(); ++i) {
            QTest::keyClicks(fields[i]->field(), c.typed[i]);
        }
        if (c.enter) {
            QTest::keyClick(fields.last()->field(), Qt::Key_Return);
        } else {
            rig.press(u"Rename"_s);
        }
        if (c.expected.isEmpty()) {
            // Gives a dialog that wrongly closes a chance to set the flag before it is checked.
            QCoreApplication::processEvents();
            EXPECT_FALSE(rig.closed);
            EXPECT_EQ(rig.names(), (QStringList{u"Kick In"_s, u"Bass DI"_s}));
            continue;
        }
        // The flag is set by a continuation of the dialog's task, so the event loop has to turn
        // before it can be seen.
        EXPECT_TRUE(test::spinUntil([&] { return rig.closed; }));
        EXPECT_EQ(rig.names(), c.expected);
    }
}

TEST(BatchRenameDialog, CancelAndAClickOutsideRenameNothing) {
    for (const bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "outside" : "Cancel");
        RenameRig rig;
        // Typed first so that a rename run by mistake would have a text to find in "Kick In".
        QTest::keyClicks(rig.field(u"Find"_s), u"Kick"_s);
        if (outside) {
            // A point in the dialog widget's top left corner, away from its content, counts as
            // outside.
            QTest::mouseClick(rig.dialog(), Qt::LeftButton, {}, QPoint(3, 3));
        } else {
            rig.press(u"Cancel"_s);
        }
        EXPECT_TRUE(test::spinUntil([&] { return rig.closed; }));
        EXPECT_EQ(rig.names(), (QStringList{u"Kick In"_s, u"Bass DI"_s}));
    }
}

// The texts typed stay while the mode changes; the start number takes digits only, seven at most.
TEST(BatchRenameDialog, KeepsTypedTextsAcrossModesAndTakesOnlyDigitsAsStart) {
    test::InstalledTheme theme;
    RenameRig rig;
    rig.chooseMode(2);
    QTest::keyClicks(rig.field(u"Format"_s), u"Vox"_s);
    // The letter and the dash are dropped, leaving 123456789, and the limit of seven keeps
    // 1234567.
    QTest::keyClicks(rig.field(u"Start at number"_s), u"1a2-3456789"_s);
    EXPECT_EQ(rig.field(u"Start at number"_s)->text(), u"1234567"_s);
    test::saveScreenshot(*rig.dialog()->content(), u"kavrin-batch-rename.png"_s);

    rig.chooseMode(0);
    EXPECT_NE(rig.field(u"Find"_s), nullptr);
    rig.chooseMode(2);
    EXPECT_EQ(rig.field(u"Format"_s)->text(), u"Vox"_s);
    EXPECT_EQ(rig.field(u"Start at number"_s)->text(), u"1234567"_s);
    EXPECT_EQ(rig.dialog()->modePicker()->currentText(), u"Format"_s);
}

} // namespace
} // namespace kavrin
