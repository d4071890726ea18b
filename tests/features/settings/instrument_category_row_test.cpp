/*
 * Checks the rows of the category list against the stores they show and edit: swatch and palette,
 * deleting, routing, naming, and the count with its dialog. The CategoryRows fixture holds the
 * stores, a host for the rows and a navigator. Tests often set store fields directly, which tells
 * nobody, and then call show() or notify by hand so that the rows take the new values. Two
 * counters tell kinds of change apart: classesHeard counts notifications of the class store, and
 * host->rebuilds counts refreshes of the rows.
 */
#include "features/settings/internal/import/instrument_category_row.h"

#include "../routing/picker_rig.h"
#include "category_rows_host.h"
#include "fake_clock.h"
#include "features/kit/output_picker_button.h"
#include "features/kit/routing_menu_body.h"
#include "features/settings/internal/import/instrument_color_picker.h"
#include "models/import/instrument_catalogue.h"
#include "run_task.h"
#include "screenshot.h"
#include "settings_needs_rig.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

InstrumentType rowType(const QString &id) { return {id, id, false}; }

// A class made without a name shows its id, as "Keyboards" does in the naming tests.
InstrumentClass rowClass(const QString &id, quint32 color, std::vector<InstrumentType> types = {},
                          std::optional<QString> name = std::nullopt, const QString &route = {}) {
    return InstrumentClass(InstrumentClass::Args{
        .color = color, .id = id, .types = std::move(types), .name = std::move(name), .routeOutput = route});
}

QStringList idsOf(const std::vector<InstrumentClass> &classes) {
    QStringList ids;
    for (const InstrumentClass &instrumentClass : classes) {
        ids << instrumentClass.id;
    }
    return ids;
}

// Four classes in a host that keeps and refreshes its rows like the settings tab, with a fake
// clock that runs each height animation to its end at once, and a navigator for the row's dialog.
class CategoryRows : public ::testing::Test {
protected:
    CategoryRows() {
        // Set before the first show(), so the rows that it builds already animate on this clock.
        context.clock = &clock;
        window.resize(700, 600);
        // The classes have two, one, no and one types, which covers the singular and the plural of
        // the count. "Vox" has a display name and a route of its own, so tests can tell its id
        // from its name and a set route from an unset one.
        classes->setInstrumentClasses({
            rowClass(u"Drums"_s, 0xFF57741F, {rowType(u"Kick"_s), rowType(u"Snare"_s)}),
            rowClass(u"Bass"_s, 0xFF077AF5, {rowType(u"Bass"_s)}),
            rowClass(u"Keyboards"_s, 0xFFBE28B3, {}),
            rowClass(u"Vox"_s, 0xFFBD1916, {rowType(u"Vocal"_s)}, u"Lead Vocals"_s, u"Bus 3"_s),
        });
        // `daw` is the one detected as running and `currentDaw` the session's. They agree here;
        // the palette test pulls them apart.
        utility->daw = RunningDaw::proTools;
        utility->currentDaw = Daw::protools;
        navigator->push(host);
        navigator->resize(window.size());
        // The stored custom types are merged in shortly after the catalogue is made.
        EXPECT_TRUE(test::spinUntil([&] { return container.read(instrumentTypeProvider)->storedTypesMerged(); }));
        classesHeard = 0;
        // Added after the classes are set, so the counter does not hear the set-up.
        classes->addListener([this] { ++classesHeard; });
    }

    // Can be called again within a test: the rebuild at the start brings fields that were set
    // directly on the stores into the rows. The window has to be active for the checks on focus
    // and typing.
    void show() {
        host->rebuild();
        test::showForInput(window);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }

    // Rows added by a rebuild show from the event loop; the dropped ones leave through it.
    static void settle() {
        QCoreApplication::processEvents();
        // Sent by hand, since processEvents() alone does not deliver deferred deletes when no
        // event loop is running.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Asks the host each time, so a test that calls it after a rebuild gets the row that is there
    // now.
    InstrumentCategoryRow *row(int index) const { return host->row(index); }

    // A click on the swatch cell, then what the rebuild dropped gone.
    void clickSwatch(int index) {
        QTest::mouseClick(row(index)->swatchCell(), Qt::LeftButton);
        settle();
    }

    // Whether a palette is open is kept in the class itself, not in the row, so it outlives a
    // rebuild.
    QStringList expandedIds() const {
        QStringList ids;
        for (const InstrumentClass &instrumentClass : classes->instruments) {
            if (instrumentClass.expanded) {
                ids << instrumentClass.id;
            }
        }
        return ids;
    }

    // Keep this order: the container needs the preferences, the context needs the container, and
    // the navigator needs both the context's key and the window as its parent. The window is
    // declared after the stores and the clock, so it goes first and takes the rows with it while
    // those still exist.
    test::InstalledTheme theme;
    test::FakeClock clock;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
    test::SettingsNeedsRig needsOf;
    std::shared_ptr<InstrumentClassNotifier> classes = container.read(instrumentProvider);
    std::shared_ptr<UtilityStates> utility = container.read(utilityStatesProvider);
    std::shared_ptr<InstrumentNotifier> settings = container.read(instrumentNotifierProvider);
    std::shared_ptr<RouteOutputNotifier> routes = container.read(routeOutputProvider);
    QWidget window;
    Navigator *navigator = new Navigator(&context.navigatorKey, &window);
    test::CategoryRowsHost *host = new test::CategoryRowsHost(needsOf(context));
    int classesHeard = 0;
};

TEST_F(CategoryRows, TheSwatchFollowsTheDetectedDawsColourStyleWhileTheClassKeepsItsColour) {
    struct Case {
        const char *name;
        RunningDaw daw;
        QString proToolsStyle;
        QString logicStyle;
        quint32 expected;
    };
    constexpr quint32 own = 0xFF57741F;
    // Only a detected Logic uses the Logic style; Pro Tools, both and none use the Pro Tools
    // style. In each case but "logic default" read with care: the style that does not count would
    // give a different colour, so reading the wrong one fails.
    const Case cases[] = {
        {"logic auto 96", RunningDaw::logic, u"None"_s, u"Auto (96)"_s, kDefaultClassColor},
        {"logic auto 24", RunningDaw::logic, u"Color palette"_s, u"Auto (24)"_s, kDefaultClassColor},
        {"logic default", RunningDaw::logic, u"Color palette"_s, u"Default"_s, kDefaultClassColor},
        {"logic palette", RunningDaw::logic, u"None"_s, u"Color palette"_s, own},
        {"pro tools none", RunningDaw::proTools, u"None"_s, u"Auto (96)"_s, kNoClassColor},
        {"pro tools default", RunningDaw::proTools, u"Default"_s, u"Color palette"_s, kDefaultClassColor},
        {"pro tools palette", RunningDaw::proTools, u"Color palette"_s, u"Auto (96)"_s, own},
        {"both follow pro tools", RunningDaw::both, u"None"_s, u"Color palette"_s, kNoClassColor},
        {"none follows pro tools", RunningDaw::none, u"Color palette"_s, u"Default"_s, own},
    };
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are set directly and tell nobody. All three must be in place before the
        // notification below, which is what makes the host refresh the rows.
        settings->colorCodeSettings = c.proToolsStyle;
        settings->colorCodeSettingsLogic = c.logicStyle;
        utility->daw = c.daw;
        // The tab rebuilds on the import settings' notification.
        settings->notifyListeners();
        InstrumentCategoryRow *drums = row(0);
        EXPECT_EQ(drums->swatchColor(), c.expected);
        // What is painted: the circle's middle.
        QWidget *cell = drums->swatchCell();
        EXPECT_EQ(test::pixelAt(*cell, QPoint(8, cell->height() / 2)).rgba(), c.expected);
        // The style changes what the swatch shows, while the stored colour stays as it was.
        EXPECT_EQ(classes->instruments[0].color, own);
    }
}

TEST_F(CategoryRows, OpeningAPaletteClosesTheOtherAndTellsNoStore) {
    show();
    // show() has already rebuilt the host, so only the growth from here on counts.
    const int rebuilds = host->rebuilds;
    clickSwatch(0);
    EXPECT_EQ(expandedIds(), QStringList{u"Drums"_s});
    EXPECT_TRUE(row(0)->arrowUp());
    EXPECT_EQ(row(0)->targetHeight(), InstrumentCategoryRow::kExpandedHeight);
    ASSERT_NE(row(0)->palette(), nullptr);
    EXPECT_TRUE(row(0)->palette()->isVisible());

    clickSwatch(1);
    // Opening Bass clears the flag on Drums, so one palette at most is open.
    EXPECT_EQ(expandedIds(), QStringList{u"Bass"_s});
    EXPECT_FALSE(row(0)->arrowUp());
    // The fake clock runs a height animation to its end at once, so the final height can be read
    // without waiting.
    EXPECT_EQ(row(0)->height(), InstrumentCategoryRow::kCollapsedHeight);
    EXPECT_EQ(row(1)->height(), InstrumentCategoryRow::kExpandedHeight);

    clickSwatch(1);
    EXPECT_TRUE(expandedIds().isEmpty());
    EXPECT_EQ(row(1)->height(), InstrumentCategoryRow::kCollapsedHeight);
    EXPECT_EQ(classesHeard, 0);
    // Three clicks make three refreshes of the host while the class store stays silent: the flag
    // is changed in place and only the rows are told.
    EXPECT_EQ(host->rebuilds, rebuilds + 3);
}

TEST_F(CategoryRows, ThePaletteFollowsTheSessionsDawAndTheSwatchTheDetectedOne) {
    struct Case {
        const char *name;
        Daw currentDaw;
        RunningDaw daw;
        bool logicPalette;
        quint32 swatch;
    };
    // The two settings disagree in both cases. With a Logic session and Pro Tools detected, the
    // palette has Logic's 96 colours while the swatch obeys the Pro Tools style "None". In the
    // other case the palette has 69, and the swatch follows the Logic style and shows the class's
    // own colour.
    const Case cases[] = {
        {"logic session, pro tools detected", Daw::logicpro, RunningDaw::proTools, true, kNoClassColor},
        {"pro tools session, logic detected", Daw::protools, RunningDaw::logic, false, 0xFF57741F},
    };
    settings->colorCodeSettings = u"None"_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        utility->currentDaw = c.currentDaw;
        utility->daw = c.daw;
        // The case before left this palette open, and a click on its swatch would close it instead
        // of opening it.
        classes->instruments[0].expanded = false;
        show();
        clickSwatch(0);
        InstrumentColorPickerView *palette = row(0)->palette();
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->daw(), c.logicPalette ? Daw::logicpro
                                                  : Daw::protools);
        EXPECT_EQ(palette->grid()->colors().size(), c.logicPalette ? 96U : 69U);
        EXPECT_EQ(row(0)->swatchColor(), c.swatch);
    }
}

TEST_F(CategoryRows, DeleteCategoryPutsBackTheTypesTheCatalogueLacks) {
    const auto catalogue = container.read(instrumentTypeProvider);
    struct Case {
        const char *name;
        std::vector<InstrumentType> types;
        QStringList added;
    };
    // Kick and Snare are known to the catalogue, so deleting their class adds nothing. Tabla and
    // Darabukka are not, so they are appended in the order they had in the class, while the two
    // known ones between them are passed over.
    const Case cases[] = {
        {"all in the catalogue", {rowType(u"Kick"_s), rowType(u"Snare"_s)}, {}},
        {"a custom type gone from it",
         {rowType(u"Kick"_s), InstrumentType::custom(u"Tabla"_s, u"Tabla"_s), rowType(u"Snare"_s),
          InstrumentType::custom(u"Darabukka"_s, u"Darabukka"_s)},
         {u"Tabla"_s, u"Darabukka"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        classes->setInstrumentClasses({rowClass(u"Drums"_s, 0xFF57741F, c.types), rowClass(u"Bass"_s, 0xFF077AF5)});
        // A copy, because the deletion changes the catalogue that all cases share. It also marks
        // where the appended types begin.
        const std::vector<InstrumentType> before = catalogue->instrumentTypes;
        int catalogueHeard = 0;
        const auto listener = catalogue->addListener([&] { ++catalogueHeard; });
        show();
        // Setting the classes has just notified the listener, so the count starts again here and
        // the 1 below is the deletion's alone.
        classesHeard = 0;

        DeleteCategoryButton *bin = row(0)->deleteButton();
        QTest::mouseClick(bin, Qt::LeftButton);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), u"Delete category"_s);
        // The entry's rectangle is used both for the height and for the place to click, so the
        // menu has to be on screen and laid out first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        EXPECT_EQ(menu->actionGeometry(menu->actions().front()).height(), DeleteCategoryButton::kEntryHeight);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().front()).center());
        settle();

        EXPECT_EQ(idsOf(classes->instruments), QStringList{u"Bass"_s});
        EXPECT_EQ(classesHeard, 1);
        // With nothing to put back the size is unchanged; with Tabla and Darabukka it is two more.
        ASSERT_EQ(catalogue->instrumentTypes.size(), before.size() + std::size_t(c.added.size()));
        QStringList appended;
        // Starts at the old size, so it sees just the appended types, each of which must still be
        // marked as custom.
        for (std::size_t i = before.size(); i < catalogue->instrumentTypes.size(); ++i) {
            appended << catalogue->instrumentTypes[i].id;
            EXPECT_TRUE(catalogue->instrumentTypes[i].isCustom);
        }
        EXPECT_EQ(appended, c.added);
        // In place only: nobody told, nothing written.
        EXPECT_EQ(catalogueHeard, 0);
        EXPECT_FALSE(preferences->value(QString::fromLatin1(InstrumentTypeNotifier::storageKey)).has_value());
        // The listener refers to this pass's catalogueHeard, so it must go before that variable
        // does. Otherwise the next change of the catalogue would write to a counter that no longer
        // exists.
        catalogue->removeListener(listener);
        // Without this, Tabla and Darabukka would stay in the catalogue for whatever runs after
        // this case.
        catalogue->instrumentTypes = before;
    }
}

TEST_F(CategoryRows, TheBinTurnsRedUnderThePointer) {
    show();
    DeleteCategoryButton *bin = row(0)->deleteButton();
    // Looks for one clearly red pixel in a picture of the button. A pixel of 220, 60, 60 counts; a
    // grey of 170, 170, 170 fails on its green, and a faint edge pixel fails on its alpha.
    const auto reddish = [&] {
        const QImage shot = bin->grab().toImage();
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.alpha() > 100 && c.red() > 150 && c.green() < 120) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_FALSE(reddish());
    QTest::mouseMove(bin, QPoint(bin->width() / 2, bin->height() / 2));
    // The hover state arrives through the event loop, so it is awaited before the picture is
    // taken.
    ASSERT_TRUE(test::spinUntil([&] { return bin->isHovered(); }));
    EXPECT_TRUE(reddish());
    QTest::mouseMove(&window, QPoint(2, 2));
    ASSERT_TRUE(test::spinUntil([&] { return !bin->isHovered(); }));
    EXPECT_FALSE(reddish());
}

TEST_F(CategoryRows, TheRoutePickerReadsOutputsOnlyWithRoutingOffAndNoneLoaded) {
    struct Case {
        const char *name;
        bool routing;
        std::vector<RouteOutput> loaded;
        int reads;
    };
    // One condition fails in each of the last two cases, routing on or outputs already loaded, and
    // either is enough to prevent the read.
    const Case cases[] = {
        {"off and empty", false, {}, 1},
        {"on and empty", true, {}, 0},
        {"off with outputs", false, {{u"Out 1-2"_s, u"out"_s}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        // Finishes at once and loads nothing, so the count is the only trace that the outputs were
        // asked for.
        context.getOutputs = [&](QWidget *) -> QCoro::Task<> {
            ++reads;
            co_return;
        };
        routes->isRoutingActive = c.routing;
        routes->routeOutputs = c.loaded;
        show();
        ASSERT_NE(test::openPicker(row(0)->routePicker()), nullptr);
        ASSERT_TRUE(test::spinUntil([&] { return reads == c.reads; }));
        // Where no read is expected, the wait above is over at once with 0. This extra turn gives
        // an unwanted late read the chance to show before the count is checked again.
        QCoreApplication::processEvents();
        EXPECT_EQ(reads, c.reads);
        // With no widget given, QTest sends the key to the open popup. The menu must be closed
        // before the next case shows the window again and waits for it to be active.
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
        ASSERT_EQ(test::openMenu(), nullptr);
    }
}

TEST_F(CategoryRows, AChosenRouteIsStoredByItsDisplayName) {
    routes->addAllRouteOutputs({{u"Active. Out 1-2"_s, u"out"_s}, {u"Inactive. Out 3-4"_s, u"out"_s}});
    show();
    // The label comes from the class's stored route, so "Bus 3" is shown although it is not among
    // the loaded outputs. A class without a route shows the prompt instead.
    EXPECT_EQ(qobject_cast<OutputPickerButton *>(row(3)->routePicker())->label(), u"Bus 3"_s);
    EXPECT_EQ(qobject_cast<OutputPickerButton *>(row(0)->routePicker())->label(), u"Select output"_s);
    RoutingMenuBody *body = test::openPicker(row(0)->routePicker());
    ASSERT_NE(body, nullptr);
    // The rows of the list are found by rectangle; row 0 is "Active. Out 1-2".
    QTest::mouseClick(body->list(), Qt::LeftButton, {}, body->list()->rowRect(0).center());
    settle();
    // The route is stored without its "Active. " prefix, and the label afterwards shows the same
    // short text. Unlike opening a palette, the choice notifies the class store once.
    EXPECT_EQ(classes->instruments[0].route, u"Out 1-2"_s);
    EXPECT_EQ(classesHeard, 1);
    EXPECT_EQ(qobject_cast<OutputPickerButton *>(row(0)->routePicker())->label(), u"Out 1-2"_s);
}

TEST_F(CategoryRows, TypingANameMakesItTheIdAndNameLetterForLetterAndKeepsTheFocus) {
    show();
    QLineEdit *field = row(2)->nameField();
    EXPECT_EQ(field->text(), u"Keyboards"_s);
    EXPECT_EQ(field->placeholderText(), u"Custom"_s);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, u"Keys & Pads"_s);
    // Id and name change together as the text is typed, with no need to leave the field, and the
    // spaces and the "&" stay as typed.
    EXPECT_EQ(classes->instruments[2].id, u"Keys & Pads"_s);
    EXPECT_EQ(classes->instruments[2].getName(), u"Keys & Pads"_s);
    EXPECT_TRUE(field->hasFocus());
    // The rename happens in place and the store stays silent, so typing sets off no notification
    // that could refresh the rows in the middle of a word.
    EXPECT_EQ(classesHeard, 0);
    // Its own name in another case is still its own.
    field->selectAll();
    QTest::keyClicks(field, u"KEYS & PADS"_s);
    EXPECT_EQ(classes->instruments[2].id, u"KEYS & PADS"_s);
    EXPECT_FALSE(row(2)->nameRejected());
}

TEST_F(CategoryRows, ANameThatIsBlankOrAnothersIdOrNameChangesNothingAndIsPutBackOnLeaving) {
    struct Case {
        const char *name;
        QString typed;
    };
    // Case and surrounding blanks do not make a name different: "bass" collides with Bass, and "
    // lead vocals " with the display name of Vox. An id is taken even when its class shows another
    // name, as "vox" proves.
    const Case cases[] = {
        {"empty", {}},
        {"blanks", u"   "_s},
        {"another's name in another case", u"bass"_s},
        {"another's id", u"vox"_s},
        {"another's display name with blanks", u" lead vocals "_s},
    };
    show();
    const QColor error = appTheme(row(2)).errorRed;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit *field = row(2)->nameField();
        field->setFocus();
        field->selectAll();
        // Pasted whole: typed letter by letter, "vo" on the way to "vox" would be a good name.
        if (c.typed.isEmpty()) {
            // There is no text to paste here, so Backspace removes the selected name and leaves
            // the field empty.
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QApplication::clipboard()->setText(c.typed);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
        // While the field has the focus it keeps the rejected text, in the error colour, but the
        // id and the name in the store are still "Keyboards".
        EXPECT_EQ(field->text(), c.typed);
        EXPECT_EQ(idsOf(classes->instruments),
                  (QStringList{u"Drums"_s, u"Bass"_s, u"Keyboards"_s, u"Vox"_s}));
        EXPECT_EQ(classes->instruments[2].getName(), u"Keyboards"_s);
        EXPECT_TRUE(row(2)->nameRejected());
        EXPECT_EQ(field->palette().color(QPalette::Text), error);
        // Leaving the field: on to the next row's name.
        row(3)->nameField()->setFocus();
        // Leaving the field puts back the name from the store and clears the mark, so the next
        // case starts from "Keyboards" again.
        EXPECT_EQ(field->text(), u"Keyboards"_s);
        EXPECT_FALSE(row(2)->nameRejected());
        EXPECT_NE(field->palette().color(QPalette::Text), error);
    }
}

TEST_F(CategoryRows, TheCountSaysHowManyTypesAndOpensTheCustomInstrumentsDialog) {
    show();
    EXPECT_EQ(row(0)->countText(), u"2 instruments"_s);
    EXPECT_EQ(row(1)->countText(), u"1 instrument"_s);
    // Only exactly one takes the singular; zero is plural, like two.
    EXPECT_EQ(row(2)->countText(), u"0 instruments"_s);

    const int before = host->rebuilds;
    QTest::mouseClick(row(1)->countCell(), Qt::LeftButton);
    // The host is the navigator's first page, so depth 2 means that the dialog is open.
    ASSERT_TRUE(test::spinUntil([&] { return navigator->depth() == 2; }));
    // A QPointer, since the dialog may be deleted when it is popped; the last check accepts that
    // as well as a hidden one.
    QPointer<QWidget> dialog = navigator->top().widget;
    EXPECT_EQ(host->rebuilds, before);
    navigator->pop();
    // Opening the dialog refreshes nothing. The single rebuild comes after it closes, so the rows
    // can show types changed inside it.
    ASSERT_TRUE(test::spinUntil([&] { return host->rebuilds == before + 1; }));
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

TEST_F(CategoryRows, ScreenshotsWithAnOpenPaletteForEachDaw) {
    const std::pair<Daw, QString> daws[] = {{Daw::protools, u"settings-category-rows-pro-tools.png"_s},
                                            {Daw::logicpro, u"settings-category-rows-logic-pro.png"_s}};
    for (const auto &[daw, file] : daws) {
        utility->currentDaw = daw;
        // Closes the palette from the pass before, so that the click opens it again and it is
        // built for this pass's DAW.
        classes->instruments[1].expanded = false;
        show();
        clickSwatch(1);
        ASSERT_TRUE(row(1)->palette()->isVisible());
        EXPECT_EQ(row(1)->height(), InstrumentCategoryRow::kExpandedHeight);
        test::saveScreenshot(*host, file);
    }
}

} // namespace
} // namespace kavrin
