/*
 * Checks the built-in instrument types and the template classes that group them, which refer to
 * each other by id text alone. The first test pins the ids and names of the type table. The second
 * walks the type ids of each class, looks them up in that table and then asks the reverse
 * question, which class a type belongs to.
 */
#include "models/import/instrument_catalogue.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

TEST(InstrumentCatalogue, HoldsTheBuiltInTypesWithOneRepeatAndOneRenamedEntry) {
    std::set<std::string_view> ids;
    for (const CatalogueType &type : builtInInstrumentTypes) {
        ids.insert(type.id);
        if (type.id == "Backing vocal") {
            EXPECT_EQ(type.name, "Backing Vocal");
        } else {
            EXPECT_EQ(type.name, type.id);
        }
    }
    EXPECT_EQ(ids.size(), 115U);
    EXPECT_EQ(builtInInstrumentTypes.front().id, "Percussion");
    // Compared by address, so the lookup has to return the table's own entry. It is
    // case-sensitive: "clap" finds nothing.
    EXPECT_EQ(findBuiltInType("Clap"), &builtInInstrumentTypes[43]);
    EXPECT_EQ(findBuiltInType("clap"), nullptr);
}

TEST(InstrumentCatalogue, TemplatesTakeTheirColourFromThePaletteAndNameCatalogueTypes) {
    std::size_t references = 0;
    std::set<std::string_view> members;
    for (const TemplateClass &templateClass : templateInstrumentClasses) {
        EXPECT_EQ(templateClass.color, classColorPalette[templateClass.paletteRow][templateClass.paletteColumn])
            << templateClass.id;
        EXPECT_TRUE(templateClass.route.empty());
        for (std::string_view typeId : templateClass.typeIds) {
            ++references;
            members.insert(typeId);
            // Flugelhorn is the one id a class may name without an entry in the type table.
            EXPECT_TRUE(findBuiltInType(typeId) != nullptr || typeId == "Flugelhorn") << typeId;
        }
    }
    // Counts repeats too, unlike the members set.
    EXPECT_EQ(references, 111U);
    for (std::string_view loose : {"Drum machine", "Melodica", "Theremin", "Accordion", "Snap"}) {
        EXPECT_FALSE(members.contains(loose)) << loose;
        EXPECT_EQ(templateClassOfType(loose), nullptr);
    }
    // The type id and the class id differ only in the case of one letter.
    EXPECT_EQ(templateClassOfType("Backing vocal")->id, "Backing Vocal");
    EXPECT_EQ(templateClassOfType("Flugelhorn")->id, "Brass");
    EXPECT_EQ(templateInstrumentClasses[14].color, 0xFF122052U);
}

} // namespace
} // namespace kavrin
