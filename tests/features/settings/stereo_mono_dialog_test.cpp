/*
 * Drives the stereo-mono conversion dialog with clicks and checks three places: the rows held by
 * the store, the JSON text under the stereoMono preference, and whether the call that opened the
 * dialog has completed. A test opens the dialog through showStereoMonoConversionOverlay, presses
 * its pickers or buttons, then reads those places back. A choice goes into the store's rows at
 * once, while the preference is written by Save. Rows meant to be shown must therefore be in the
 * store before the dialog opens.
 */
#include "features/settings/internal/import/stereo_mono_dialog.h"

#include "features/kit/settings_picker.h"
#include "features/settings/internal/import/settings_dialogs.h"
#include "settings_picker_input.h"
#include "run_task.h"
#include "screenshot.h"
#include "settings_overlay_fixture.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/snack_bar.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

struct StereoMonoDialogTest : ::testing::Test, test::SettingsOverlayFixture {
    // Starts the overlay call and returns the dialog now shown, or null when there is none, so
    // callers assert before using it. The wait for exposure is an EXPECT because gtest's ASSERT
    // macros return void and do not compile in a function with a result.
    StereoMonoDialog *openDialog() {
        open(&showStereoMonoConversionOverlay);
        StereoMonoDialog *dialog = shown<StereoMonoDialog>();
        if (dialog != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }
    static void press(StereoMonoDialog *dialog, const QString &name) {
        QTest::mouseClick(dialog->findChild<ZeltaTextButton *>(name), Qt::LeftButton);
    }
    // Waits until the opening call has completed and the dialog object is deleted. The QPointer
    // turns null by itself on deletion; a raw pointer would dangle here, so tests take one before
    // the click that closes.
    bool closes(QPointer<StereoMonoDialog> dialog) {
        return test::spinUntil([&] { return done() && dialog.isNull(); });
    }
    // The chosen option value of each row, in row order. In the default rows "1" is No Conversion
    // and "2" the conversion, so untouched defaults give 2, 2, 2.
    QStringList values() const {
        QStringList found;
        for (const Json &row : store->stereoMono) {
            found << QString::fromStdString(row["value"].get<std::string>());
        }
        return found;
    }
    // Empty until something has been written under the key, which is how tests tell a live change
    // from a saved one.
    std::optional<QString> stored() const { return preferences->getString(u"stereoMono"_s); }
    // Counts the store's notifications: the dialog changes the rows without any.
    int notified = 0;
    // Runs after the base is constructed, so store already exists, and after notified, which is
    // declared first and is zero by then.
    ChangeNotifier::ListenerId counter = store->addListener([this] { ++notified; });
};

TEST_F(StereoMonoDialogTest, AFirstOpeningShowsEachKindWithItsConversionChosen) {
    StereoMonoDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(navigator->top().widget, dialog);
    EXPECT_EQ(dialog->content()->size(), QSize(470, 530));
    EXPECT_EQ(dialog->findChild<QLabel *>(u"title"_s)->text(), u"Stereo-mono conversion settings"_s);
    EXPECT_EQ(dialog->box()->height(), 380);
    EXPECT_EQ(dialog->box()->verticalScrollBar()->maximum(), 0) << "three lines fit";

    QStringList headers;
    // Finds the headers by their look: bold and not hidden. The row titles share this parent, so a
    // bold one would join the list and fail the comparison.
    for (QLabel *label : dialog->box()->widget()->findChildren<QLabel *>()) {
        if (label->font().bold() && !label->isHidden()) {
            headers << label->text();
        }
    }
    EXPECT_EQ(headers, (QStringList{u"File content"_s, u"Conversion"_s}));

    const QStringList titles{u"Stereo file, mono content"_s, u"Stereo file, hard-panned L"_s,
                             u"Stereo file, hard-panned R"_s};
    const QStringList chosen{u"Convert to Mono"_s, u"Convert to Mono, Left Channel"_s,
                             u"Convert to Mono, Right Channel"_s};
    const QList<SettingsPickerWidget *> pickers = dialog->pickers();
    const QList<QLabel *> rowTitles = dialog->box()->widget()->findChildren<QLabel *>(u"rowTitle"_s);
    ASSERT_EQ(pickers.size(), 3);
    ASSERT_EQ(rowTitles.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rowTitles[i]->text(), titles[i]);
        EXPECT_EQ(pickers[i]->itemLabels().size(), 2);
        EXPECT_EQ(pickers[i]->itemLabels().value(0), u"No Conversion"_s);
        EXPECT_EQ(pickers[i]->currentText(), chosen[i]);
        EXPECT_GT(pickers[i]->x(), rowTitles[i]->x());
        // The choice shows whole ("Convert to Mono, Right Channel" was cut), and the line holds it.
        EXPECT_GE(pickers[i]->width(), SettingsPickerWidget::widthFor({chosen[i]}, 0, 1000));
        EXPECT_LE(pickers[i]->geometry().right(), dialog->box()->viewport()->width());
    }

    QPixmap shot = window.grab();
    QPainter(&shot).drawPixmap(0, 0, dialog->grab());
    test::saveScreenshot(shot, u"stereo-mono-dialog.png"_s);
}

TEST_F(StereoMonoDialogTest, RestoreThenSaveStoresThreeRowsOfNoConversionAsIndentedJson) {
    StereoMonoDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QPointer<StereoMonoDialog> shownDialog = dialog;

    press(dialog, u"restore"_s);
    EXPECT_EQ(values(), (QStringList{u"1"_s, u"1"_s, u"1"_s})) << "the store's own rows change at once";
    for (SettingsPickerWidget *picker : dialog->pickers()) {
        EXPECT_EQ(picker->currentText(), u"No Conversion"_s);
    }
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_FALSE(stored().has_value());

    press(dialog, u"save"_s);
    ASSERT_TRUE(closes(shownDialog));
    ASSERT_TRUE(stored().has_value());
    // Checks the layout of the text: two-space indents and the keys in the order title, value,
    // options. The comparison of compact dumps below covers the rest of the content, whatever the
    // indentation.
    EXPECT_TRUE(stored()->startsWith(u"[\n  {\n    \"title\": \"Stereo file, mono content\",\n    \"value\": \"1\",\n"
                                     u"    \"options\": [\n      {\n        \"value\": \"1\",\n"
                                     u"        \"label\": \"No Conversion\"\n      },\n"_s))
        << stored()->toStdString();
    EXPECT_EQ(Json::parse(stored()->toStdString()).dump(), store->stereoMono.dump());
    EXPECT_EQ(store->getStereoMonoSettings(), u"none"_s) << "the next import converts nothing";
    EXPECT_EQ(notified, 0);
}

// Cancel and a click outside only close: the choice stays in the store's rows for the run.
TEST_F(StereoMonoDialogTest, AChoiceStaysInTheRunWhenTheDialogCloses) {
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "Cancel" : "click outside");
        // The choice of the previous round is still in the store, so without this the second round
        // would start from 1, 2, 2 and the click would change nothing. Plain assignment to the
        // member calls no listener, which keeps notified at 0.
        store->stereoMono = InstrumentNotifier::defaultStereoMono();
        StereoMonoDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        QPointer<StereoMonoDialog> shownDialog = dialog;

        SettingsPickerWidget *first = dialog->pickers().front();
        test::clickPickerEntry(first, u"No Conversion"_s);
        EXPECT_EQ(first->currentText(), u"No Conversion"_s);
        EXPECT_EQ(values(), (QStringList{u"1"_s, u"2"_s, u"2"_s}));

        if (byCancel) {
            press(dialog, u"cancel"_s);
        } else {
            clickOutside(dialog);
        }
        ASSERT_TRUE(closes(shownDialog));
        EXPECT_EQ(values(), (QStringList{u"1"_s, u"2"_s, u"2"_s}));
        EXPECT_FALSE(stored().has_value());
        EXPECT_EQ(notified, 0);
    }
}

// Row 0 holds "3" and shows its third label; row 1 holds "9", matches nothing and leaves its
// picker at index -1. Save must keep that "9" and not replace it with an option's value.
TEST_F(StereoMonoDialogTest, ForeignRowsAreShownAndWrittenBackAsTheyStand) {
    // Other titles and labels, another key order, a third option and a value no option has.
    store->setStereoMono(Json::parse(R"([
        {"value": "3", "title": "Stéréo — contenu mono",
         "options": [{"value": "1", "label": "Aucune"}, {"value": "2", "label": "Mono"}, {"value": "3", "label": "Gauche “L”"}]},
        {"title": "Other", "options": [{"label": "Keep", "value": "1"}], "value": "9"}
    ])"));
    StereoMonoDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QPointer<StereoMonoDialog> shownDialog = dialog;

    const QList<SettingsPickerWidget *> pickers = dialog->pickers();
    ASSERT_EQ(pickers.size(), 2);
    EXPECT_EQ(pickers[0]->currentText(), u"Gauche “L”"_s);
    EXPECT_EQ(pickers[1]->currentIndex(), -1) << "no option matches \"9\"";
    EXPECT_EQ(dialog->box()->widget()->findChildren<QLabel *>(u"rowTitle"_s).front()->text(),
              u"Stéréo — contenu mono"_s);

    press(dialog, u"save"_s);
    ASSERT_TRUE(closes(shownDialog));
    // Compares the whole text, because each object has to keep its own key order (value first in
    // row 0 but last in row 1, label before value in the option of row 1) and the accented letters
    // and curly quotes stay unescaped.
    EXPECT_EQ(stored(),
              u"[\n"
              u"  {\n"
              u"    \"value\": \"3\",\n"
              u"    \"title\": \"Stéréo — contenu mono\",\n"
              u"    \"options\": [\n"
              u"      {\n        \"value\": \"1\",\n        \"label\": \"Aucune\"\n      },\n"
              u"      {\n        \"value\": \"2\",\n        \"label\": \"Mono\"\n      },\n"
              u"      {\n        \"value\": \"3\",\n        \"label\": \"Gauche “L”\"\n      }\n"
              u"    ]\n"
              u"  },\n"
              u"  {\n"
              u"    \"title\": \"Other\",\n"
              u"    \"options\": [\n"
              u"      {\n        \"label\": \"Keep\",\n        \"value\": \"1\"\n      }\n"
              u"    ],\n"
              u"    \"value\": \"9\"\n"
              u"  }\n"
              u"]"_s);
}

TEST_F(StereoMonoDialogTest, ManyStoredRowsScrollInsideTheFixedBox) {
    Json rows = Json::array();
    for (int i = 0; i < 12; ++i) {
        Json row = InstrumentNotifier::defaultStereoMono()[0];
        row["title"] = "Kind " + std::to_string(i);
        rows.push_back(row);
    }
    store->setStereoMono(rows);
    StereoMonoDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(dialog->content()->height(), 530);
    EXPECT_EQ(dialog->box()->height(), 380);
    EXPECT_GT(dialog->box()->verticalScrollBar()->maximum(), 0);
    SettingsPickerWidget *last = dialog->pickers().back();
    // The last line lies below the visible part of the box, so it is scrolled into view before it
    // is clicked.
    dialog->box()->ensureWidgetVisible(last);
    test::clickPickerEntry(last, u"No Conversion"_s);
    // mid(10) leaves rows 10 and 11: the neighbour still has the "2" copied from the default row,
    // the clicked last row has "1".
    EXPECT_EQ(values().mid(10), (QStringList{u"2"_s, u"1"_s}));
}

TEST_F(StereoMonoDialogTest, AFailedWriteIsShownAndKeepsTheDialogOpenAndTheChoices) {
    preferences->failOn = u"stereoMono"_s;
    StereoMonoDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);

    press(dialog, u"restore"_s);
    press(dialog, u"save"_s);
    ASSERT_TRUE(test::spinUntil([&] { return shownSnackBar(dialog) != nullptr; }));
    EXPECT_EQ(shownSnackBar(dialog)->text(), u"The preferences could not be written."_s);
    // Runs events still queued, so a close requested along with the error would take effect before
    // the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown<StereoMonoDialog>(), dialog);
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(values(), (QStringList{u"1"_s, u"1"_s, u"1"_s}));
    EXPECT_FALSE(done());
}

} // namespace
} // namespace kavrin
