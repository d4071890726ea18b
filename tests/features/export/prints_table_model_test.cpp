/*
 * Checks selection, favourites, deletion and the solo and type rules straight on PrintsTableModel.
 * The fixture adds four prints to the export model it reads from a provider container, and the
 * table model is created from that same container. Both work on the same shared PrintModel
 * objects, so a test sets up or reads a print through its own pointer. Favourites are read back
 * from the preferences as JSON names.
 */
#include "features/export/internal/prints_table_model.h"

#include "prints_rig.h"

#include <gtest/gtest.h>

// The prints table's rules on their own: no widget is made.
namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::makePrint;
using test::printTrack;

class PrintsTableModelTest : public ::testing::Test {
protected:
    // Mix, Drums (a favourite), Bass, and Keys, whose tracks are all unticked.
    void SetUp() override {
        for (const auto &row : {test::PrintRow{.name = u"Mix"_s}, test::PrintRow{.name = u"Drums"_s, .favorite = true},
                                 test::PrintRow{.name = u"Bass"_s},
                                 test::PrintRow{.name = u"Keys"_s, .tracks = {printTrack(u"Rhodes"_s, false)}}}) {
            prints.push_back(makePrint(row));
            data->addPrint(prints.back());
        }
    }

    std::vector<int> selection() const {
        std::vector<int> flags;
        for (const auto &print : data->prints()) {
            flags.push_back(print->selected);
        }
        return flags;
    }
    // Call this after the table has written the favourites: SetUp stores none, and value() has no
    // fallback for an absent key.
    std::vector<std::string> storedFavorites() const {
        std::vector<std::string> names;
        for (const auto &entry : nlohmann::json::parse(preferences->getString(u"favoritePrints"_s).value().toStdString())) {
            names.push_back(entry.at("name").get<std::string>());
        }
        return names;
    }

    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    // Declaration order matters here: the container takes the preferences, and the model and the
    // table are then built from the container. All of them exist before SetUp adds the prints.
    ProviderContainer providers{preferences};
    std::shared_ptr<ExportDataModel> data = providers.read(exportProvider);
    std::vector<std::shared_ptr<PrintModel>> prints;
    std::shared_ptr<PrintsTableModel> table = PrintsTableModel::create(providers);
};

TEST_F(PrintsTableModelTest, SelectsOneARangeWithinItsSectionOrAll) {
    enum Action { one, range, all };
    struct Case {
        const char *name;
        std::vector<int> before;
        Action action;
        int print;
        std::vector<int> after;
    };
    // Drums is a favourite, so the custom section is Mix, Bass, Keys. A range from Mix to Keys
    // therefore gives 1, 0, 1, 1 and skips Drums in between. A range takes Keys although its track
    // is unticked; selecting all leaves it out.
    const Case cases[] = {
        {"one print flips", {0, 0, 0, 0}, one, 2, {0, 0, 1, 0}},
        {"a range runs from the first selected of the section", {1, 0, 0, 0}, range, 3, {1, 0, 1, 1}},
        {"a range back up to the clicked print", {0, 0, 0, 1}, range, 0, {1, 0, 1, 1}},
        {"no selected print in the section: no range", {1, 0, 0, 0}, range, 1, {1, 0, 0, 0}},
        {"all: only prints with tracks", {1, 0, 0, 0}, all, -1, {1, 1, 1, 0}},
        {"all selected: cleared", {1, 1, 1, 1}, all, -1, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < prints.size(); ++i) {
            prints[i]->selected = c.before[i];
        }
        switch (c.action) {
        case one:
        case range:
            table->toggleSelected(prints[std::size_t(c.print)], c.action == range);
            break;
        case all:
            table->toggleAll();
            break;
        }
        EXPECT_EQ(selection(), c.after);
        // True needs all four flags, so it stays false after selecting all gives 1, 1, 1, 0.
        EXPECT_EQ(table->allSelected(), c.after == std::vector<int>(4, 1));
    }
}

TEST_F(PrintsTableModelTest, StarsRenamesAndDeletesKeepTheStoredFavouritesInStep) {
    table->toggleFavorite(prints[0]);
    // Drums was never stored by SetUp, yet it appears: a star writes the model's whole set of
    // favourites in list order.
    EXPECT_EQ(storedFavorites(), (std::vector<std::string>{"Mix", "Drums"}));
    const auto sections = table->sections();
    EXPECT_EQ(sections.favorites, (std::vector{prints[0], prints[1]}));
    EXPECT_EQ(sections.custom, (std::vector{prints[2], prints[3]}));

    table->rename(*prints[0], u"Mix 2"_s);
    EXPECT_EQ(storedFavorites(), (std::vector<std::string>{"Mix 2", "Drums"}));

    // A favourite asks before it goes, a custom print doesn't; either way it leaves the list.
    EXPECT_TRUE(PrintsTableModel::deleteAsksFirst(*prints[1]));
    EXPECT_FALSE(PrintsTableModel::deleteAsksFirst(*prints[2]));
    // Opened first so that the check after the deletion shows the open state going with the print.
    table->toggleBreakdown(*prints[1]);
    table->deletePrint(prints[1]);
    EXPECT_FALSE(prints[1]->favorite);
    EXPECT_FALSE(table->isBreakdownOpen(*prints[1]));
    EXPECT_EQ(table->indexOf(prints[1]), -1);
    EXPECT_EQ(storedFavorites(), (std::vector<std::string>{"Mix 2"}));
    table->deletePrint(prints[2]);
    // With Drums and Bass gone the list is Mix 2, Keys, so Keys moves from 3 to 1.
    EXPECT_EQ(table->indexOf(prints[3]), 1);
}

TEST_F(PrintsTableModelTest, TheTypeSwitchesOnlyInSoloAndTheModeLeavesThePrintGrouped) {
    PrintModel &print = *prints[0];
    ASSERT_TRUE(print.isSetSoloExport);
    // The result tells whether the switch was made; in mute it is false and the format stays.
    EXPECT_TRUE(table->toggleType(print));
    EXPECT_TRUE(print.format.individualTracks);
    table->toggleMode(print);
    EXPECT_FALSE(print.isSetSoloExport);
    EXPECT_FALSE(print.format.individualTracks);
    EXPECT_FALSE(table->toggleType(print));
    EXPECT_FALSE(print.format.individualTracks);
}

} // namespace
} // namespace kavrin
