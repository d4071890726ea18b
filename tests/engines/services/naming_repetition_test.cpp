#include "engines/services/naming_repetition.h"

#include "log_capture.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(HaveNamingRepetition, FindsWhatEveryDroppedFileShares) {
    const test::LogCapture quiet;
    struct {
        QStringList files;
        QString repetition;
    } const cases[] = {
        {{u"Song A_Kick.wav"_s}, u""_s},
        {{u"Song A_Kick.wav"_s, u"Song A_Snare.wav"_s}, u"song a"_s},
        {{u"demo_kick.aiff"_s, u"demo_snare.aiff"_s, u"demo_bass.aiff"_s}, u"demo"_s},
        // The only common word is an instrument word: the instrument is the answer.
        {{u"kick_1.wav"_s, u"kick_2.wav"_s, u"kick_3.wav"_s}, u"Kick"_s},
        {{u"bv_1.wav"_s, u"BV-2.wav"_s}, u"BV"_s},
        {{u"gtr1.wav"_s, u"keys.wav"_s}, u""_s},
        // A shared word of two letters that names no instrument is no repetition.
        {{u"xy_kick.wav"_s, u"xy_snare.wav"_s}, u""_s},
        // Paths count by their last segment.
        {{u"/Users/me/Stems/Bounce 7 Kick.wav"_s, u"/Users/me/Stems/Bounce 7 Snare.wav"_s}, u"bounce 7"_s},
        // The longest common phrase without a blank when none has one.
        {{u"mysong_kick.wav"_s, u"mysong_snare.wav"_s}, u"mysong"_s},
        // Tabs and runs of separators part words as one blank does.
        {{u"Take\t3__Kick.wav"_s, u"take 3 - snare.wav"_s}, u"take 3"_s},
        // Of two shared words of one length, the one the first name holds first.
        {{u"abc def kick.wav"_s, u"def abc snare.wav"_s}, u"abc"_s},
        // A phrase shared by all but one name is none.
        {{u"tour mix kick.wav"_s, u"tour mix snare.wav"_s, u"tour bass.wav"_s}, u"tour"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(haveNamingRepetition(c.files), c.repetition) << c.files.join(u", "_s).toStdString();
    }
}

TEST(HaveNamingRepetition, LogsTheTokensOfEachName) {
    test::LogCapture log;
    haveNamingRepetition({u"Song A_Kick.wav"_s, u"Song A_Snare.wav"_s});
    EXPECT_TRUE(log.contains(u"names [[song, a, kick], [song, a, snare]]"_s));
}

TEST(SwapInstrumentTypeToken, ReplacesWholeWordsOnly) {
    struct {
        QString name;
        QString oldToken;
        QString newToken;
        QString result;
    } const cases[] = {
        {u"Lead_GTR_01"_s, u"gtr"_s, u"Guitar"_s, u"lead_guitar_01"_s},
        {u"Gtrs 1"_s, u"gtr"_s, u"Guitar"_s, u"gtrs 1"_s},
        {u"Kick"_s, u""_s, u"x"_s, u"kick"_s},
        {u"c++ lead"_s, u"C++"_s, u"Keys"_s, u"keys lead"_s},
        {u"vox 2 vox"_s, u"vox"_s, u"Lead\\1"_s, u"lead\\1 2 lead\\1"_s},
        // A refused place (glued to a word) does not hide a whole word right after it.
        {u"BassBass Bass"_s, u"bass"_s, u"Sub"_s, u"bassbass sub"_s},
        {u"2bass bass2 -bass-"_s, u"bass"_s, u"Sub"_s, u"2bass bass2 -sub-"_s},
        {u"aa-aa"_s, u"aa"_s, u"b"_s, u"b-b"_s},
        {u"aaa"_s, u"aa"_s, u"b"_s, u"aaa"_s},
        {u"Cello"_s, u"cello"_s, u"Strings"_s, u"strings"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(swapInstrumentTypeToken(c.name, c.oldToken, c.newToken), c.result) << c.name.toStdString();
    }
}

} // namespace
} // namespace kavrin
