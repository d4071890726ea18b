/*
 * Drives the export categories page with simulated mouse and key events, then compares the rows on
 * screen, the categories in the model and what reached the preferences. The page works on copies:
 * adding, renaming, deleting and dragging change the copies, and Confirm turns them into the
 * stored list. The fixture opens the page, finds rows and buttons through the widget tree, and
 * leaves by a button so that the page's task has finished before the rig goes. Preset tests go
 * through scripted file dialogs, so an answer must be queued before the menu entry or button that
 * asks for it is clicked.
 */
#include "features/export/export_settings.h"

#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "export_categories_rig.h"
#include "fake_clock.h"
#include "features/export/internal/export_settings_page.h"
#include "run_task.h"
#include "screenshot.h"
#include "state/instrument_notifier.h"
#include "ui/controls/zelta_text_button.h"

#include <QApplication>
#include <QLabel>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The categories page opened from the Export screen, driven with the mouse and keyboard.
class ExportCategoriesPage : public ::testing::Test {
protected:
    // Clicks, the visibility test in rows() and the row geometry used for drags need a shown
    // window, so this comes before any page is opened.
    void SetUp() override { test::showForInput(rig.window); }

    void open() {
        // The task is started and not awaited here; leave() waits for it through
        // rig.calls.finished() after a button has closed the page.
        rig.calls.start(showExportSettings(rig.context));
        ASSERT_NE(page(), nullptr);
        // Runs the events posted while the page was built, so the rows have their places before
        // rows() sorts by them.
        QCoreApplication::processEvents();
    }

    // Null when another widget is on top, such as the Export screen after leave(). The other
    // helpers dereference the result, so they belong between open() and leave().
    ExportSettingsRoutePage *page() {
        return qobject_cast<ExportSettingsRoutePage *>(rig.exportNavigator->top().widget);
    }

    // The rows as they stand on the page, top to bottom.
    std::vector<ExportCategoryRow *> rows() {
        std::vector<ExportCategoryRow *> shown;
        // findChildren follows the object tree, which need not match the screen after a drop and
        // can include hidden rows. Hence the visibility test and the sort.
        for (auto *row : page()->findChildren<ExportCategoryRow *>()) {
            if (row->isVisible()) {
                shown.push_back(row);
            }
        }
        // y() is relative to the parent widget, so this order relies on the rows sharing one
        // container.
        std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        return shown;
    }

    QStringList rowNames() {
        QStringList names;
        for (auto *row : rows()) {
            names << row->nameField()->text();
        }
        return names;
    }

    // The click is followed by a round of events so that rows it added or removed are settled when
    // the test looks next. A null button ends this helper with a fatal failure, but the calling
    // test carries on.
    void press(QWidget *button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Looks the button up by object name; an unknown name gives null, which the other overload
    // reports.
    void press(const QString &name) { press(page()->findChild<QWidget *>(name)); }

    // Leaves the page by a button and lets the navigator finish.
    void leave(const QString &name) {
        press(name);
        // The navigator deletes the page later; the app's own event loop would, the test's nested
        // one doesn't for a deletion asked inside a click.
        EXPECT_TRUE(test::spinUntil([&] {
            // A null receiver covers pending deletions of any object. They are sent on each poll,
            // before asking whether the page's task has ended.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return rig.calls.finished();
        }));
        EXPECT_EQ(rig.exportNavigator->top().widget, rig.exportScreen);
    }

    QMenu *presetMenu() {
        // The menu is a top-level window and not found under the page, so after the click the
        // application's top-level widgets are searched. Null means none was visible, which
        // choose() reports as a failure.
        press(u"exportPresetPicker"_s);
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *menu = qobject_cast<QMenu *>(widget);
            if (menu != nullptr && menu->isVisible() && menu->objectName() == u"exportPresetMenu"_s) {
                return menu;
            }
        }
        return nullptr;
    }

    void choose(QMenu *menu, const QString &text) {
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                // An action is no widget and can't be clicked itself, so the click goes to the
                // centre of its rectangle inside the menu.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }

    // The local QFile closes when the function returns, so the whole preset is on disk before the
    // caller hands the path to a dialog.
    QString presetFile(const QString &name, const Json &preset) {
        const QString path = rig.folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(preset.dump()));
        return path;
    }

    test::ExportCategoriesRig rig;
};

TEST_F(ExportCategoriesPage, ShowsTheStoredCategoriesAndTheirTable) {
    rig.window.resize(760, 560);
    open();
    EXPECT_EQ(rowNames(), (QStringList{u"Drums"_s, u"Bass"_s}));
    QStringList labels;
    for (auto *label : page()->findChild<QWidget *>(u"exportTableHeader"_s)->findChildren<QLabel *>()) {
        labels << label->text();
    }
    EXPECT_EQ(labels, (QStringList{u"#"_s, u"CATEGORY"_s, u"ROUTING SOURCE"_s, QString()}));
    // The picker's accessible name ends with the current preset's name, Default here since no
    // preset was opened or saved.
    EXPECT_TRUE(page()->findChild<QWidget *>(u"exportPresetPicker"_s)->accessibleName().endsWith(u"Default"_s));
    // The row edits a copy, never the stored category.
    EXPECT_NE(rows()[0]->category(), rig.stored()->categories()[0]);
    EXPECT_EQ(rows()[0]->nameField()->placeholderText(), u"New category name"_s);
    test::saveScreenshot(rig.window, u"kavrin-export-categories.png"_s);
    leave(u"back"_s);
}

TEST_F(ExportCategoriesPage, AddThenCancelLeavesTheStoredCategoriesAndReopensWithoutTheRow) {
    open();
    press(u"addCategory"_s);
    press(u"addCategory"_s);
    ASSERT_EQ(rowNames(), (QStringList{u"Drums"_s, u"Bass"_s, u"Custom"_s, u"Custom"_s}));
    const auto added = rows();
    // Both new rows are named Custom, so the name can't tell them apart and the ids have to
    // differ.
    EXPECT_NE(added[2]->category()->id, added[3]->category()->id);
    EXPECT_FALSE(added[2]->category()->routeOutput);
    EXPECT_EQ(added[2]->category()->color, ExportCategory::defaultColor);
    leave(u"cancel"_s);
    EXPECT_EQ(rig.storedNames(), (QStringList{u"Drums"_s, u"Bass"_s}));
    // The key is still absent: opening, adding and cancelling wrote nothing, not even the
    // unchanged list.
    EXPECT_FALSE(rig.preferences->contains(QString::fromLatin1(exportCategoriesKey)));

    // Reopening shows that the rows are built again from the stored list; a working copy kept from
    // the first visit would show four rows.
    open();
    EXPECT_EQ(rowNames(), (QStringList{u"Drums"_s, u"Bass"_s}));
    leave(u"back"_s);
}

TEST_F(ExportCategoriesPage, ConfirmStoresFreshCopiesOfTheEditedRows) {
    open();
    QLineEdit *name = rows()[0]->nameField();
    // With the old text selected the typing replaces it; otherwise the new name would be mixed
    // with "Drums".
    name->selectAll();
    QTest::keyClicks(name, u"Drum Mix"_s);
    press(rows()[1]->findChild<QWidget *>(u"deleteCategory"_s));
    press(u"addCategory"_s);
    EXPECT_EQ(rowNames(), (QStringList{u"Drum Mix"_s, u"Custom"_s}));
    EXPECT_EQ(rig.storedNames(), (QStringList{u"Drums"_s, u"Bass"_s})) << "nothing is stored before Confirm";

    // auto drops the reference, so this is a copy of the list, taken before Confirm closes the
    // page, for the pointer comparison below.
    const auto working = rig.working()->categories();
    leave(u"confirm"_s);

    const ExportCategoryList &stored = rig.stored()->categories();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(rig.storedNames(), (QStringList{u"Drum Mix"_s, u"Custom"_s}));
    // The renamed row keeps its id and its route output, so a rename alters the existing category
    // and does not make a new one.
    EXPECT_EQ(stored[0]->id, u"drums-id"_s);
    EXPECT_EQ(stored[0]->routeOutput->name, u"Drum Bus"_s);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_NE(stored[i], working[i]);
        EXPECT_EQ(stored[i]->color, ExportCategory::defaultColor);
        EXPECT_FALSE(stored[i]->match);
        EXPECT_FALSE(stored[i]->selected);
    }
    // Reads the preferences into a fresh object, so the check covers what was written and not just
    // the model in memory.
    ExportLocalData reread;
    getExportSettingsLocal(*rig.preferences, reread);
    ASSERT_EQ(reread.categories().size(), 2u);
    EXPECT_EQ(reread.categories()[1]->categoryName, u"Custom"_s);
}

TEST_F(ExportCategoriesPage, ConfirmWithEveryRowDeletedStoresNone) {
    open();
    // The rows are fetched again on each round because the click removes the one just used; two
    // stored categories take two rounds.
    while (!rows().empty()) {
        press(rows().front()->findChild<QWidget *>(u"deleteCategory"_s));
    }
    leave(u"confirm"_s);
    EXPECT_TRUE(rig.stored()->categories().empty());
    // An emptied list is written out and the key exists, unlike after Cancel. The comparison is on
    // the exact text, so the order of the keys and the spacing count too.
    EXPECT_EQ(rig.preferences->getString(QString::fromLatin1(exportCategoriesKey)),
              u"{\"categories\":[],\"version\":\"export\"}"_s);
}

// One drag among three rows. Gaps are counted in the order before the drag, so they run from 0 to
// 3, one more than the rows.
struct DragCase {
    int from;
    // The gap the row is dropped into, 0 above the first row.
    int gap;
    QStringList expected;
};

class ExportCategoriesReorder : public ExportCategoriesPage, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ExportCategoriesReorder, ADroppedRowLandsInTheGapItWasDroppedInto) {
    const DragCase &c = GetParam();
    // Added to the stored model before open(), since the page copies the categories when it is
    // built.
    rig.stored()->addCategory(ExportCategory::create({.categoryName = u"Keys"_s, .id = u"keys-id"_s}));
    open();
    ASSERT_EQ(rowNames(), (QStringList{u"Drums"_s, u"Bass"_s, u"Keys"_s}));
    // These pointers are used again after the drop, so the test relies on a reorder moving the row
    // widgets and not rebuilding them.
    const auto before = rows();
    QWidget *handle = before[std::size_t(c.from)]->handle();
    QWidget *box = page()->findChild<QWidget *>(u"categoryRows"_s);
    // Just above the row under the gap (or below the last row).
    const int y = c.gap < int(before.size()) ? before[std::size_t(c.gap)]->geometry().top() + 5
                                             : before.back()->geometry().bottom() - 5;
    // QTest takes positions local to the handle. The drop point is therefore worked out in the
    // rows' container, with x kept on the handle column, and then mapped back to the handle.
    const QPoint target = handle->mapFrom(box, QPoint(before[0]->handle()->mapTo(box, QPoint(5, 5)).x(), y));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
    // A first move of 10 pixels, from y 5 to 15, starts the drag, so isDragged() can be checked
    // before the long move to the target.
    QTest::mouseMove(handle, QPoint(5, 15));
    EXPECT_TRUE(before[std::size_t(c.from)]->isDragged());
    QTest::mouseMove(handle, target);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowNames(), c.expected);
    EXPECT_FALSE(before[std::size_t(c.from)]->isDragged());
    // The drop reorders the working rows; the stored order stays as it was.
    EXPECT_EQ(rig.storedNames(), (QStringList{u"Drums"_s, u"Bass"_s, u"Keys"_s}));
    leave(u"cancel"_s);
}

// Taking row 0 out shifts the rows below it up by one: Drums dropped into gap 2 ends at index 1,
// between Bass and Keys, while gap 3 puts it last. Dropping row 1 into gap 1, its own upper edge,
// changes nothing.
INSTANTIATE_TEST_SUITE_P(Drags, ExportCategoriesReorder,
                         ::testing::Values(DragCase{0, 3, {u"Bass"_s, u"Keys"_s, u"Drums"_s}},
                                           DragCase{0, 2, {u"Bass"_s, u"Drums"_s, u"Keys"_s}},
                                           DragCase{2, 0, {u"Keys"_s, u"Drums"_s, u"Bass"_s}},
                                           DragCase{1, 1, {u"Drums"_s, u"Bass"_s, u"Keys"_s}}));

// A dragged row rises onto the raised surface in 200 ms on the clock and settles back once dropped.
TEST_F(ExportCategoriesPage, ADraggedRowRisesAndSettlesOnTheClock) {
    test::FakeClock clock{test::FakeClock::Mode::manual};
    // Set before open() so that the page is built with the manual clock and time passes only
    // through advance().
    rig.context.clock = &clock;
    open();
    ExportCategoryRow *dragged = rows()[0];
    QWidget *handle = dragged->handle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(handle, QPoint(5, 15));
    ASSERT_TRUE(dragged->isDragged());
    EXPECT_EQ(dragged->lift(), 0.0);
    // Half of the 200 ms: the strict bounds leave the easing curve open, while both ends are
    // checked exactly.
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_GT(dragged->lift(), 0.0);
    EXPECT_LT(dragged->lift(), 1.0);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(dragged->lift(), 1.0);
    EXPECT_EQ(rows()[1]->lift(), 0.0);

    // Released where the drag stands. The lift does not drop at once but takes another 200 ms from
    // 1 back to 0.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(5, 15));
    EXPECT_FALSE(dragged->isDragged());
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_GT(dragged->lift(), 0.0);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(dragged->lift(), 0.0);
    leave(u"cancel"_s);
    // The clock is a local and goes before the rig does, so the context must not keep its address.
    rig.context.clock = nullptr;
}

TEST_F(ExportCategoriesPage, SavePresetWritesTheConfirmedCategoriesNotTheEditedOnes) {
    rig.model()->addPrint(PrintModel::create({.name = u"Fav"_s, .favorite = true}));
    open();
    // Left unconfirmed on purpose: a preset with three categories would mean the edited rows had
    // been saved.
    press(u"addCategory"_s);
    // The answer has no extension; the file awaited below is Mix.zelta, so the suffix is added on
    // saving.
    rig.dialogs.saveAnswers.push_back(rig.folder.filePath(u"Mix"_s));
    press(u"savePreset"_s);
    ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(rig.folder.filePath(u"Mix.zelta"_s)); }));
    QFile file(rig.folder.filePath(u"Mix.zelta"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json preset = Json::parse(file.readAll().toStdString());
    ASSERT_EQ(preset["categories"].size(), 2u);
    EXPECT_EQ(preset["categories"][1]["categoryName"], "Bass");
    EXPECT_EQ(preset["favoritePrints"][0]["name"], "Fav");
    ASSERT_TRUE(test::spinUntil([&] {
        return page()->findChild<QWidget *>(u"exportPresetPicker"_s)->accessibleName().endsWith(u": Mix"_s);
    }));
    EXPECT_EQ(rig.dialogs.proposedNames, (std::vector<QString>{QString()}));
    leave(u"cancel"_s);
}

TEST_F(ExportCategoriesPage, OpenFileFillsTheRowsButStoresNothingBeforeConfirm) {
    const Json preset{
        {"categories", Json::array({ExportCategory::create({.categoryName = u"Strings"_s, .id = u"s"_s})->toJson()})},
        {"version", "export"},
        {"favoritePrints", Json::array({PrintModel::create({.name = u"Fav"_s, .favorite = true})->toJson()})}};
    rig.dialogs.answers.push_back(QStringList{presetFile(u"Score.zelta"_s, preset)});
    open();
    choose(presetMenu(), u"Open file"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rowNames() == QStringList{u"Strings"_s}; })) << rowNames().join(',').toStdString();
    EXPECT_EQ(rig.container.read(instrumentNotifierProvider)->exportPresetName, u"Score"_s);
    // Favourites go into the model as soon as the file is read, while its categories stay on the
    // page until Confirm.
    ASSERT_EQ(rig.model()->prints().size(), 1u);
    EXPECT_EQ(rig.model()->prints()[0]->name, u"Fav"_s);
    EXPECT_EQ(rig.storedNames(), (QStringList{u"Drums"_s, u"Bass"_s}));
    leave(u"cancel"_s);
    EXPECT_EQ(rig.model()->prints().size(), 1u) << "Cancel does not undo the preset's favourites";
}

struct OpenCase {
    // Becomes the test's name suffix, so it must be unique and hold just letters, digits and
    // underscores.
    const char *name;
    std::string text;
    // Part of the error shown; empty: none.
    QString shown;
    // The preset name the file leaves; none: unchanged.
    std::optional<QString> presetName;
};

class ExportCategoriesOpenNothing : public ExportCategoriesPage, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ExportCategoriesOpenNothing, KeepsTheRowsThePresetNameAndTheModel) {
    const OpenCase &c = GetParam();
    QFile file(rig.folder.filePath(u"Bad.zelta"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(c.text));
    // Closed before the page opens the file, so the full text has been flushed to disk.
    file.close();
    rig.dialogs.answers.push_back(QStringList{file.fileName()});
    open();
    choose(presetMenu(), u"Open file"_s);
    // An expected error gives a message to wait for. Without one, the test waits until the dialog
    // has taken its answer and runs the pending events before checking that nothing was shown.
    if (!c.shown.isEmpty()) {
        ASSERT_TRUE(test::spinUntil([&] { return !rig.shown->shown.isEmpty(); }));
        EXPECT_TRUE(rig.shown->shown.front().contains(u"\"Bad.zelta\""_s)) << rig.shown->shown.front().toStdString();
        EXPECT_TRUE(rig.shown->shown.front().contains(c.shown)) << rig.shown->shown.front().toStdString();
    } else {
        ASSERT_TRUE(test::spinUntil([&] { return rig.dialogs.answers.empty(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(rig.shown->shown.isEmpty());
    }
    EXPECT_EQ(rowNames(), (QStringList{u"Drums"_s, u"Bass"_s}));
    EXPECT_EQ(rig.container.read(instrumentNotifierProvider)->exportPresetName, c.presetName);
    EXPECT_TRUE(rig.model()->prints().empty());
    leave(u"cancel"_s);
}

// Two files are passed over without an error: one lacks the version entry and leaves the preset
// name unset, the other is a valid export preset without categories and still sets the name to
// Bad. The last has an unreadable favourite, counted from 1 in the message, and it blocks the
// whole file, name included.
INSTANTIATE_TEST_SUITE_P(
    Files, ExportCategoriesOpenNothing,
    ::testing::Values(
        OpenCase{"importPreset", R"({"classes":[],"categories":[]})", {}, std::nullopt},
        OpenCase{"noCategories", R"({"categories":[],"version":"export"})", {}, u"Bad"_s},
        OpenCase{"notJson", "{oops", u"it is not JSON"_s, std::nullopt},
        OpenCase{"unreadableFavourite",
                 R"({"categories":[],"version":"export","favoritePrints":[{"name":"F","format":{"channel":"quad"}}]})",
                 u"favourite print 1 can't be read"_s, std::nullopt}),
    [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace kavrin
