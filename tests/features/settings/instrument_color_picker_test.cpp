/*
 * Drives the palette that colours an instrument class, in its Pro Tools and Logic Pro forms, with
 * real mouse clicks and painted pixels, and checks what a pick does to the class, its tracks and
 * the listeners. The fixture fills the two notifiers of one container and counts their
 * notifications, and make() puts a picker over that shared state into the fixture's window. Cases
 * in a loop run on the state the case before them left, so each one first sets the colour or
 * clears the counters it depends on. A swatch pick is announced by both notifiers, while None and
 * Default change the class and are reported through the rebuild callback alone.
 */
#include "features/settings/internal/import/instrument_color_picker.h"

#include "models/import/instrument_catalogue.h"
#include "settings_needs_rig.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "widget_harness.h"

#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

using PickerDaw = InstrumentColorPickerView::Daw;

// Sets just the colour and the id, so the id is the only text a class here offers for matching
// against the type of a track.
InstrumentClass makeClass(const QString &id, quint32 color) {
    return InstrumentClass(InstrumentClass::Args{.color = color, .id = id});
}

std::shared_ptr<Instrument> track(const QString &name, const QString &type, quint32 color) {
    return Instrument::create({.color = color, .name = name, .type = type});
}

// One picker of each DAW over a small class list and an import list with a track of each kind.
class ColorPickers : public ::testing::Test {
protected:
    ColorPickers() {
        // The order matters, because the cases address classes by index: 0 is Drums and 1 is
        // Backing Vocal.
        classes->setInstrumentClasses({makeClass(u"Drums"_s, 0xFF57741F), makeClass(u"Backing Vocal"_s, 0xFFBB471B),
                                       makeClass(u"Bass"_s, 0xFF077AF5)});
        // The expected masks of the pick test follow this order. Types differ from the class ids
        // in letter case on purpose, and the last two tracks, with type "others" and with none,
        // belong to no class in the list and must keep their colours.
        settings->setInstruments({
            track(u"Kick"_s, u"drums"_s, 0xFF57741F),
            track(u"Snare"_s, u"Drums"_s, 0xFF57741F),
            track(u"Oohs"_s, u"backing vocal"_s, 0xFFBB471B),
            track(u"Sub"_s, u"bass"_s, 0xFF077AF5),
            track(u"Noise"_s, u"others"_s, 0xFF102E52),
            track(u"Loose"_s, QString(), 0xFF123456),
        });
        // The listeners are added after both lists are filled, so nothing the setup itself
        // announces is counted.
        classes->addListener([this] { ++classesHeard; });
        settings->addListener([this] { ++settingsHeard; });
        window.resize(640, 160);
    }

    // Unfolds the class first, because a picker over a folded class hides itself and could not be
    // clicked. The window is the picker's parent and deletes it at the end unless the test has
    // done so.
    InstrumentColorPickerView *make(PickerDaw daw, int classIndex) {
        classes->instruments[std::size_t(classIndex)].expanded = true;
        const auto rebuild = [this] { ++rebuilds; };
        // The two branches yield pointers to different classes, so one is cast to the shared base
        // to give the conditional expression a type.
        InstrumentColorPickerView *picker =
            daw == PickerDaw::proTools ? static_cast<InstrumentColorPickerView *>(
                                       new InstrumentColorPicker(needsOf(context), classIndex, rebuild, &window))
                                 : new InstrumentColorPickerLogic(needsOf(context), classIndex, rebuild, &window);
        picker->resize(window.size());
        test::showForInput(window);
        return picker;
    }

    std::vector<quint32> trackColors() const {
        std::vector<quint32> colors;
        for (const auto &entry : settings->tracks) {
            colors.push_back(entry->color);
        }
        return colors;
    }

    // Members are built in this order and destroyed in reverse: the container has to exist before
    // the context and the two reads, and the window takes any remaining picker with it while the
    // notifiers are still alive.
    test::InstalledTheme theme;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::SettingsNeedsRig needsOf;
    std::shared_ptr<InstrumentClassNotifier> classes = container.read(instrumentProvider);
    std::shared_ptr<InstrumentNotifier> settings = container.read(instrumentNotifierProvider);
    QWidget window;
    int classesHeard = 0;
    int settingsHeard = 0;
    int rebuilds = 0;
};

TEST_F(ColorPickers, EachDawOffersItsSwatchesOnceInRowOrderWrappedInsideItsBox) {
    struct Case {
        PickerDaw daw;
        std::size_t count;
        int boxWidth;
        quint32 first;
    };
    const Case cases[] = {{PickerDaw::proTools, 69, 490, 0xFF2D2FF3}, {PickerDaw::logicPro, 96, 500, 0xFFCC331B}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        InstrumentColorPickerView *picker = make(c.daw, 0);
        ColorSwatchGrid *grid = picker->grid();
        const auto &colors = grid->colors();
        EXPECT_EQ(colors.size(), c.count);
        // A set drops duplicates, so an equal size proves that no colour is listed twice.
        EXPECT_EQ(std::set<quint32>(colors.begin(), colors.end()).size(), c.count);
        EXPECT_EQ(colors.front(), c.first);
        EXPECT_EQ(grid->width(), c.boxWidth);
        EXPECT_EQ(grid->accessibleName(), u"Color palette"_s);
        EXPECT_EQ(picker->noneButton() != nullptr, c.daw == PickerDaw::proTools);
        for (int i = 0; i < int(colors.size()); ++i) {
            const QRect cell = grid->cellRect(i);
            EXPECT_EQ(cell.size(), QSize(15, 15));
            // QRect::right() is the last pixel inside the rectangle, so a box 490 wide ends at 489
            // and the margin is taken off that.
            EXPECT_LE(cell.right(), c.boxWidth - 1 - ColorSwatchGrid::kMargin);
            EXPECT_LE(cell.bottom(), grid->height() - 1 - ColorSwatchGrid::kMargin);
            // Painted as listed (the checked one carries its mark in the middle).
            if (i != grid->checkedIndex()) {
                EXPECT_EQ(test::pixelAt(*grid, cell.center()).rgba(), colors[std::size_t(i)]);
            }
            // An equal top means the cell is in the same row as the one before it. With a left
            // cell covering pixels 0 to 14, a neighbour starting at 15 + kGap gives 15 + kGap - 14
            // - 1 = kGap.
            if (i > 0 && cell.top() == grid->cellRect(i - 1).top()) {
                EXPECT_EQ(cell.left() - grid->cellRect(i - 1).right() - 1, ColorSwatchGrid::kGap);
            }
        }
        // The next case puts its picker at the same place in the same window, so this one has to
        // go first.
        delete picker;
    }
}

TEST_F(ColorPickers, TheButtonsAndTheCheckMarkShowTheClassesColour) {
    struct Case {
        const char *name;
        PickerDaw daw;
        quint32 color;
        // The index of the swatch that has the class's colour, or -1 when the palette has no such
        // swatch.
        int checked;
        // Looked at just for Pro Tools, since the Logic Pro picker has no None button.
        bool nonePrimary;
        bool defaultPrimary;
    };
    const Case cases[] = {
        // Row 3, colour 22.
        {"default on pro tools", PickerDaw::proTools, kDefaultClassColor, 2 * 23 + 21, false, true},
        {"default on logic", PickerDaw::logicPro, kDefaultClassColor, -1, false, true},
        {"black on pro tools", PickerDaw::proTools, kNoClassColor, -1, true, false},
        {"black on logic", PickerDaw::logicPro, kNoClassColor, -1, false, false},
        {"a logic swatch", PickerDaw::logicPro, 0xFF4578DB, 17, false, false},
        {"row 1 colour 16", PickerDaw::proTools, 0xFF00BE3D, 15, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the list before the picker is built, so the marks are judged on a
        // fresh picker and not on an update.
        classes->instruments[0].color = c.color;
        InstrumentColorPickerView *picker = make(c.daw, 0);
        EXPECT_EQ(picker->grid()->checkedIndex(), c.checked);
        if (picker->noneButton() != nullptr) {
            EXPECT_EQ(picker->noneButton()->variant(),
                      c.nonePrimary ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::secondary);
        }
        EXPECT_EQ(picker->defaultButton()->variant(),
                  c.defaultPrimary ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::secondary);
        if (c.checked >= 0) {
            // The mark is drawn over the swatch: its middle is not the swatch colour any more.
            const QRect cell = picker->grid()->cellRect(c.checked);
            EXPECT_NE(test::pixelAt(*picker->grid(), cell.center()).rgba(), c.color);
        }
        delete picker;
    }
}

TEST_F(ColorPickers, AFoldedClassShowsNothing) {
    InstrumentColorPickerView *picker = make(PickerDaw::proTools, 1);
    EXPECT_TRUE(picker->isVisible());
    classes->instruments[1].expanded = false;
    // The direct write above tells nobody; this call is what makes the picker look at the class
    // again and hide.
    classes->notifyListeners();
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(ColorPickers, APickRecoloursTheTracksOfItsClassByNameThenIdAndClosesThePalette) {
    struct Case {
        const char *name;
        PickerDaw daw;
        int classIndex;
        int swatch;
        // One flag for each track, in the order the fixture lists them.
        std::vector<bool> recoloured;
    };
    const Case cases[] = {
        {"drums on pro tools", PickerDaw::proTools, 0, 40, {true, true, false, false, false, false}},
        // Tracks of type "backing vocal" belong to the class "Backing Vocal" too.
        {"backing vocal on logic", PickerDaw::logicPro, 1, 90, {false, false, true, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew in each case, because the drums tracks already carry the colour picked in the
        // first case when the second one starts.
        const std::vector<quint32> before = trackColors();
        classesHeard = settingsHeard = rebuilds = 0;
        InstrumentColorPickerView *picker = make(c.daw, c.classIndex);
        const quint32 picked = picker->grid()->colors()[std::size_t(c.swatch)];
        QTest::mouseClick(picker->grid(), Qt::LeftButton, {}, picker->grid()->cellRect(c.swatch).center());

        const InstrumentClass &changed = classes->instruments[std::size_t(c.classIndex)];
        EXPECT_EQ(changed.color, picked);
        EXPECT_FALSE(changed.expanded);
        EXPECT_FALSE(picker->isVisible());
        const std::vector<quint32> after = trackColors();
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i], c.recoloured[i] ? picked : before[i]) << settings->tracks[i]->name.toStdString();
        }
        // One announcement from each notifier however many tracks change: the drums case recolours
        // two and is still heard once.
        EXPECT_EQ(classesHeard, 1);
        EXPECT_EQ(settingsHeard, 1);
        EXPECT_EQ(rebuilds, 1);
        delete picker;
    }
}

TEST_F(ColorPickers, NoneAndDefaultSetTheColourAndCloseQuietly) {
    struct Case {
        const char *name;
        PickerDaw daw;
        bool none;
        quint32 expected;
    };
    const Case cases[] = {
        {"none", PickerDaw::proTools, true, kNoClassColor},
        {"default on pro tools", PickerDaw::proTools, false, kDefaultClassColor},
        {"default on logic", PickerDaw::logicPro, false, kDefaultClassColor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the class back on a starting colour, so the second Default case cannot pass on the
        // value the first one left.
        classes->instruments[0].color = 0xFF57741F;
        const std::vector<quint32> before = trackColors();
        classesHeard = settingsHeard = rebuilds = 0;
        InstrumentColorPickerView *picker = make(c.daw, 0);
        QTest::mouseClick(c.none ? picker->noneButton() : picker->defaultButton(), Qt::LeftButton);
        EXPECT_EQ(classes->instruments[0].color, c.expected);
        EXPECT_FALSE(classes->instruments[0].expanded);
        // Unlike a swatch pick, these buttons leave the tracks of the class alone, and neither
        // notifier announces anything.
        EXPECT_EQ(trackColors(), before);
        EXPECT_EQ(classesHeard, 0);
        EXPECT_EQ(settingsHeard, 0);
        EXPECT_EQ(rebuilds, 1);
        delete picker;
    }
}

} // namespace
} // namespace kavrin
