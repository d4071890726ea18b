/*
 * Checks the text rules for names: joining parts into a file name, keeping it within a byte limit,
 * restyling track names, comparing versions and shortening text for display. Every function is
 * called directly with text and its result compared, mostly from tables of input and expected
 * output. The lengths differ in kind: clampBounceName and truncateToUtf8Bytes count UTF-8 bytes,
 * while the shortening functions count QString's code units.
 */
#include "base/utils/name_utils.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

using Parts = std::vector<std::optional<QString>>;

// Blank parts, parts of underscores alone and missing ones drop out, and a part equal to the one
// right before it is used once. "Song", "Drums", "Song" keeps both, as they aren't neighbours, and
// "song" differs from "Song". Underscores and spaces at a part's ends go, and double underscores
// inside become one, so "_L" joins as "Mix 1_L".
TEST(JoinNameParts, FollowsTheNamingRules) {
    const struct {
        Parts parts;
        QString expected;
    } cases[] = {
        {{u"Song"_s, u"Mix 1"_s, u"_L"_s}, u"Song_Mix 1_L"_s},
        {{u"Song"_s, u"Song"_s, u"L"_s}, u"Song_L"_s},
        {{u"Song"_s, u"Drums"_s, u"Song"_s}, u"Song_Drums_Song"_s},
        {{u"  "_s, u"__"_s, std::nullopt}, QString()},
        {{u"a__b"_s, u"c"_s}, u"a_b_c"_s},
        {{u"_Chorus_ "_s, u"Verse"_s}, u"Chorus_Verse"_s},
        {{u"Song"_s, u"song"_s}, u"Song_song"_s},
        {{}, QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(joinNameParts(c.parts), c.expected) << c.expected.toStdString();
    }
}

// Slashes and colons become hyphens, while dots stay: "../../etc" turns into "..-..-etc", which is
// one plain name and no longer a path.
TEST(JoinNameParts, NamePartsNeverCarryAFolderIntoTheName) {
    const struct {
        Parts parts;
        QString expected;
    } cases[] = {
        {{u"Song"_s, u"Drums/Perc"_s}, u"Song_Drums-Perc"_s},
        {{u"../../etc"_s, u"L"_s}, u"..-..-etc_L"_s},
        {{u"Intro: Verse"_s}, u"Intro- Verse"_s},
        {{u"/"_s}, u"-"_s},
    };
    for (const auto &c : cases) {
        const QString joined = joinNameParts(c.parts);
        EXPECT_EQ(joined, c.expected);
        EXPECT_FALSE(joined.contains(u'/'));
    }
}

QString ascii(int count, char fill = 'a') { return QString(count, QLatin1Char(fill)); }

TEST(ClampBounceName, KeepsTheNameWithinTheFileNameLimit) {
    const struct {
        QString name;
        QString suffix;
        QString expected;
    } cases[] = {
        {ascii(250), QString(), ascii(250)},
        {ascii(251), QString(), ascii(250)},
        {ascii(298) + u"_L"_s, u"_L"_s, ascii(248) + u"_L"_s},
        {ascii(300), u"_L"_s, ascii(248) + u"_L"_s},
        {u"short"_s, u"_L"_s, u"short"_s},
    };
    for (const auto &c : cases) {
        const QString clamped = clampBounceName(c.name, c.suffix);
        EXPECT_EQ(clamped, c.expected);
        // Five bytes are left over for what follows the name, so that the whole stays within 255.
        EXPECT_LE(clamped.toUtf8().size() + 5, 255);
    }
}

TEST(ClampBounceName, NeverCutsInsideAMultiByteCharacter) {
    // 249 ASCII bytes then "é" (2 bytes) crosses the 250-byte budget at its second byte.
    const QString name = ascii(249) + QString(10, QChar(0x00E9));
    const QString clamped = clampBounceName(name, QString());
    EXPECT_EQ(clamped, ascii(249));
    // A 4-byte character: the cut falls back to its first byte.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB8");
    // The character takes bytes 3 to 6, so a limit of 4 falls inside it and the cut goes back to
    // 2, while a limit of 6 holds all of it.
    EXPECT_EQ(truncateToUtf8Bytes(u"ab"_s + emoji, 4), u"ab"_s);
    EXPECT_EQ(truncateToUtf8Bytes(u"ab"_s + emoji, 6), u"ab"_s + emoji);
    EXPECT_EQ(truncateToUtf8Bytes(u"abc"_s, 0), QString());
}

// Style 1 raises the first letter of each word and lowers the rest, 2 raises all, 3 raises the
// first letter found and leaves the rest, 4 lowers all, and 9 changes nothing. An L, R or LR at
// the end behind a space, underscore, hyphen or dot is a marker and goes to capitals under styles
// 1 to 4. In "_L" no name stands before it, so it is styled as plain text and becomes "_l".
TEST(FormatTrackName, AppliesTheStyleAndKeepsTheChannelMarker) {
    const struct {
        QString name;
        QString style;
        QString expected;
    } cases[] = {
        {u"kick drum L"_s, u"1"_s, u"Kick Drum L"_s},
        {u"GTR_r"_s, u"4"_s, u"gtr_R"_s},
        {u"bass"_s, u"3"_s, u"Bass"_s},
        {u"vox lr"_s, u"2"_s, u"VOX LR"_s},
        {u"Lead-l"_s, u"1"_s, u"Lead-L"_s},
        {u"pad.R"_s, u"9"_s, u"pad.R"_s},
        {u"_L"_s, u"1"_s, u"_l"_s},
        {QString(), u"1"_s, QString()},
        {u"bACK_vOX  two"_s, u"1"_s, u"Back_vox  Two"_s},
        {u"sNARE"_s, u"3"_s, u"SNARE"_s},
        {u"01 kick in"_s, u"3"_s, u"01 Kick in"_s},
        {u"_ 2 élan"_s, u"3"_s, u"_ 2 Élan"_s},
        {u"808"_s, u"3"_s, u"808"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formatTrackName(c.name, c.style), c.expected) << c.name.toStdString();
    }
}

// Pieces compare as numbers, so 10 is above 9. A missing piece counts as 0: "1.2" is no newer than
// "1.2.0". "3-beta" ranks below "3", so a release replaces its beta.
TEST(IsRemoteVersionNewer, ComparesPieceByPiece) {
    const struct {
        QString current;
        QString remote;
        bool newer;
    } cases[] = {
        {u"1.2.9"_s, u"1.2.10"_s, true},  {u"1.2.10"_s, u"1.2.9"_s, false},
        {u"1.2"_s, u"1.2.1"_s, true},     {u"1.2.0"_s, u"1.2"_s, false},
        {u"1.2.3-beta"_s, u"1.2.3"_s, true}, {u"2.0"_s, u"2.0"_s, false},
        {u" 1 . 3"_s, u"1.2"_s, false},   {QString(), u"0.0.1"_s, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isRemoteVersionNewer(c.current, c.remote), c.newer)
            << c.current.toStdString() << " vs " << c.remote.toStdString();
    }
}

TEST(ShortenAndStrip, CutInCodeUnitsAndAtTheLastDot) {
    const QString twenty = u"ABCDEFGHIJKLMNOPQRST"_s;
    // The three dots come on top of the limit: 14 kept characters give 17 in all. Text of exactly
    // the limit stays whole.
    EXPECT_EQ(shortenString(twenty, 14), u"ABCDEFGHIJKLMN..."_s);
    EXPECT_EQ(shortenString(twenty.left(14), 14), twenty.left(14));
    EXPECT_EQ(shortenStringBackward(twenty, 5), u"...PQRST"_s);
    EXPECT_EQ(shortenStringBackward(u"abc"_s, 5), u"abc"_s);
    EXPECT_EQ(stripFileExtension(u"take.final.wav"_s), u"take.final"_s);
    // The dot at the very start counts as the last dot too, so nothing is left.
    EXPECT_EQ(stripFileExtension(u".wav"_s), QString());
    EXPECT_EQ(stripFileExtension(u"noext"_s), u"noext"_s);
}

} // namespace
} // namespace kavrin
