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

struct StemCase {
    const char *fileName;
    const char *repetition;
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
        if (!std::filesystem::exists(path)) {
            test::writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, std::vector<float>(80, 0.25F));
        }
        return path;
    }

    nlohmann::json classify(const std::string &fileName, const std::string &repetition) {
        auto client = server.client();
        return jsonOf(client.Get("/instrument?filename=" + encoded(stem(fileName)) + "&repetition=" + encoded(repetition)));
    }

    QTemporaryDir folder;
    test::LocalServerProcess server;
};

TEST_F(Classification, MapsStemNamesOntoCatalogueTypes) {
    for (const StemCase &stemCase : stemCases) {
        const nlohmann::json answer = classify(stemCase.fileName, stemCase.repetition);
        EXPECT_EQ(answer["instrument"], nlohmann::json::array({stemCase.instrument}))
            << stemCase.fileName << " with repetition '" << stemCase.repetition << "'";
    }
}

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
        EXPECT_EQ(classify(c.fileName, c.repetition)["name"], c.name) << c.fileName;
    }
}

} // namespace
} // namespace kavrin
