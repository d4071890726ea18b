/*
 * Checks what the local server reads out of a stem's file name: the instrument, its category and a
 * cleaned track name, and how a type picked by the user changes that name. Each test walks a table
 * of names and expected answers; the fixture writes a file under each name and queries /instrument
 * or /instrument_refresh. The sound is the same throughout, so differing answers come from the
 * name and the query alone.
 */
#include "local_server_fixture.h"

#include <sndfile.h>

#include <QTemporaryDir>

#include <filesystem>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::encoded;
using test::jsonOf;

// One file name and the type expected for it. Each row is asked on its own, so the order of rows
// doesn't matter and a new one can go anywhere.
struct StemCase {
    const char *fileName;
    // The phrase shared by the session's files, matched without regard to case: "mysong" covers
    // the start of MySong_Kick_Out_02.wav. Empty means there is none.
    const char *repetition;
    // Compared exactly, so a row has to spell the type as the server sends it: "HiHat" is one word
    // and "Drum machine" has a small m.
    const char *instrument;
};

// Names as studios deliver them: numbering, L/R markers, camelCase, abbreviations and a song name
// that every file of the session carries.
constexpr StemCase stemCases[] = {
    // drums
    {"Kick In.wav", "", "Kick"},
    {"MySong_Kick_Out_02.wav", "mysong", "Kick"},
    {"BD_sub.wav", "", "Kick"},
    {"Bass Drum.wav", "", "Kick"},
    {"SnareTop.wav", "", "Snare"},
    {"snr_btm.aif", "", "Snare"},
    {"HiHat.wav", "", "HiHat"},
    {"hh_closed.wav", "", "HiHat"},
    {"Hi Hat 2.wav", "", "HiHat"},
    {"OH_L.wav", "", "Overhead"},
    {"Overheads R.wav", "", "Overhead"},
    {"Tom1.wav", "", "Tom"},
    {"FloorTom.wav", "", "Tom"},
    {"Toms.wav", "", "Tom"},
    {"Ride.wav", "", "Ride"},
    {"Drums_Kick.wav", "", "Kick"},
    {"Drum Loop 3.wav", "", "Drums"},
    {"Claps.wav", "", "Clap"},
    {"Room Mics.wav", "", "Room"},
    {"Drum Machine.wav", "", "Drum machine"},
    // bass
    {"Bass_DI.wav", "", "Bass"},
    {"SynthBass.wav", "", "Bass synth"},
    {"Bass Synth 01.wav", "", "Bass synth"},
    {"808.wav", "", "Bass"},
    {"Upright.wav", "", "Double Bass"},
    // guitars
    {"Gtr1_L.wav", "", "Guitar"},
    {"LeadGtr.wav", "", "Guitar"},
    {"Acoustic Gtr.wav", "", "Acoustic Guitar"},
    {"AcGtr_02.wav", "", "Acoustic Guitar"},
    {"ElecGtr.wav", "", "Electric Guitar"},
    {"Electric Guitar DI.wav", "", "Electric Guitar"},
    {"Ukulele.wav", "", "Ukulele"},
    // keys and synths
    {"Piano_L.wav", "", "Piano"},
    {"Keys.wav", "", "Keyboard"},
    {"Keys_Rhodes.wav", "", "Rhodes"},
    {"Wurli.wav", "", "Wurlitzer"},
    {"Grand Piano.wav", "", "Grand Piano"},
    {"Organ B3.wav", "", "Hammond"},
    {"Church Organ.wav", "", "Organ"},
    {"SynthPad.wav", "", "Synth"},
    {"Arp 2.wav", "", "Synth"},
    // vocals
    {"Lead Vocal.wav", "", "Vocal"},
    {"LeadVox_Comp.wav", "", "Vocal"},
    {"Vox.wav", "", "Vocal"},
    {"BV_Vocal.wav", "", "Backing vocal"},
    {"BGVs.wav", "", "Backing vocal"},
    {"Backing Vocals 3.wav", "", "Backing vocal"},
    {"Choir.wav", "", "Backing vocal"},
    {"Adlibs.wav", "", "Adlib"},
    // FX
    {"FX_Riser.wav", "", "SFX"},
    {"Downlifter.wav", "", "SFX"},
    {"Impact 2.wav", "", "SFX"},
    // orchestral
    {"Violins 1.wav", "", "Violin"},
    {"Celli.wav", "", "Cello"},
    {"Strings.wav", "", "Strings"},
    {"Strs_Hi.wav", "", "Strings"},
    {"Trumpet.wav", "", "Trumpet"},
    {"French Horns.wav", "", "French Horn"},
    {"Flugelhorn.wav", "", "Flugelhorn"},
    {"Flute.wav", "", "Flute"},
    {"Tenor Sax.wav", "", "Sax"},
    {"Timpani.wav", "", "Timpani"},
    {"Glock.wav", "", "Glockerenspiel"},
    {"Shakers.wav", "", "Shaker"},
    // the shared phrase names the instrument itself
    {"kick_1.wav", "Kick", "Kick"},
    // the song title holds an instrument word, but it is the shared phrase
    {"Piano Man_Snare.wav", "piano man", "Snare"},
    // nothing to go by
    {"Track 12.wav", "", "others"},
    {"Audio_03.wav", "", "others"},
};

class Classification : public ::testing::Test {
protected:
    // Every stem is the same short tone; only its name differs.
    std::string stem(const std::string &fileName) {
        const std::string path = folder.filePath(QString::fromStdString(fileName)).toStdString();
        // A name used by several rows is written once; the refresh test asks for Kick 2.wav three
        // times.
        if (!std::filesystem::exists(path)) {
            // Eighty samples at 8000 Hz last 10 milliseconds. The content is WAV whatever the name
            // ends in, so snr_btm.aif has to be read by its content and not by its extension.
            test::writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, std::vector<float>(80, 0.25F));
        }
        return path;
    }

    // Creates the file before asking, so a row needs no other set-up. Both values are encoded, as
    // names and phrases hold spaces.
    nlohmann::json classify(const std::string &fileName, const std::string &repetition) {
        auto client = server.client();
        return jsonOf(client.Get("/instrument?filename=" + encoded(stem(fileName)) + "&repetition=" + encoded(repetition)));
    }

    // Declared before the server, so it is destroyed after it.
    QTemporaryDir folder;
    test::LocalServerProcess server;
};

// The rows also fix which word wins. Bass Drum.wav is a Kick although Bass_DI.wav is a Bass, so
// the two-word name goes before the single word; Drums_Kick.wav is a Kick, so the particular drum
// goes before the group.
TEST_F(Classification, MapsStemNamesOntoCatalogueTypes) {
    for (const StemCase &stemCase : stemCases) {
        const nlohmann::json answer = classify(stemCase.fileName, stemCase.repetition);
        // The answer is a list, here with exactly one entry, so a second guess beside the right
        // one fails too.
        EXPECT_EQ(answer["instrument"], nlohmann::json::array({stemCase.instrument}))
            << stemCase.fileName << " with repetition '" << stemCase.repetition << "'";
    }
}

// The category is coarser than the type: Flugelhorn.wav has the type Flugelhorn in the table
// above, but the category Brass here. A name that fits no class gives "others", not an empty list.
TEST_F(Classification, AnswersTheTemplateClassAsCategory) {
    struct {
        const char *fileName;
        const char *category;
    } const cases[] = {
        {"Kick.wav", "Drums"},          {"BGV.wav", "Backing Vocal"}, {"Flugelhorn.wav", "Brass"},
        {"Melodica.wav", "others"},     {"Track 1.wav", "others"},    {"Sax.wav", "Woodwinds"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(classify(c.fileName, "")["category"], nlohmann::json::array({c.category})) << c.fileName;
    }
}

// MySong_LeadVox_02_L.wav loses its extension and the phrase, underscores become spaces and
// LeadVox is split, which leaves "Lead Vox 02 L" with the zero kept. The phrase stays where too
// little would remain: kick_1.wav would be just "1" and demo.wav nothing. In Bass.final.aiff only
// the last dot starts the extension.
TEST_F(Classification, CleansTheNameKeepingNumberingAndChannel) {
    struct {
        const char *fileName;
        const char *repetition;
        const char *name;
    } const cases[] = {
        {"MySong_LeadVox_02_L.wav", "mysong", "Lead Vox 02 L"},
        {"Song A - Gtr1 R.wav", "song a", "Gtr 1 R"},
        {"kick_1.wav", "Kick", "kick 1"},
        {"demo.wav", "demo", "demo"},
        {"Bass.final.aiff", "", "Bass final"},
    };
    for (const auto &c : cases) {
        // The name is a plain string, unlike the instrument and the category, which are lists.
        EXPECT_EQ(classify(c.fileName, c.repetition)["name"], c.name) << c.fileName;
    }
}

// Word order must not matter: Lead Vox.wav and Vox Lead.wav are both Vocal, while Lead.wav alone
// is a Synth.
TEST_F(Classification, KnowsTheShortFormsStudiosWriteOnStems) {
    struct {
        const char *fileName;
        const char *instrument;
        const char *category;
    } const cases[] = {
        // guitars
        {"Gtr L.wav", "Guitar", "Guitars"},
        {"Gtrs.wav", "Guitar", "Guitars"},
        {"EGtr 2.wav", "Electric Guitar", "Guitars"},
        {"egtr_R.wav", "Electric Guitar", "Guitars"},
        {"Elec Gtr.wav", "Electric Guitar", "Guitars"},
        {"AGtr.wav", "Acoustic Guitar", "Guitars"},
        {"Ac Gtr DI.wav", "Acoustic Guitar", "Guitars"},
        {"Acc Gtr.wav", "Acoustic Guitar", "Guitars"},
        {"Lead Gtr.wav", "Guitar", "Guitars"},
        // keys
        {"Kbd.wav", "Keyboard", "Keyboards"},
        {"Pno L.wav", "Piano", "Keyboards"},
        {"Rhodes 2.wav", "Rhodes", "Keyboards"},
        {"Wurli.wav", "Wurlitzer", "Keyboards"},
        {"EP.wav", "Electric Piano", "Keyboards"},
        {"E Piano.wav", "Electric Piano", "Keyboards"},
        {"Keys Pad.wav", "Keyboard", "Keyboards"},
        // synths and patch words
        {"Syn.wav", "Synth", "Synth"},
        {"Synths.wav", "Synth", "Synth"},
        {"Synth Lead.wav", "Synth", "Synth"},
        {"Syn Lead 2.wav", "Synth", "Synth"},
        {"Lead.wav", "Synth", "Synth"},
        {"Saw Lead.wav", "Synth", "Synth"},
        {"Pad.wav", "Synth", "Synth"},
        {"Pads_L.wav", "Synth", "Synth"},
        {"Pluck.wav", "Synth", "Synth"},
        {"Stab.wav", "Synth", "Synth"},
        {"Arp.wav", "Synth", "Synth"},
        {"Seq 3.wav", "Synth", "Synth"},
        {"Bass Synth.wav", "Bass synth", "Bass"},
        {"Syn Bass.wav", "Bass synth", "Bass"},
        // a patch word beside an instrument names the sound, not the instrument
        {"Lead Vox.wav", "Vocal", "Vocals"},
        {"Vox Lead.wav", "Vocal", "Vocals"},
        {"Brass Stab.wav", "Brass", "Brass"},
        {"Lead Bass.wav", "Bass", "Bass"},
        {"Piano Arp.wav", "Piano", "Keyboards"},
    };
    for (const auto &c : cases) {
        const nlohmann::json answer = classify(c.fileName, "");
        EXPECT_EQ(answer["instrument"], nlohmann::json::array({c.instrument})) << c.fileName;
        // Checked apart from the type because the two can point different ways: Bass Synth.wav is
        // a "Bass synth" but belongs to Bass, not to Synth.
        EXPECT_EQ(answer["category"], nlohmann::json::array({c.category})) << c.fileName;
    }
}

// A type of the user's own names the track in place of the word the file used for it.
TEST_F(Classification, RefreshNamesTheTrackAfterTheChosenType) {
    struct {
        const char *fileName;
        // Sent just as typed, with outer spaces, a lone dash or nothing at all.
        const char *instrumentName;
        // For Vox Take Lead.wav and "Lead Vox" both words are found although they stand apart; the
        // type takes the place of the first and the second drops out, giving "Lead Vox Take". The
        // type's own spelling wins, so "lead vox" stays in small letters.
        const char *name;
    } const cases[] = {
        // the type's words are in the name: in another spelling, case or order
        {"LeadVox_02.wav", "Lead Vox", "Lead Vox 02"},
        {"leadvox_02_L.wav", "Lead Vox", "Lead Vox 02 L"},
        {"Vox-Lead Dbl.wav", "lead vox", "lead vox Dbl"},
        {"Vox Take Lead.wav", "Lead Vox", "Lead Vox Take"},
        // else the catalogue word of the name gives way to it
        {"Gtr L.wav", "Rhythm Guitar", "Rhythm Guitar L"},
        {"Kick 2.wav", "  Big Kick ", "Big Kick 2"},
        {"MySong_Gtr_3_R.aif", "Crunch", "My Song Crunch 3 R"},
        // else it comes first
        {"Take 4.wav", "Sparkle", "Sparkle Take 4"},
        // no usable type: the cleaned name alone
        {"Kick 2.wav", "-", "Kick 2"},
        {"Kick 2.wav", "", "Kick 2"},
        {"Gtr%20L.wav", "50% Gtr", "50% Gtr 20 L"},
    };
    auto client = server.client();
    for (const auto &c : cases) {
        // No repetition is sent, so MySong_Gtr_3_R.aif keeps "My Song" in its name. Gtr%20L.wav
        // has a real percent sign on disk, so the path must be decoded exactly once: a second time
        // would turn it into Gtr L.wav, which an earlier row has already written.
        const auto result = client.Get("/instrument_refresh?filename=" + encoded(stem(c.fileName)) +
                                       "&instrument_name=" + encoded(c.instrumentName));
        const nlohmann::json answer = jsonOf(result);
        // Ends the test if there is no object, because the lookups below need one.
        ASSERT_TRUE(answer.is_object()) << c.fileName;
        EXPECT_EQ(answer["name"], c.name) << c.fileName << " as '" << c.instrumentName << "'";
        // The type comes back untouched even where the name uses a tidied form: "  Big Kick "
        // keeps its spaces here, while the name is "Big Kick 2". An unusable "-" or an empty type
        // is returned as well.
        EXPECT_EQ(answer["instrument"], nlohmann::json::array({c.instrumentName})) << c.fileName;
        EXPECT_EQ(answer["corrupted"], false) << c.fileName;
        // A refresh has to report the sound's facts too; 8000 is the rate `stem` writes.
        EXPECT_EQ(answer["info"]["sample_rate"], 8000) << c.fileName;
    }
}

} // namespace
} // namespace kavrin
