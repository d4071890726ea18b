/*
 * Finds what a batch of file names has in common, and swaps one word for another inside a name.
 * Each name is cut into lower-case words, the runs of words in the first name are tested against
 * the other names, and the phrases that survive are filtered and ranked. When no phrase is left,
 * the instrument list is searched for an entry that every name mentions. Both searches take an
 * entry's spellings from the same helper, so they agree on what names an instrument. The word swap
 * shares no state with the search.
 */
#include "engines/services/naming_repetition.h"

#include "base/utils/log.h"

#include <QSet>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

QString lowered(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
}

// The lower-cased spellings of one entry.
QStringList wordsOf(const InstrumentWord &entry) {
    // The entry's own name always counts; its alternatives join only when isAlternative is set.
    QStringList words{lowered(entry.name)};
    if (entry.isAlternative) {
        for (std::string_view alternative : entry.alternatives) {
            words << lowered(alternative);
        }
    }
    return words;
}

const QSet<QString> &instrumentWordSet() {
    // Built on the first call and kept, so later batches don't walk the list again for it.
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

// What parts a name's words: ASCII white space, "_", "-" and ".".
bool isSeparator(QChar c) {
    const char16_t code = c.unicode();
    return code == u' ' || (code >= u'\t' && code <= u'\r') || code == u'_' || code == u'-' || code == u'.';
}

// Split by hand: a drop names hundreds of files, and an expression's split cost each a few
// microseconds.
QStringList nameTokens(const QString &fileName) {
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and takes the whole name.
    QString name = fileName.sliced(fileName.lastIndexOf(u'/') + 1).toLower();
    // ".aiff" has to go before ".aif": the other way round "pad.aiff" would become "padf".
    for (const QString &extension : {u".wav"_s, u".mp3"_s, u".aiff"_s, u".aif"_s}) {
        name.remove(extension);
    }
    QStringList tokens;
    qsizetype start = -1;
    // The index runs one past the end so that the last word is closed too. start is -1 between
    // words, so a row of separators yields no empty word: "Kick__01.wav" gives "kick" and "01".
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name.at(i))) {
            if (start >= 0) {
                tokens << name.sliced(start, i - start);
                start = -1;
            }
        } else if (start < 0) {
            start = i;
        }
    }
    return tokens;
}

// A run of words of the first name.
struct Phrase {
    qsizetype start;
    qsizetype length;
};

bool holds(const QStringList &tokens, const QStringList &from, Phrase phrase) {
    // A phrase longer than the name never enters the loop, so it counts as not held.
    for (qsizetype at = 0; at + phrase.length <= tokens.size(); ++at) {
        if (std::equal(from.begin() + phrase.start, from.begin() + phrase.start + phrase.length, tokens.begin() + at)) {
            return true;
        }
    }
    return false;
}

// The runs of words every name holds, as their text, shortest first and then in the order the
// first name holds them; each once.
QStringList phrasesInEveryName(const QList<QStringList> &tokenLists) {
    // Needs at least one list; haveNamingRepetition returns early for fewer than two names.
    const QStringList &first = tokenLists.first();
    std::vector<Phrase> shared;
    QSet<QString> seen;
    for (qsizetype length = 1; length <= first.size(); ++length) {
        for (qsizetype start = 0; start + length <= first.size(); ++start) {
            // Runs with the same text are kept once: "loop a loop" gives "loop", "a", "loop a", "a
            // loop" and "loop a loop".
            if (const QString text = first.mid(start, length).join(u' '); !seen.contains(text)) {
                seen.insert(text);
                shared.push_back({start, length});
            }
        }
    }
    for (qsizetype file = 1; file < tokenLists.size() && !shared.empty(); ++file) {
        std::erase_if(shared, [&](Phrase phrase) { return !holds(tokenLists[file], first, phrase); });
    }
    QStringList phrases;
    for (const Phrase phrase : shared) {
        phrases << first.mid(phrase.start, phrase.length).join(u' ');
    }
    return phrases;
}

QString listText(const QList<QStringList> &lists) {
    QStringList parts;
    for (const QStringList &list : lists) {
        parts << u"["_s + list.join(u", "_s) + u"]"_s;
    }
    return u"["_s + parts.join(u", "_s) + u"]"_s;
}

} // namespace

QString haveNamingRepetition(const QStringList &fileNames) {
    if (fileNames.size() < 2) {
        return {};
    }
    QList<QStringList> tokenLists;
    for (const QString &fileName : fileNames) {
        tokenLists << nameTokens(fileName);
    }
    logDebug(u"names "_s + listText(tokenLists));

    const QSet<QString> &instrumentWords = instrumentWordSet();
    QStringList candidates;
    // Only a phrase of the first name can be in every name: the others are never counted.
    for (const QString &phrase : phrasesInEveryName(tokenLists)) {
        // A blank separates words and so is never inside one; the split gives back exactly the
        // words that were joined.
        const QStringList words = phrase.split(u' ');
        const bool namesInstrument = std::any_of(words.begin(), words.end(), [&](const QString &word) {
            return instrumentWords.contains(word);
        });
        // One instrument word rules out the whole phrase. A single word also needs three
        // characters, so a shared "01" is dropped while "vol 1" stays.
        if (!namesInstrument && (phrase.contains(u' ') || phrase.size() >= 3)) {
            candidates << phrase;
        }
    }
    if (!candidates.isEmpty()) {
        // Longest first, with ties left in the first name's order; then the first phrase with a
        // blank wins even over a longer single word. With "supersonic" and "a b" both shared, the
        // answer is "a b".
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        const auto withBlank = std::find_if(candidates.begin(), candidates.end(),
                                            [](const QString &phrase) { return phrase.contains(u' '); });
        return withBlank != candidates.end() ? *withBlank : candidates.first();
    }

    for (const InstrumentWord &entry : instrumentWordList) {
        const QStringList words = wordsOf(entry);
        // Files may use different spellings of the same entry. The first entry in list order wins,
        // and its name is returned in the list's own case, unlike the lower-case phrases above.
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

QString swapInstrumentTypeToken(const QString &name, const QString &oldToken, const QString &newToken) {
    const QString lowerName = name.toLower();
    // An empty token would match without moving the scan on, so the loop below might never end.
    if (oldToken.isEmpty()) {
        return lowerName;
    }
    // Scanned by hand: a pattern built per call cost each classified file a compile.
    const QString token = oldToken.toLower();
    // Positions outside the name count as no word character, so a token at either end can match.
    // "_" is a boundary as well.
    const auto wordChar = [&lowerName](qsizetype at) {
        if (at < 0 || at >= lowerName.size()) {
            return false;
        }
        const char16_t c = lowerName.at(at).unicode();
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    };
    const QString replacement = newToken.toLower();
    QString result;
    qsizetype copiedUpTo = 0;
    for (qsizetype at = lowerName.indexOf(token); at >= 0; at = lowerName.indexOf(token, at)) {
        // Moves on by one character only, so an overlapping occurrence is still found. Swapping
        // "kick" for "snare" in "Kick_Kicker.wav" replaces the first, skips the second because "e"
        // follows it, and gives "snare_kicker.wav".
        if (wordChar(at - 1) || wordChar(at + token.size())) {
            ++at;
            continue;
        }
        // The scan reads lowerName and writes to result, so inserted text is never searched again,
        // even when it contains the token.
        result += QStringView(lowerName).mid(copiedUpTo, at - copiedUpTo);
        result += replacement;
        at += token.size();
        copiedUpTo = at;
    }
    result += QStringView(lowerName).mid(copiedUpTo);
    return result;
}

} // namespace kavrin
