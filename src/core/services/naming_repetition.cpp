/*
 * Finds what a set of file names has in common, and swaps an instrument word inside a name.
 * haveNamingRepetition splits each name into lower-case tokens, counts in how many files each run
 * of tokens occurs and picks a run shared by all that holds no instrument word; failing that, it
 * returns the first listed instrument that every file names. The word table serves both stages, as
 * a flat set for the exclusion and entry by entry for the fallback. swapInstrumentTypeToken stands
 * apart and doesn't use the table.
 */
#include "core/services/naming_repetition.h"

#include "core/utils/log.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// The number in each array's name is the position of its entry in instrumentWordList, counted from
// 0: alt6 belongs to "double", the seventh entry. Inserting an entry shifts the positions after
// it.
constexpr std::array<std::string_view, 10> alt0{"backing vox", "backingvox", "backing voice", "backingvoice", "backing vocal", "backingvocal", "Backingvocals", "backing voices", "backingvoices", "backing vocals"};
constexpr std::array<std::string_view, 2> alt1{"vox bv", "bv vox"};
constexpr std::array<std::string_view, 1> alt6{"dbl"};
constexpr std::array<std::string_view, 1> alt13{"ad lib"};
constexpr std::array<std::string_view, 1> alt14{"ad libs"};
constexpr std::array<std::string_view, 5> alt16{"bass guitar", "bassguitar", "bass gtr", "bassgtr", "bs"};
constexpr std::array<std::string_view, 3> alt20{"french horns", "frenchhorn", "frenchhorns"};
constexpr std::array<std::string_view, 1> alt21{"horns"};
constexpr std::array<std::string_view, 1> alt22{"tbn"};
constexpr std::array<std::string_view, 3> alt25{"Drms", "drm", "drum"};
constexpr std::array<std::string_view, 1> alt26{"rim"};
constexpr std::array<std::string_view, 3> alt29{"racktom", "tom rack", "tomrack"};
constexpr std::array<std::string_view, 3> alt30{"floortom", "tom floor", "tomfloor"};
constexpr std::array<std::string_view, 1> alt33{"Clap"};
constexpr std::array<std::string_view, 1> alt35{"cym"};
constexpr std::array<std::string_view, 4> alt37{"Hi Hats", "hihats", "hihat", "hh"};
constexpr std::array<std::string_view, 6> alt42{"OH", "ohv", "overheads", "ohs", "ohl", "ohr"};
constexpr std::array<std::string_view, 1> alt45{"Snap"};
constexpr std::array<std::string_view, 2> alt46{"Snr", "sn"};
constexpr std::array<std::string_view, 7> alt47{"Gtr", "guitr", "gtr", "guitrs", "guitars", "guit", "gt"};
constexpr std::array<std::string_view, 2> alt49{"acgtr", "ac gtr"};
constexpr std::array<std::string_view, 4> alt50{"elgtr", "el gtr", "elecgtr", "elec gtr"};
constexpr std::array<std::string_view, 1> alt51{"lapsteel"};
constexpr std::array<std::string_view, 1> alt53{"pedal steel"};
constexpr std::array<std::string_view, 4> alt55{"Kbd", "keys", "kbds", "keyboards"};
constexpr std::array<std::string_view, 2> alt57{"synthesizer", "synthesizers"};
constexpr std::array<std::string_view, 1> alt60{"clav"};
constexpr std::array<std::string_view, 1> alt61{"grandpiano"};
constexpr std::array<std::string_view, 1> alt65{"pno"};
constexpr std::array<std::string_view, 1> alt68{"wurli"};
constexpr std::array<std::string_view, 3> alt74{"perc", "percs", "percussion"};
constexpr std::array<std::string_view, 1> alt81{"claves"};
constexpr std::array<std::string_view, 1> alt101{"tamb"};
constexpr std::array<std::string_view, 2> alt103{"triangolo", "triangulo"};
constexpr std::array<std::string_view, 1> alt110{"Fx"};
constexpr std::array<std::string_view, 1> alt115{"bell"};
constexpr std::array<std::string_view, 3> alt137{"Strs", "str", "string"};
constexpr std::array<std::string_view, 1> alt148{"mando"};
constexpr std::array<std::string_view, 7> alt156{"Vox", "vocs", "voice", "vocals", "voxes", "voices", "voc"};
constexpr std::array<std::string_view, 1> alt162{"woodwinds"};
constexpr std::array<std::string_view, 1> alt164{"Bagpipe"};
constexpr std::array<std::string_view, 1> alt166{"pan flute"};
constexpr std::array<std::string_view, 1> alt170{"Saxophone"};

} // namespace

// Order matters here: when every file names several instruments, the earliest entry wins. Files
// that all hold both "kick" and "snare" give "Kick", because it stands before "Snare". Comparison
// is done in lower case, but the fallback returns the name exactly as spelled here, so changing
// its case changes the result.
const std::array<InstrumentWord, kInstrumentWordCount> instrumentWordList{{
    {"backing vocal", true, alt0},
    {"BV", true, alt1},
    {"choir", false, {}},
    {"choirs", false, {}},
    {"BVG", false, {}},
    {"BGV", false, {}},
    {"double", true, alt6},
    {"Harmonies", false, {}},
    {"breath", false, {}},
    {"chorus", false, {}},
    {"uuhs", false, {}},
    {"aahs", false, {}},
    {"oohs", false, {}},
    {"adlib", true, alt13},
    {"adlibs", true, alt14},
    {"Chant", false, {}},
    {"bass", true, alt16},
    {"808", false, {}},
    {"brass", false, {}},
    {"flugelhorn", false, {}},
    {"french horn", true, alt20},
    {"horn", true, alt21},
    {"trombone", true, alt22},
    {"trumpet", false, {}},
    {"tuba", false, {}},
    {"Drums", true, alt25},
    {"Rimshot", true, alt26},
    {"floor", false, {}},
    {"rack", false, {}},
    {"rack tom", true, alt29},
    {"floor tom", true, alt30},
    {"Tom", false, {}},
    {"China", false, {}},
    {"Claps", true, alt33},
    {"Crash", false, {}},
    {"Cymbal", true, alt35},
    {"drum machine", false, {}},
    {"Hi Hat", true, alt37},
    {"Hat", false, {}},
    {"Hats", false, {}},
    {"Kick", false, {}},
    {"BD", false, {}},
    {"Overhead", true, alt42},
    {"Ride", false, {}},
    {"Sequencer", false, {}},
    {"Snaps", true, alt45},
    {"Snare", true, alt46},
    {"guitar", true, alt47},
    {"dobro", false, {}},
    {"acoustic guitar", true, alt49},
    {"electric guitar", true, alt50},
    {"lap steel", true, alt51},
    {"nylon", false, {}},
    {"pedalsteel", true, alt53},
    {"ukulele", false, {}},
    {"keyboard", true, alt55},
    {"key", false, {}},
    {"synth", true, alt57},
    {"arp", false, {}},
    {"pad", false, {}},
    {"clavinet", true, alt60},
    {"Grand Piano", true, alt61},
    {"hammond", false, {}},
    {"mellotron", false, {}},
    {"Organ", false, {}},
    {"piano", true, alt65},
    {"pluck", false, {}},
    {"rhodes", false, {}},
    {"Wurlitzer", true, alt68},
    {"mix", false, {}},
    {"room", false, {}},
    {"Accordion", false, {}},
    {"melodica", false, {}},
    {"theremin", false, {}},
    {"Percussions", true, alt74},
    {"afoxe", false, {}},
    {"agogo", false, {}},
    {"bombo", false, {}},
    {"cabasa", false, {}},
    {"cajon", false, {}},
    {"castanet", false, {}},
    {"clave", true, alt81},
    {"conga", false, {}},
    {"cowbell", false, {}},
    {"cuica", false, {}},
    {"cunono", false, {}},
    {"glockenspiel", false, {}},
    {"guasa", false, {}},
    {"guiro", false, {}},
    {"llenties", false, {}},
    {"maraca", false, {}},
    {"maracas", false, {}},
    {"marimba", false, {}},
    {"ocarina", false, {}},
    {"ocarinas", false, {}},
    {"paliteo", false, {}},
    {"pandeirola", false, {}},
    {"pandero", false, {}},
    {"shaker", false, {}},
    {"stomps", false, {}},
    {"Tamborim", false, {}},
    {"tambourine", true, alt101},
    {"timpani", false, {}},
    {"triangle", true, alt103},
    {"vibraphone", false, {}},
    {"whistle", false, {}},
    {"woodblock", false, {}},
    {"woodblocks", false, {}},
    {"Mallet", false, {}},
    {"Xylophone", false, {}},
    {"sfx", true, alt110},
    {"glitch", false, {}},
    {"shout", false, {}},
    {"alarm", false, {}},
    {"animal", false, {}},
    {"bells", true, alt115},
    {"bleep", false, {}},
    {"cartoon", false, {}},
    {"crowd", false, {}},
    {"dialogue", false, {}},
    {"door", false, {}},
    {"Downlifter", false, {}},
    {"explosion", false, {}},
    {"foley", false, {}},
    {"grain", false, {}},
    {"gun", false, {}},
    {"money", false, {}},
    {"Riser", false, {}},
    {"sci-fi", false, {}},
    {"siren", false, {}},
    {"static", false, {}},
    {"Sweep", true, {}},
    {"textures", false, {}},
    {"train", false, {}},
    {"Uplifter", false, {}},
    {"vehicle", false, {}},
    {"weather", false, {}},
    {"Strings", true, alt137},
    {"upright", false, {}},
    {"balalaika", false, {}},
    {"banjo", false, {}},
    {"cello", false, {}},
    {"dulcimer", false, {}},
    {"erhu", false, {}},
    {"guzheng", false, {}},
    {"harp", false, {}},
    {"hurdy gurdy", false, {}},
    {"koto", false, {}},
    {"mandolin", true, alt148},
    {"nyckelharpa", false, {}},
    {"oud", false, {}},
    {"pipa", false, {}},
    {"shamisen", false, {}},
    {"sitar", false, {}},
    {"viola", false, {}},
    {"violin", false, {}},
    {"vocal", true, alt156},
    {"verse", false, {}},
    {"Growl", false, {}},
    {"falsetto", false, {}},
    {"LV", false, {}},
    {"whisper", false, {}},
    {"woodwind", true, alt162},
    {"tenor", false, {}},
    {"bagpipes", true, alt164},
    {"clarinet", false, {}},
    {"flute", true, alt166},
    {"harmonica", false, {}},
    {"oboe", false, {}},
    {"bassoon", false, {}},
    {"Sax", true, alt170},
}};

namespace {

QString lowered(std::string_view text) {
    // The size is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
}

// The lower-cased spellings of one entry.
QStringList wordsOf(const InstrumentWord &entry) {
    QStringList words{lowered(entry.name)};
    // The flag decides whether alternatives count at all, so an entry with a list but without the
    // flag would yield only its name. "Sweep" has the flag and an empty list, which also yields
    // just its name.
    if (entry.isAlternative) {
        for (std::string_view alternative : entry.alternatives) {
            words << lowered(alternative);
        }
    }
    return words;
}

// The set is built on the first call and then returned by reference for the rest of the run. C++
// initialises a local static once even when several threads arrive together.
const QSet<QString> &instrumentWordSet() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const InstrumentWord &entry : instrumentWordList) {
            for (const QString &word : wordsOf(entry)) {
                set.insert(word);
            }
        }
        return set;
    }();
    return words;
}

// Cuts a path down to the tokens of its file name: the folders and the known audio extensions go,
// and the rest is split at runs of blanks, underscores, hyphens and dots. "Mixes/Kick_In-01.wav"
// gives kick, in and 01. A name made only of separators gives an empty list.
QStringList nameTokens(const QString &fileName) {
    static const QRegularExpression separators(u"[\\s_\\-.]+"_s);
    // Lower-casing before the extensions are removed lets ".WAV" match too.
    QString name = fileName.section(u'/', -1).toLower();
    // ".aiff" has to come before ".aif", which would otherwise turn "kick.aiff" into "kickf".
    for (const QString &extension : {u".wav"_s, u".mp3"_s, u".aiff"_s, u".aif"_s}) {
        name.remove(extension);
    }
    // Without skipping empty parts, a leading or trailing separator as in "_kick_" would add empty
    // tokens to the phrases.
    return name.split(separators, Qt::SkipEmptyParts);
}

// Formats the token lists for the debug log, as in [[kick, in], [kick, out]].
QString listText(const QList<QStringList> &lists) {
    QStringList parts;
    for (const QStringList &list : lists) {
        parts << u"["_s + list.join(u", "_s) + u"]"_s;
    }
    return u"["_s + parts.join(u", "_s) + u"]"_s;
}

} // namespace

// Returns the shared text, or an empty string when there are fewer than two names or nothing fits.
// "Moonlight_Kick.wav" and "Moonlight_Snare.wav" share "moonlight", returned in lower case.
// "Kick_A.wav" and "Kick_B.wav" share only "kick", an instrument word, so the fallback answers
// "Kick" in the table's spelling.
QString haveNamingRepetition(const QStringList &fileNames) {
    if (fileNames.size() < 2) {
        return {};
    }
    QList<QStringList> tokenLists;
    for (const QString &fileName : fileNames) {
        tokenLists << nameTokens(fileName);
    }
    logDebug(u"names "_s + listText(tokenLists));

    // QHash has no dependable order, so this list remembers the order in which phrases were first
    // seen; the stable sort further down relies on it to settle ties.
    QStringList phraseOrder;
    QHash<QString, int> fileCounts;
    for (const QStringList &tokens : tokenLists) {
        // Counts a phrase once per file. Without it "kick_kick" would add 2 for "kick", and a
        // count equal to the number of files would no longer prove that each file holds the
        // phrase.
        QSet<QString> seenInFile;
        // Takes every run of adjacent tokens, shorter runs first and from left to right within a
        // length. The tokens a, b, c give a, b, c, a b, b c and a b c; n tokens give n(n+1)/2
        // runs, so the work grows quickly with long names.
        for (qsizetype length = 1; length <= tokens.size(); ++length) {
            for (qsizetype start = 0; start + length <= tokens.size(); ++start) {
                const QString phrase = tokens.mid(start, length).join(u' ');
                if (seenInFile.contains(phrase)) {
                    continue;
                }
                seenInFile.insert(phrase);
                // Has to come before the increment, because operator[] inserts the phrase and this
                // test would then find it every time.
                if (!fileCounts.contains(phrase)) {
                    phraseOrder << phrase;
                }
                ++fileCounts[phrase];
            }
        }
    }

    const QSet<QString> &instrumentWords = instrumentWordSet();
    QStringList candidates;
    for (const QString &phrase : phraseOrder) {
        // A name given twice counts as two files on both sides of this comparison.
        if (fileCounts.value(phrase) != fileNames.size()) {
            continue;
        }
        const QStringList words = phrase.split(u' ');
        // One instrument word drops the whole phrase: "moonlight kick" goes, while "moonlight" on
        // its own can stay.
        const bool namesInstrument = std::any_of(words.begin(), words.end(), [&](const QString &word) {
            return instrumentWords.contains(word);
        });
        // A single token needs at least three characters, so a shared "01" is not taken for a
        // common name. A run of several tokens passes at any length, even "a b".
        if (!namesInstrument && (phrase.contains(u' ') || phrase.size() >= 3)) {
            candidates << phrase;
        }
    }
    if (!candidates.isEmpty()) {
        // Longest first. Phrases of equal length keep their order in the first file, since a
        // phrase shared by all was first seen there.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        // The longest phrase of several words beats a single word, even a longer one: between
        // "moonlight" and "a b" the answer is "a b".
        const auto withBlank = std::find_if(candidates.begin(), candidates.end(),
                                            [](const QString &phrase) { return phrase.contains(u' '); });
        return withBlank != candidates.end() ? *withBlank : candidates.first();
    }

    // Reached when no shared phrase passed the filter. The files may use different spellings of
    // one entry: "gtr_1" and "guitars_2" share no token, yet both match "guitar", which is
    // returned. A file without tokens matches no entry and so leaves the result empty.
    for (const InstrumentWord &entry : instrumentWordList) {
        const QStringList words = wordsOf(entry);
        const bool everyFileNamesIt =
            std::all_of(tokenLists.begin(), tokenLists.end(), [&](const QStringList &tokens) {
                return std::any_of(words.begin(), words.end(),
                                   [&](const QString &word) { return tokens.contains(word); });
            });
        if (everyFileNamesIt) {
            return QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
        }
    }
    return {};
}

// Replaces each standalone occurrence of oldToken and returns the whole name in lower case, even
// when nothing matched. "Lead_Gtr_01" with "Gtr" and "Guitar" becomes "lead_guitar_01". An empty
// newToken removes the word but leaves the separators around it.
QString swapInstrumentTypeToken(const QString &name, const QString &oldToken, const QString &newToken) {
    const QString lowerName = name.toLower();
    // An empty token would make a pattern that matches between two separators, so "a__b" would get
    // the new token inserted in its middle.
    if (oldToken.isEmpty()) {
        return lowerName;
    }
    // The neighbours must not be a letter a-z or a digit, so "gtr" is found in "gtr_2" but not in
    // "gtrs" or "gtr2". The usual regex word boundary would not do, because it counts an
    // underscore as part of the word. Escaping keeps a dot or a plus in the token literal.
    const QRegularExpression token(u"(?<![a-z0-9])"_s + QRegularExpression::escape(oldToken.toLower()) +
                                   u"(?![a-z0-9])"_s);
    // Built by hand so that a backslash in the new token is never read as a back-reference.
    const QString replacement = newToken.toLower();
    QString result;
    // End of the part of lowerName already dealt with; the text between it and the next match is
    // copied unchanged.
    qsizetype copiedUpTo = 0;
    auto matches = token.globalMatch(lowerName);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(lowerName).mid(copiedUpTo, match.capturedStart() - copiedUpTo);
        result += replacement;
        copiedUpTo = match.capturedEnd();
    }
    // Adds what follows the last match, or the whole name when there was none.
    result += QStringView(lowerName).mid(copiedUpTo);
    return result;
}

} // namespace kavrin
