/*
 * Runs the strip silence dialog once for Pro Tools and once for Logic Pro, with keys and clicks,
 * and checks its effect on the store and the preferences. The layout table ties it together: row i
 * names the store field, its setter and its preference key, so one test body serves both. Edits go
 * into the store live; Save writes them to the preferences, Cancel puts back the values found at
 * opening, and a click outside leaves the edits as they are. A last plain test covers how numbers
 * become field text.
 */
#include "features/settings/internal/import/strip_silence_dialog.h"

#include "features/settings/internal/import/settings_dialogs.h"
#include "log_capture.h"
#include "run_task.h"
#include "screenshot.h"
#include "settings_overlay_fixture.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSlider>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Used as the suffix of the test names, where gtest accepts only letters, digits and underscores,
// hence no spaces.
const char *nameOf(Daw daw) { return daw == Daw::protools ? "ProTools" : "LogicPro"; }

struct StripSilenceDialogTest : ::testing::TestWithParam<Daw>, test::SettingsOverlayFixture {
    // Values unlike both the initial and the "Restore to default" ones, so each step shows.
    static constexpr std::array<double, 4> kProToolsStart{-47.8, 1200.5, 10, 20};
    static constexpr std::array<double, 4> kLogicStart{-33.3, 2.345, 0.1, 3.0};

    const StripSilenceLayout &layout(Daw daw) const { return stripSilenceLayout(daw); }
    // Reads the four fields through the layout's pointers to members. The .* operator binds more
    // loosely than the dots and brackets after it, so the whole layout(daw).rows[i].field is found
    // first and then applied to the store.
    std::array<double, 4> valuesOf(Daw daw) const {
        std::array<double, 4> values{};
        for (int i = 0; i < 4; ++i) {
            values[i] = (*store).*layout(daw).rows[i].field;
        }
        return values;
    }
    double valueOf(Daw daw, int row) const { return (*store).*layout(daw).rows[row].field; }
    // Goes through the setters, unlike valuesOf, so an open dialog hears of the change. The extra
    // parentheses are needed since a call binds tighter than .* does.
    void setValues(Daw daw, const std::array<double, 4> &values) {
        for (int i = 0; i < 4; ++i) {
            ((*store).*layout(daw).rows[i].setter)(values[i]);
        }
    }
    // Sets both programs' values, so a test can also see an edit that reached the wrong one.
    void setStartValues() {
        setValues(Daw::protools, kProToolsStart);
        setValues(Daw::logicpro, kLogicStart);
    }

    StripSilenceDialog *openDialog(Daw daw) {
        open(daw == Daw::protools ? &showStripSilenceOverlay : &showStripSilenceLogicOverlay);
        StripSilenceDialog *dialog = shown<StripSilenceDialog>();
        if (dialog != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }
    static ZeltaTextButton *button(StripSilenceDialog *dialog, const QString &name) {
        return dialog->findChild<ZeltaTextButton *>(name);
    }
    // Selects all, deletes, then types, so the old text is replaced and an empty string really
    // leaves the field empty. Without submit no Return is sent and the text stays in the field
    // alone.
    static void type(QLineEdit *field, const QString &text, bool submit) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        if (submit) {
            QTest::keyClick(field, Qt::Key_Return);
        }
    }
    bool closes(QPointer<StripSilenceDialog> dialog) {
        return test::spinUntil([&] { return done() && dialog.isNull(); });
    }
};

// Sets no start values, so the fields show what a fresh store holds.
TEST_P(StripSilenceDialogTest, ShowsTheStoredValuesInFourRowsOverTheButtons) {
    const Daw daw = GetParam();
    StripSilenceDialog *dialog = openDialog(daw);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(navigator->top().widget, dialog) << "a route of the root navigator";

    QWidget *card = dialog->content();
    EXPECT_EQ(card->size(), QSize(550, 390));
    EXPECT_EQ(card->geometry().center(), dialog->rect().center());
    const bool proTools = daw == Daw::protools;
    EXPECT_EQ(dialog->findChild<QLabel *>(u"title"_s)->text(),
              proTools ? u"Strip silence settings - Pro Tools"_s : u"Strip silence settings - Logic Pro"_s);

    struct Shown {
        QString label, unit, field;
        int minimum, maximum;
    };
    // The initial values: Pro Tools' threshold is -90, not its restore value -96.
    const std::array<Shown, 4> expected =
        proTools ? std::array<Shown, 4>{{{u"Strip threshold"_s, u"db"_s, u"-90"_s, -960, 0},
                                         {u"Min strip duration"_s, u"ms"_s, u"4000"_s, 0, 40000},
                                         {u"Clip start pad"_s, u"ms"_s, u"336"_s, 0, 40000},
                                         {u"Clip end pad"_s, u"ms"_s, u"336"_s, 0, 40000}}}
                 : std::array<Shown, 4>{{{u"Threshold"_s, u"db"_s, u"-80"_s, -800, 0},
                                         {u"Minimum time"_s, u"s"_s, u"1.5"_s, 0, 400},
                                         {u"Pre attack"_s, u"s"_s, u"0.25"_s, 0, 400},
                                         {u"Post release"_s, u"s"_s, u"0.5"_s, 0, 400}}};
    // Carries the bottom edge of the previous slider: each next one must start below it, and after
    // the loop the buttons must lie below the last.
    int lastBottom = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"label"_s + QString::number(i))->text(), expected[i].label);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"unit"_s + QString::number(i))->text(), expected[i].unit);
        EXPECT_EQ(dialog->field(i)->text(), expected[i].field);
        EXPECT_EQ(dialog->field(i)->width(), 50);
        // Sliders count in whole steps finer than the unit: tenths for Pro Tools and for the Logic
        // Pro threshold, hundredths for Logic Pro's times. So -960 is -96 db, 40000 is 4000 ms and
        // 400 is 4 s.
        EXPECT_EQ(dialog->slider(i)->minimum(), expected[i].minimum);
        EXPECT_EQ(dialog->slider(i)->maximum(), expected[i].maximum);
        EXPECT_GT(dialog->slider(i)->y(), lastBottom) << "rows in table order";
        lastBottom = dialog->slider(i)->geometry().bottom();
    }
    ZeltaTextButton *restore = button(dialog, u"restore"_s);
    ZeltaTextButton *cancel = button(dialog, u"cancel"_s);
    ZeltaTextButton *save = button(dialog, u"save"_s);
    EXPECT_EQ(restore->label(), u"Restore to default"_s);
    EXPECT_LT(restore->x(), cancel->x());
    EXPECT_LT(cancel->x(), save->x());
    EXPECT_GT(restore->y(), lastBottom);

    QPixmap shot = window.grab();
    QPainter(&shot).drawPixmap(0, 0, dialog->grab());
    test::saveScreenshot(shot, proTools ? u"strip-silence-pro-tools.png"_s : u"strip-silence-logic-pro.png"_s);
}

// Enter applies a field's text within the row's bounds; the field then shows the stored value in
// its display form.
struct TypedCase {
    Daw daw;
    int row;
    QString text;
    std::optional<double> stored; // none: the store keeps its value
    QString shown;
};

// Out-of-range numbers go to the nearest bound: 5000 ms becomes 4000 and -120 db becomes -96, or
// -80 in Logic Pro. The store keeps fractions the field cuts, so 12.5 is stored but shown as 12,
// and -0.4 shows 0 with no minus sign. Blanks around a number are ignored. Text that gives no
// usable number, such as abc, nan, nothing or 1,5 with a comma, changes no value and stays in the
// field.
const TypedCase kTypedCases[] = {
    {Daw::protools, 1, u"5000"_s, 4000, u"4000"_s},
    {Daw::protools, 1, u"-3"_s, 0, u"0"_s},
    {Daw::protools, 1, u"12.5"_s, 12.5, u"12"_s},
    {Daw::protools, 3, u" 12 "_s, 12, u"12"_s},
    {Daw::protools, 0, u"10"_s, 0, u"0"_s},
    {Daw::protools, 0, u"-120"_s, -96, u"-96"_s},
    {Daw::protools, 0, u"-47.8"_s, -47.8, u"-47"_s},
    {Daw::protools, 0, u"-0.4"_s, -0.4, u"0"_s},
    {Daw::protools, 0, u"abc"_s, std::nullopt, u"abc"_s},
    {Daw::protools, 0, u"nan"_s, std::nullopt, u"nan"_s},
    {Daw::protools, 2, u""_s, std::nullopt, u""_s},
    {Daw::logicpro, 0, u"-120"_s, -80, u"-80"_s},
    {Daw::logicpro, 0, u"-12.9"_s, -12.9, u"-12"_s},
    {Daw::logicpro, 1, u"2.345"_s, 2.345, u"2.345"_s},
    {Daw::logicpro, 1, u"4"_s, 4, u"4.0"_s},
    {Daw::logicpro, 2, u"9"_s, 4, u"4.0"_s},
    {Daw::logicpro, 3, u"-1"_s, 0, u"0.0"_s},
    {Daw::logicpro, 3, u"1e-1"_s, 0.1, u"0.1"_s},
    {Daw::logicpro, 3, u"1,5"_s, std::nullopt, u"1,5"_s},
};

TEST_P(StripSilenceDialogTest, EnterAppliesTypedTextWithinTheRowsBounds) {
    const Daw daw = GetParam();
    setStartValues();
    for (const TypedCase &typed : kTypedCases) {
        if (typed.daw != daw) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "row " << typed.row << " '" << typed.text.toStdString() << "'");
        const std::array<double, 4> before = valuesOf(daw);
        // Kept to show that typing in one program's dialog does not touch the other's values.
        const std::array<double, 4> otherBefore = valuesOf(daw == Daw::protools ? Daw::logicpro : Daw::protools);
        StripSilenceDialog *dialog = openDialog(daw);
        ASSERT_NE(dialog, nullptr);

        type(dialog->field(typed.row), typed.text, true);
        std::array<double, 4> expected = before;
        if (typed.stored) {
            expected[typed.row] = *typed.stored;
        }
        EXPECT_EQ(valuesOf(daw), expected);
        EXPECT_EQ(valuesOf(daw == Daw::protools ? Daw::logicpro : Daw::protools), otherBefore);
        EXPECT_EQ(dialog->field(typed.row)->text(), typed.shown);
        EXPECT_TRUE(dialog->isOpen());

        QPointer<StripSilenceDialog> closing = dialog;
        // A click outside does not undo the edit, so the start values are set again below before
        // the next case opens its dialog.
        clickOutside(dialog);
        ASSERT_TRUE(closes(closing));
        setStartValues();
    }
    EXPECT_TRUE(preferences->writes.empty()) << "only Save stores";
}

TEST_P(StripSilenceDialogTest, SlidersAndRestoreLiveThenCancelPutsBackTheOpeningValues) {
    const Daw daw = GetParam();
    setStartValues();
    StripSilenceDialog *dialog = openDialog(daw);
    ASSERT_NE(dialog, nullptr);
    QPointer<StripSilenceDialog> shownDialog = dialog;

    QTest::keyClick(dialog->slider(0), Qt::Key_End);
    QTest::keyClick(dialog->slider(1), Qt::Key_End);
    QTest::keyClick(dialog->slider(2), Qt::Key_Home);
    EXPECT_EQ(valueOf(daw, 0), 0.0);
    EXPECT_EQ(dialog->field(0)->text(), u"0"_s);
    EXPECT_EQ(dialog->field(1)->text(), daw == Daw::protools ? u"4000"_s : u"4.0"_s);
    EXPECT_EQ(valueOf(daw, 2), 0.0);
    // One key step: a whole millisecond in Pro Tools, one hundredth of a second in Logic Pro.
    QTest::keyClick(dialog->slider(2), Qt::Key_Right);
    EXPECT_EQ(valueOf(daw, 2), daw == Daw::protools ? 1.0 : 0.01);

    QTest::mouseClick(button(dialog, u"restore"_s), Qt::LeftButton);
    // Restore applies fixed values, not the ones found at opening, and they reach the store before
    // any Save.
    const std::array<double, 4> restored = daw == Daw::protools ? std::array<double, 4>{-96, 4000, 336, 336}
                                                                : std::array<double, 4>{-80, 1.5, 0.25, 0.5};
    EXPECT_EQ(valuesOf(daw), restored);
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->field(0)->text(), daw == Daw::protools ? u"-96"_s : u"-80"_s);

    QTest::mouseClick(button(dialog, u"cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(closes(shownDialog));
    // Cancel goes back past Restore to what the store held when the dialog opened, fractions such
    // as -47.8 included.
    EXPECT_EQ(valuesOf(Daw::protools), kProToolsStart);
    EXPECT_EQ(valuesOf(Daw::logicpro), kLogicStart);
    EXPECT_TRUE(preferences->writes.empty());

    // A new opening backs up the values it finds, here the ones Cancel put back.
    dialog = openDialog(daw);
    ASSERT_NE(dialog, nullptr);
    shownDialog = dialog;
    QTest::keyClick(dialog->slider(3), Qt::Key_Home);
    QTest::mouseClick(button(dialog, u"cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(closes(shownDialog));
    EXPECT_EQ(valuesOf(daw), daw == Daw::protools ? kProToolsStart : kLogicStart);
}

TEST_P(StripSilenceDialogTest, SaveWritesTheFlagThenItsFourValuesAndClosesTheOtherDawUntouched) {
    const Daw daw = GetParam();
    setStartValues();
    store->setStripSilenceActive(false);
    StripSilenceDialog *dialog = openDialog(daw);
    ASSERT_NE(dialog, nullptr);
    QPointer<StripSilenceDialog> shownDialog = dialog;

    QTest::keyClick(dialog->slider(3), Qt::Key_Home);
    // Typed and not submitted: Save stores the slider's value.
    type(dialog->field(1), u"3"_s, false);
    QTest::mouseClick(button(dialog, u"save"_s), Qt::LeftButton);
    ASSERT_TRUE(closes(shownDialog));

    const StripSilenceLayout &shown = layout(daw);
    // The flag comes first, then the rows in table order. An ASSERT, because the code below
    // indexes writes[0] to writes[4].
    ASSERT_EQ(preferences->writtenKeys(),
              (QStringList{u"isStripSilenceActive"_s, QString::fromLatin1(shown.rows[0].key),
                           QString::fromLatin1(shown.rows[1].key), QString::fromLatin1(shown.rows[2].key),
                           QString::fromLatin1(shown.rows[3].key)}));
    EXPECT_EQ(preferences->writes[0].second.typeId(), QMetaType::Bool);
    EXPECT_FALSE(preferences->writes[0].second.toBool());
    // Row 3 was moved to 0 by its slider; row 1 stays at 1200.5 or 2.345, since the typed 3 was
    // not submitted.
    std::array<double, 4> expected = daw == Daw::protools ? kProToolsStart : kLogicStart;
    expected[3] = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QVariant &written = preferences->writes[std::size_t(i) + 1].second;
        // Stored as a double even when the number is whole, like the 10 of row 2 in Pro Tools.
        EXPECT_EQ(written.typeId(), QMetaType::Double);
        EXPECT_EQ(written.toDouble(), expected[i]) << "fractions stay, e.g. -47.8";
    }
    EXPECT_EQ(valuesOf(daw), expected);
}

TEST_P(StripSilenceDialogTest, AFailedWriteStopsSaveThereIsShownAndKeepsTheDialogOpen) {
    const Daw daw = GetParam();
    // Failing at the third row splits the save: the flag and rows 0 and 1 are already written and
    // stay so, the failing key is not recorded and row 3 is not reached.
    preferences->failOn = QString::fromLatin1(layout(daw).rows[2].key);
    StripSilenceDialog *dialog = openDialog(daw);
    ASSERT_NE(dialog, nullptr);

    QTest::mouseClick(button(dialog, u"save"_s), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shownSnackBar(dialog) != nullptr; }));
    EXPECT_EQ(shownSnackBar(dialog)->text(), u"The preferences could not be written."_s);
    if (daw == Daw::protools) {
        QPixmap shot = window.grab();
        QPainter(&shot).drawPixmap(0, 0, dialog->grab());
        test::saveScreenshot(shot, u"strip-silence-save-failed.png"_s);
    }
    EXPECT_EQ(preferences->writtenKeys(), (QStringList{u"isStripSilenceActive"_s, QString::fromLatin1(layout(daw).rows[0].key),
                                                       QString::fromLatin1(layout(daw).rows[1].key)}));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown<StripSilenceDialog>(), dialog);
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_FALSE(done());
}

TEST_P(StripSilenceDialogTest, AClickOutsideClosesWithTheEditedValuesLiveAndUnsaved) {
    const Daw daw = GetParam();
    setStartValues();
    StripSilenceDialog *dialog = openDialog(daw);
    ASSERT_NE(dialog, nullptr);
    QPointer<StripSilenceDialog> shownDialog = dialog;

    QTest::keyClick(dialog->slider(1), Qt::Key_Home);
    clickOutside(dialog);
    ASSERT_TRUE(closes(shownDialog));
    // Pro Tools ends at -47.8, 0, 10, 20 and Logic Pro at -33.3, 0, 0.1, 3: the edited row alone
    // differs from the start.
    std::array<double, 4> expected = daw == Daw::protools ? kProToolsStart : kLogicStart;
    expected[1] = 0;
    EXPECT_EQ(valuesOf(daw), expected) << "neither restored nor stored";
    EXPECT_TRUE(preferences->writes.empty());
}

TEST_P(StripSilenceDialogTest, ARedrawNeverWritesARoundedOrClampedValueBack) {
    const Daw daw = GetParam();
    setStartValues();
    StripSilenceDialog *dialog = openDialog(daw);
    ASSERT_NE(dialog, nullptr);
    const double threshold = daw == Daw::protools ? -47.8 : -33.3;
    EXPECT_EQ(dialog->field(0)->text(), daw == Daw::protools ? u"-47"_s : u"-33"_s);

    // A slider moved, and a value from elsewhere beyond a slider's end: both redraw every row.
    QTest::keyClick(dialog->slider(2), Qt::Key_End);
    // Both lie past the slider's end, which is 4000 ms or 4 s. The setter takes them as they are;
    // the bounds on typed text do not apply here.
    const double beyond = daw == Daw::protools ? 5000 : 7.25;
    ((*store).*layout(daw).rows[1].setter)(beyond);
    // Field 0 shows -47 for -47.8, so a redraw that read its own text back would store -47.
    EXPECT_EQ(valueOf(daw, 0), threshold);
    EXPECT_EQ(valueOf(daw, 1), beyond);
    EXPECT_EQ(dialog->field(1)->text(), daw == Daw::protools ? u"5000"_s : u"7.25"_s);
    // The slider stops at its end while the field shows the real number. If that position were
    // written back, 5000 would become 4000.
    EXPECT_EQ(dialog->slider(1)->value(), dialog->slider(1)->maximum());
}

TEST_P(StripSilenceDialogTest, ARestoreThatFailsIsLoggedAndCancelStillCloses) {
    const Daw daw = GetParam();
    StripSilenceDialog *dialog = openDialog(daw);
    ASSERT_NE(dialog, nullptr);
    QPointer<StripSilenceDialog> shownDialog = dialog;
    // Added after the opening, so it throws during the restore. Nothing was edited, yet Cancel
    // still sets the backed-up values, which notifies listeners and so meets the exception.
    const auto failing = store->addListener([] { throw std::runtime_error("a watcher failed"); });
    test::LogCapture log;

    QTest::mouseClick(button(dialog, u"cancel"_s), Qt::LeftButton);
    // Taken out before the wait, so that no later notification throws while events run.
    store->removeListener(failing);
    ASSERT_TRUE(closes(shownDialog));
    EXPECT_TRUE(log.contains(u"Error in strip silence values restore from backup (%1): a watcher failed"_s.arg(
        daw == Daw::protools ? u"PT"_s : u"Logic"_s)));
}

INSTANTIATE_TEST_SUITE_P(BothDaws, StripSilenceDialogTest, ::testing::Values(Daw::protools, Daw::logicpro),
                         [](const auto &info) { return std::string(nameOf(info.param)); });

// Without decimals the fraction is dropped, not floored: -47.8 gives -47, not -48, and -0.9 gives
// 0 without a sign. With decimals the text is the shortest that reads back as the same double, so
// 0.1 + 0.2 needs all its 17 digits, and a whole number gets .0 at the end.
TEST(StripSilenceFieldText, ShowsWholeNumbersCutTowardZeroAndShortestDecimalsWithAPoint) {
    struct Case {
        double value;
        bool decimal;
        QString text;
    };
    for (const Case &shown : {Case{-47.8, false, u"-47"_s}, Case{-0.9, false, u"0"_s}, Case{4000, false, u"4000"_s},
                              Case{335.99, false, u"335"_s}, Case{1.5, true, u"1.5"_s}, Case{4, true, u"4.0"_s},
                              Case{0, true, u"0.0"_s}, Case{0.1 + 0.2, true, u"0.30000000000000004"_s},
                              Case{2.345, true, u"2.345"_s}}) {
        EXPECT_EQ(stripSilenceFieldText(shown.value, shown.decimal), shown.text) << shown.value;
    }
}

} // namespace
} // namespace kavrin
