/*
 * Checks the store of instrument classes: its built-in templates, its working list, and the ids
 * given to added classes. A notifier is built from an InstrumentTypeNotifier, the catalogue its
 * templates are compared with, and the working list is empty until templates are added or a list
 * is set. Edits to that list must leave the templates untouched, since they are what restoring
 * goes back to. NotifyCount counts what a store announces, and calls with an unknown id or an
 * index out of range must change and announce nothing.
 */
#include "state/instrument_class_notifier.h"

#include "models/import/instrument_catalogue.h"
#include "state/instrument_type_notifier.h"
#include "state_test_support.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

class InstrumentClassNotifierTest : public ::testing::Test {
protected:
    InstrumentTypeNotifier catalogue{std::make_shared<MemoryPreferences>()};
    InstrumentClassNotifier classes{catalogue};
};

InstrumentClass makeClass(const QString &id, quint32 color = 0xFF000000, std::optional<QString> name = std::nullopt) {
    return InstrumentClass({.color = color, .id = id, .types = {}, .name = std::move(name)});
}

QStringList idsOf(const std::vector<InstrumentClass> &list) {
    QStringList ids;
    for (const InstrumentClass &instrumentClass : list) {
        ids << instrumentClass.id;
    }
    return ids;
}

TEST_F(InstrumentClassNotifierTest, TemplatesAreBuiltFromThePaletteAndTheCatalogue) {
    EXPECT_TRUE(classes.instruments.empty());
    ASSERT_EQ(classes.templateInstruments.size(), 15u);
    EXPECT_EQ(idsOf(classes.templateInstruments),
              (QStringList{u"Percussion"_s, u"Drums"_s, u"Bass"_s, u"Guitars"_s, u"Synth"_s, u"Keyboards"_s, u"Brass"_s,
                           u"Strings"_s, u"Vocals"_s, u"Backing Vocal"_s, u"Woodwinds"_s, u"SFX"_s, u"Room"_s,
                           u"Sample"_s, u"Mix"_s}));
    const quint32 expectedColours[] = {0xFF394015, 0xFF57741F, 0xFF077AF5, 0xFF11741E, 0xFF761B7A,
                                       0xFFBE28B3, 0xFF201052, 0xFF2E1152, 0xFFBD1916, 0xFFBB471B,
                                       0xFF501E94, 0xFFB5BC31, 0xFF122052, 0xFF122052, 0xFF122052};
    std::size_t references = 0;
    for (std::size_t i = 0; i < 15; ++i) {
        const InstrumentClass &made = classes.templateInstruments[i];
        const TemplateClass &data = templateInstrumentClasses[i];
        EXPECT_EQ(made.color, expectedColours[i]) << made.id.toStdString();
        // The literals above catch a changed palette or a changed cell; this line checks that the
        // colour is the one in the cell the template data names. The last three templates share
        // one colour, so there the literal alone does not tell them apart.
        EXPECT_EQ(made.color, classColorPalette[std::size_t(data.paletteRow)][std::size_t(data.paletteColumn)]);
        EXPECT_EQ(made.name, made.id);
        EXPECT_TRUE(made.route.isEmpty());
        references += made.types.size();
        for (const InstrumentType &type : made.types) {
            const bool inCatalogue = std::any_of(catalogue.instrumentTypes.begin(), catalogue.instrumentTypes.end(),
                                                 [&](const InstrumentType &entry) { return entry.id == type.id; });
            // A type with the id Flugelhorn must be missing from the catalogue and one with
            // another id must be in it; neither kind may be marked custom.
            EXPECT_EQ(inCatalogue, type.id != u"Flugelhorn") << type.id.toStdString();
            EXPECT_FALSE(type.isCustom);
        }
    }
    EXPECT_EQ(references, 111u);
    EXPECT_EQ(classes.templateInstruments[9].types.at(0).name, u"Backing Vocal") << "the catalogue's own entry";
    EXPECT_EQ(classColorPalette[0][14], classColorPalette[0][15]);
}

TEST_F(InstrumentClassNotifierTest, RestoringTheDefaultsGivesPristineTemplates) {
    classes.addTemplateInstruments();
    classes.instruments[1].name = u"Beats"_s;
    classes.instruments[1].color = 0xFFFFFFFF;
    classes.setInstrumentClassOutput(1, u"Bus 1"_s);
    classes.setTypes(2, {});
    // Comes last because a removal shifts the indexes: until here 1 is Drums and 2 is Bass.
    classes.removeInstrumentAt(0);

    EXPECT_EQ(classes.templateInstruments[1].name, u"Drums");
    EXPECT_EQ(classes.templateInstruments[0].id, u"Percussion");

    // Two ways back to the defaults must give the same result: adding the templates again, which
    // replaces the list rather than appending to it, as the size stays 15, and setting the
    // template list itself.
    for (const auto &restore :
         {std::function<void()>([&] { classes.addTemplateInstruments(); }),
          std::function<void()>([&] { classes.setInstrumentClasses(classes.templateInstruments); })}) {
        restore();
        ASSERT_EQ(classes.instruments.size(), 15u);
        EXPECT_EQ(classes.instruments[1].name, u"Drums");
        EXPECT_EQ(classes.instruments[1].color, 0xFF57741Fu);
        EXPECT_TRUE(classes.instruments[1].route.isEmpty());
        EXPECT_EQ(classes.instruments[2].types.size(), 2u);
        classes.instruments[3].name = u"edited again"_s;
    }
}

TEST_F(InstrumentClassNotifierTest, NewClassesGetAnIdNoOtherClassHas) {
    struct Case {
        const char *what;
        QStringList present;
        QString added;
        QString expected;
    };
    // A free id is kept, but a taken one gets the highest number in use plus one, not the first
    // gap: with Drums and Drums-2 present, Drums becomes Drums-3. The number goes on the whole id,
    // so a second Drums-1 becomes Drums-1-1. Numbered relatives are enough to count as taken: with
    // just Drums-1 present, Drums becomes Drums-2.
    const Case cases[] = {
        {"free id", {u"Bass"_s}, u"Drums"_s, u"Drums"_s},
        {"one there", {u"Drums"_s}, u"Drums"_s, u"Drums-1"_s},
        {"two there", {u"Drums"_s, u"Drums-1"_s}, u"Drums"_s, u"Drums-2"_s},
        {"after a removal", {u"Drums"_s, u"Drums-2"_s}, u"Drums"_s, u"Drums-3"_s},
        {"an id with a hyphen", {u"Drums-1"_s}, u"Drums-1"_s, u"Drums-1-1"_s},
        {"a hyphenated base", {u"Lo-fi"_s}, u"Lo-fi"_s, u"Lo-fi-1"_s},
        {"only numbered ones", {u"Drums-1"_s}, u"Drums"_s, u"Drums-2"_s},
    };
    for (const Case &c : cases) {
        InstrumentClassNotifier store(catalogue);
        for (const QString &id : c.present) {
            store.instruments.push_back(makeClass(id));
        }
        test::NotifyCount heard(store);
        // The given name, My drums, does not survive; the store overwrites it with the final id,
        // even where the id was free.
        store.addInstrument(makeClass(c.added, 0xFF000000, u"My drums"_s));
        EXPECT_EQ(store.instruments.back().id, c.expected) << c.what;
        EXPECT_EQ(store.instruments.back().name, c.expected) << c.what << ": the name shows the id";
        EXPECT_EQ(heard.count(), 1) << c.what;
    }

    InstrumentClassNotifier store(catalogue);
    for (int i = 0; i < 4; ++i) {
        store.addInstrument(makeClass(u"Drums"_s));
    }
    // By the rule above the list holds Drums and Drums-1 to Drums-3, and this takes Drums-1 away.
    // A number taken from the count of the three that remain would be 3 again, so the next two
    // adds show that ids stay unique.
    store.removeInstrumentAt(1);
    store.addInstrument(makeClass(u"Drums"_s));
    store.addInstrument(makeClass(u"Drums"_s));
    const QStringList ids = idsOf(store.instruments);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << ids.join(u", ").toStdString();
}

TEST_F(InstrumentClassNotifierTest, IndexedOperationsIgnoreIndexesOutsideTheList) {
    classes.setInstrumentClasses({makeClass(u"A"_s), makeClass(u"B"_s)});
    test::NotifyCount heard(classes);
    classes.setTypes(-1, {{u"x"_s, u"x"_s}});
    classes.setTypes(2, {{u"x"_s, u"x"_s}});
    classes.removeInstrumentAt(2);
    classes.setInstrumentClassOutput(-1, u"Out"_s);
    // With two classes, inserting is allowed up to 2, which appends, so 3 is the first index
    // refused. For the other calls 2 is already outside.
    classes.insertInstrumentAt(3, makeClass(u"C"_s));
    EXPECT_EQ(heard.take(), 0);
    EXPECT_EQ(idsOf(classes.instruments), (QStringList{u"A"_s, u"B"_s}));

    classes.insertInstrumentAt(2, makeClass(u"C"_s));
    classes.insertInstrumentAt(0, makeClass(u"Z"_s));
    classes.setTypes(1, {{u"x"_s, u"x"_s}});
    EXPECT_EQ(idsOf(classes.instruments), (QStringList{u"Z"_s, u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(classes.instruments[1].types.size(), 1u);
    EXPECT_EQ(heard.take(), 3);
}

TEST_F(InstrumentClassNotifierTest, UpdateColoursAndReset) {
    test::NotifyCount heard(classes);
    EXPECT_TRUE(classes.getColorsMap().isEmpty());
    classes.setInstrumentClasses({makeClass(u"A"_s, 1), makeClass(u"B"_s, 2), makeClass(u"A"_s, 3)});
    const auto colours = classes.getColorsMap();
    EXPECT_EQ(colours.size(), 2);
    EXPECT_EQ(colours.value(u"A"_s), 3u) << "the later class wins";

    classes.updateInstrument(makeClass(u"A"_s, 9, u"Renamed"_s));
    EXPECT_EQ(classes.instruments[0].name, u"Renamed");
    EXPECT_EQ(classes.instruments[2].color, 3u) << "only the first with the id";
    classes.updateInstrument(makeClass(u"Nope"_s));
    // One for setting the list and one for the update that found A; the unknown id is silent.
    EXPECT_EQ(heard.take(), 2);

    classes.resetInstruments();
    EXPECT_TRUE(classes.instruments.empty());
    EXPECT_EQ(heard.take(), 1);
}

} // namespace
} // namespace kavrin
