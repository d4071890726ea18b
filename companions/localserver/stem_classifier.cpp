#include "stem_classifier.h"

#include "english_words.h"
#include "instrument_aliases.h"
#include "stem_transliteration.h"
#include "models/import/instrument_catalogue.h"
#include "models/import/instrument_words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace kavrin::localserver {

namespace {

// `other` is a byte of a non-ASCII letter: part of a word, but of no known case.
enum class CharKind { digit, upper, lower, other, separator };

CharKind kindOf(unsigned char c) {
    if (c >= 0x80) {
        return CharKind::other;
    }
    if (c >= '0' && c <= '9') {
        return CharKind::digit;
    }
    if (c >= 'A' && c <= 'Z') {
        return CharKind::upper;
    }
    if (c >= 'a' && c <= 'z') {
        return CharKind::lower;
    }
    return CharKind::separator;
}

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char &c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

// The plain letters of U+00C0 to U+017F in lower case; empty for the two signs among them.
constexpr std::array<std::string_view, 192> plainLetterTable{
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i", "d", "n", "o", "o", "o", "o",
    "o", "", "o", "u", "u", "u", "u", "y", "th", "ss", "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e",
    "i", "i", "i", "i", "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y", "a", "a",
    "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d", "d", "d", "e", "e", "e", "e", "e", "e",
    "e", "e", "e", "e", "g", "g", "g", "g", "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i", "i", "i",
    "i", "i", "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l", "l", "l", "l", "n",
    "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o", "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r",
    "s", "s", "s", "s", "s", "s", "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",
    "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s"};

// Lower case without accents: "Violín", "Flöte" and "Flöte" written with a combining mark (as
// macOS stores file names) read as "violin" and "flote".
std::string matchingKey(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80 || i + 1 == text.size()) {
            key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
            continue;
        }
        const auto next = static_cast<unsigned char>(text[i + 1]);
        const unsigned codePoint = ((c & 0x1FU) << 6U) | (next & 0x3FU);
        if (c >= 0xC3 && c <= 0xC5 && (next & 0xC0U) == 0x80 && !plainLetterTable[codePoint - 0xC0].empty()) {
            key += plainLetterTable[codePoint - 0xC0];
            ++i;
        } else if ((c == 0xCC || (c == 0xCD && next < 0xB0)) && (next & 0xC0U) == 0x80) {
            ++i; // a combining mark
        } else {
            key += static_cast<char>(c);
        }
    }
    return key;
}

std::string_view withoutAudioExtension(std::string_view fileName) {
    static constexpr std::array extensions{"wav", "wave", "aif", "aiff", "aifc", "mp3",
                                           "flac", "ogg", "m4a", "caf", "bwf"};
    const auto slash = fileName.rfind('/');
    if (slash != std::string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    const auto dot = fileName.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string extension = lowerAscii(fileName.substr(dot + 1));
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
            fileName.remove_suffix(fileName.size() - dot);
        }
    }
    return fileName;
}

// Pieces between separators, as the app splits names when it looks for the shared phrase.
std::vector<std::string> coarseTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    for (const char c : text) {
        if (kindOf(static_cast<unsigned char>(c)) == CharKind::separator) {
            if (!current.empty()) {
                tokens.push_back(std::move(current));
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        tokens.push_back(std::move(current));
    }
    return tokens;
}

// The kind of each byte of a word; both bytes of an accented Latin letter (U+00C0 to U+00FF) take
// its case, so "CanciónGuitar" splits before "Guitar" and "VIOLÍN" stays whole.
std::vector<CharKind> byteKinds(const std::string &token) {
    std::vector<CharKind> kinds(token.size());
    for (std::size_t i = 0; i < token.size(); ++i) {
        kinds[i] = kindOf(static_cast<unsigned char>(token[i]));
        const auto next = i + 1 < token.size() ? static_cast<unsigned char>(token[i + 1]) : 0U;
        if (static_cast<unsigned char>(token[i]) == 0xC3 && (next & 0xC0U) == 0x80 && next != 0x97 && next != 0xB7) {
            kinds[i] = next < 0x9F ? CharKind::upper : CharKind::lower;
            kinds[i + 1] = kinds[i];
            ++i;
        }
    }
    return kinds;
}

// `gluedToNext` (when given) tells for each word whether the next one was written against it.
void appendRunWords(const std::string &token, std::vector<std::string> &words, std::vector<bool> *gluedToNext) {
    const std::vector<CharKind> kinds = byteKinds(token);
    std::size_t start = 0;
    for (std::size_t i = 1; i < token.size(); ++i) {
        if ((static_cast<unsigned char>(token[i]) & 0xC0U) == 0x80) {
            continue; // inside a letter
        }
        const CharKind before = kinds[i - 1];
        const CharKind here = kinds[i];
        const bool digitEdge = (before == CharKind::digit) != (here == CharKind::digit);
        const bool camelEdge = before == CharKind::lower && here == CharKind::upper;
        // "DIBass" splits before "Bass", but "BGVs" stays whole: one lower-case letter after
        // capitals is a plural, not a new word.
        const bool acronymEdge = before == CharKind::upper && here == CharKind::upper && i + 2 < token.size() &&
                                 kinds[i + 1] == CharKind::lower && kinds[i + 2] == CharKind::lower;
        if (digitEdge || camelEdge || acronymEdge) {
            words.push_back(token.substr(start, i - start));
            if (gluedToNext != nullptr) {
                gluedToNext->push_back(true);
            }
            start = i;
        }
    }
    words.push_back(token.substr(start));
    if (gluedToNext != nullptr) {
        gluedToNext->push_back(false);
    }
}

bool onlyAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A word in several scripts is several words ("ギターSolo" gives ギター and Solo).
void appendFineWords(const std::string &token, std::vector<std::string> &words, std::vector<bool> *gluedToNext) {
    if (onlyAscii(token)) {
        appendRunWords(token, words, gluedToNext);
        return;
    }
    const std::vector<std::string> runs = scriptRuns(token);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        appendRunWords(runs[i], words, gluedToNext);
        if (gluedToNext != nullptr && i + 1 < runs.size()) {
            gluedToNext->back() = true;
        }
    }
}

std::vector<std::string> fineWords(const std::vector<std::string> &tokens, std::vector<bool> *gluedToNext = nullptr) {
    std::vector<std::string> words;
    for (const std::string &token : tokens) {
        appendFineWords(token, words, gluedToNext);
    }
    return words;
}

// The tokens with every occurrence of the phrase (compared without case) taken out.
std::vector<std::string> withoutPhrase(const std::vector<std::string> &tokens, std::string_view phrase) {
    std::vector<std::string> phraseTokens = coarseTokens(phrase);
    for (std::string &token : phraseTokens) {
        token = matchingKey(token);
    }
    if (phraseTokens.empty()) {
        return tokens;
    }
    std::vector<std::string> kept;
    std::size_t i = 0;
    while (i < tokens.size()) {
        const bool startsPhrase =
            i + phraseTokens.size() <= tokens.size() &&
            std::equal(phraseTokens.begin(), phraseTokens.end(), tokens.begin() + static_cast<long>(i),
                       [](const std::string &want, const std::string &have) { return want == matchingKey(have); });
        if (startsPhrase) {
            i += phraseTokens.size();
        } else {
            kept.push_back(tokens[i++]);
        }
    }
    return kept;
}

std::string joined(const std::vector<std::string> &words) {
    std::string name;
    for (const std::string &word : words) {
        if (!name.empty()) {
            name += ' ';
        }
        name += word;
    }
    return name;
}

struct Alias {
    std::vector<std::string> words;
    std::string_view typeId;
    std::size_t length = 0;
    int breadth = 0;
    WordKind kind = WordKind::word;
    std::size_t order = 0; // sources in order: the catalogue, the word list, the vocabulary
};

// An instrument word that a short form of it may stand for.
struct GuessWord {
    std::string word;
    std::string_view typeId;
};

// A word of one piece that a misspelling may stand for; a neutral one has no type.
struct SpelledWord {
    std::string word;
    std::string_view typeId;
    bool neutral = false;
};

// Known words of letters only, by letter, for splitting words written together.
struct WordTrie {
    struct Node {
        std::array<std::int32_t, 26> next{};
        std::int8_t names = -1; // -1 no word ends here, 0 a neutral word, 1 a word that names something
    };
    std::vector<Node> nodes{Node{}};

    void insert(std::string_view word, bool names) {
        std::size_t at = 0;
        for (const char c : word) {
            const auto letter = static_cast<std::size_t>(c - 'a');
            if (nodes[at].next[letter] == 0) {
                nodes[at].next[letter] = static_cast<std::int32_t>(nodes.size());
                nodes.emplace_back();
            }
            at = static_cast<std::size_t>(nodes[at].next[letter]);
        }
        nodes[at].names = std::max<std::int8_t>(nodes[at].names, names ? 1 : 0);
    }
};

struct AliasTable {
    std::vector<Alias> aliases;
    std::unordered_map<std::string, std::vector<std::size_t>> byFirstWord;
    std::unordered_set<std::string> aliasWords;   // every word of an alias
    std::unordered_set<std::string> wholeWords;   // every alias of one word
    std::unordered_set<std::string> neutralWords;
    std::unordered_set<std::string> numberTags;
    std::array<std::vector<GuessWord>, 26> guessWords; // by first letter
    std::vector<SpelledWord> spelledWords;
    std::unordered_map<std::string, std::vector<std::uint32_t>> byDeletion; // each word less one letter
    std::unordered_map<std::string, std::vector<std::uint32_t>> bySound;
    WordTrie trie;
    std::unordered_map<std::string, std::string_view> headWords; // instrument words a compound may end with
    std::size_t longestHead = 0;
    std::unordered_set<std::string> nativeWords; // words of one piece written in another script
    std::size_t longestNative = 0;

    bool known(const std::string &word) const { return aliasWords.contains(word) || neutralWords.contains(word); }
};

// A word as it is matched: lower case without accents, or, in another script, case-folded.
std::string wordKey(std::string_view word) {
    return onlyAscii(word) || !holdsOtherScript(word) ? matchingKey(word) : foldedCase(word);
}

std::vector<std::string> keyWords(std::string_view text) {
    std::vector<std::string> words = fineWords(coarseTokens(text));
    for (std::string &word : words) {
        word = wordKey(word);
    }
    return words;
}

bool onlyLetters(std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// How a word sounds, roughly: "ph" as "f", a hard "c", "q" and "k" alike, "x" as "ks", "z" as
// "s", "y" as "i", and a doubled letter as one ("Kongas" and "Congas", "Tympani" and "Timpani").
std::string soundKey(std::string_view word) {
    std::string key;
    key.reserve(word.size() + 2);
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        const char next = i + 1 < word.size() ? word[i + 1] : '\0';
        std::string_view sound(&c, 1);
        if (c == 'p' && next == 'h') {
            sound = "f";
            ++i;
        } else if ((c == 'c' && next != 'h') || c == 'q') {
            sound = "k";
        } else if (c == 'x') {
            sound = "ks";
        } else if (c == 'z') {
            sound = "s";
        } else if (c == 'y') {
            sound = "i";
        }
        for (const char s : sound) {
            if (key.empty() || key.back() != s) {
                key += s;
            }
        }
    }
    return key;
}

// The length from which one slip of the pen (a letter added, dropped, changed or two swapped) is
// read as the word meant; shorter words are too near each other.
constexpr std::size_t kTypoLength = 5;
constexpr std::size_t kSoundLength = 4;
// The shortest instrument word a compound is read by, and the longest word read as a misspelling, a
// short form or a compound (longer ones are run-together names, read only as the words they hold).
constexpr std::size_t kHeadLength = 4;
constexpr std::size_t kLongestWord = 64;

void forEachDeletion(const std::string &word, const auto &visit) {
    std::string less;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (i > 0 && word[i] == word[i - 1]) {
            continue; // the same word as the deletion before
        }
        less.assign(word, 0, i);
        less.append(word, i + 1);
        visit(less);
    }
}

// One letter added, dropped or two swapped; one changed only in words of six letters or more, as
// five-letter words one change apart are often both everyday words ("Snake", "Snare").
bool withinOneEdit(std::string_view a, std::string_view b) {
    constexpr std::size_t kChangeLength = 6;
    if (a.size() > b.size()) {
        std::swap(a, b);
    }
    if (b.size() - a.size() > 1) {
        return false;
    }
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) {
        ++i;
    }
    if (a.size() < b.size()) {
        return a.substr(i) == b.substr(i + 1);
    }
    if (i == a.size()) {
        return true;
    }
    if (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2)) {
        return true;
    }
    return a.size() >= kChangeLength && a.substr(i + 1) == b.substr(i + 1);
}

// Types no short form is read as: they are not instruments, and their words are everyday ones.
bool guessable(std::string_view typeId) {
    static constexpr std::array others{std::string_view("SFX"), std::string_view("Mix"), std::string_view("Sample"),
                                       std::string_view("Room")};
    return std::find(others.begin(), others.end(), typeId) == others.end();
}

const AliasTable &aliasTable() {
    static const AliasTable table = [] {
        AliasTable built;
        std::unordered_map<std::string, std::size_t> bySpelling;
        auto add = [&](std::string_view spelling, std::string_view typeId, WordKind kind) {
            std::vector<std::string> words = keyWords(spelling);
            if (words.empty()) {
                return;
            }
            if (kind == WordKind::numberTag) {
                built.numberTags.insert(words.begin(), words.end());
                return;
            }
            if (typeId.empty() || kind == WordKind::neutral) {
                built.neutralWords.insert(words.begin(), words.end());
                if (words.size() == 1 || kind != WordKind::neutral) {
                    return;
                }
                typeId = {}; // a neutral phrase holds the instrument words inside it ("Instrument Rack")
            }
            const auto [known, added] = bySpelling.try_emplace(joined(words), built.aliases.size());
            if (!added) {
                // The first source to spell it decides its type; a later one may say how strongly.
                Alias &first = built.aliases[known->second];
                if (first.typeId == typeId) {
                    first.kind = kind;
                }
                return;
            }
            built.aliasWords.insert(words.begin(), words.end());
            if (words.size() == 1) {
                built.wholeWords.insert(words.front());
            }
            built.aliases.push_back({std::move(words), typeId, spelling.size(), typeBreadth(typeId), kind,
                                     built.aliases.size()});
        };
        for (const CatalogueType &type : builtInInstrumentTypes) {
            add(type.id, type.id, WordKind::word);
            add(type.name, type.id, WordKind::word);
        }
        for (const InstrumentWord &entry : instrumentWordList) {
            add(entry.name, entry.typeId, WordKind::word);
            for (std::string_view alternative : entry.alternatives) {
                add(alternative, entry.typeId, WordKind::word);
            }
        }
        for (const VocabularyEntry &entry : stemVocabulary()) {
            add(entry.spelling, entry.typeId, entry.kind);
        }
        for (std::size_t i = 0; i < built.aliases.size(); ++i) {
            const Alias &alias = built.aliases[i];
            built.byFirstWord[alias.words.front()].push_back(i);
            const std::string &word = alias.words.front();
            if (alias.words.size() == 1 && alias.kind == WordKind::word && word.size() >= 4 && onlyLetters(word) &&
                guessable(alias.typeId)) {
                built.guessWords[static_cast<std::size_t>(word.front() - 'a')].push_back({word, alias.typeId});
            }
            if (alias.words.size() == 1 && onlyLetters(word)) {
                built.spelledWords.push_back({word, alias.typeId, false});
            }
        }
        for (const std::string &word : built.neutralWords) {
            if (onlyLetters(word)) {
                built.spelledWords.push_back({word, {}, true});
            }
        }
        for (const std::string &word : built.aliasWords) {
            if (!built.wholeWords.contains(word) && onlyLetters(word)) {
                built.trie.insert(word, false); // "background" of "background vocals"
            }
        }
        for (const Alias &alias : built.aliases) {
            const std::string &word = alias.words.front();
            if (alias.words.size() == 1 && alias.kind == WordKind::word && word.size() >= kHeadLength &&
                onlyLetters(word) && guessable(alias.typeId)) {
                built.headWords.try_emplace(word, alias.typeId);
                built.longestHead = std::max(built.longestHead, word.size());
            }
        }
        for (const auto &words : {std::cref(built.aliasWords), std::cref(built.neutralWords)}) {
            for (const std::string &word : words.get()) {
                if (holdsOtherScript(word)) {
                    built.nativeWords.insert(word);
                    built.longestNative = std::max(built.longestNative, word.size());
                }
            }
        }
        for (std::size_t i = 0; i < built.spelledWords.size(); ++i) {
            const std::string &word = built.spelledWords[i].word;
            const auto id = static_cast<std::uint32_t>(i);
            built.trie.insert(word, !built.spelledWords[i].neutral);
            if (word.size() >= kTypoLength) {
                built.byDeletion[word].push_back(id);
                forEachDeletion(word, [&](const std::string &less) { built.byDeletion[less].push_back(id); });
            }
            if (word.size() >= kSoundLength) {
                built.bySound[soundKey(word)].push_back(id);
            }
        }
        return built;
    }();
    return table;
}

bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// "Trpt" in "trumpet", "Pno" in "piano": the same first letter, the letters in order, no vowel
// inside, and a vowel at the end only where the word ends with it.
bool skeletonOf(std::string_view shortForm, std::string_view word) {
    if (shortForm.size() >= word.size() || shortForm.front() != word.front()) {
        return false;
    }
    for (std::size_t i = 1; i + 1 < shortForm.size(); ++i) {
        if (isVowel(shortForm[i])) {
            return false;
        }
    }
    if (isVowel(shortForm.back()) && shortForm.back() != word.back()) {
        return false;
    }
    std::size_t at = 0;
    for (const char c : word) {
        if (at < shortForm.size() && c == shortForm[at]) {
            ++at;
        }
    }
    return at == shortForm.size();
}

// The instruments an unknown word of three letters or more may shorten: it starts an instrument
// word or is its skeleton. Where several fit, the other words of the name choose (see bestMatch).
std::vector<std::string_view> guessedTypes(const AliasTable &table, std::string_view key) {
    std::vector<std::string_view> found;
    if (key.size() < 3 || !onlyLetters(key)) {
        return found;
    }
    const auto &bucket = table.guessWords[static_cast<std::size_t>(key.front() - 'a')];
    for (const GuessWord &candidate : bucket) {
        const bool fits = (candidate.word.size() > key.size() && candidate.word.starts_with(key)) ||
                          skeletonOf(key, candidate.word);
        if (fits && std::find(found.begin(), found.end(), candidate.typeId) == found.end()) {
            found.push_back(candidate.typeId);
        }
    }
    return found;
}

// The one known word an unknown one is a slip of the pen or a sound-alike spelling of; none where
// words of two types (or a neutral word and an instrument) fit.
const SpelledWord *misspelledWord(const AliasTable &table, const std::string &key) {
    if (key.size() < kSoundLength || !onlyLetters(key)) {
        return nullptr;
    }
    const SpelledWord *found = nullptr;
    bool ambiguous = false;
    const auto consider = [&](std::uint32_t id) {
        const SpelledWord &word = table.spelledWords[id];
        if (found == nullptr) {
            found = &word;
        } else if (found->neutral != word.neutral || found->typeId != word.typeId) {
            ambiguous = true;
        }
    };
    if (key.size() >= kTypoLength) {
        const auto visit = [&](const std::string &variant) {
            if (const auto hit = table.byDeletion.find(variant); hit != table.byDeletion.end()) {
                for (const std::uint32_t id : hit->second) {
                    const std::string &word = table.spelledWords[id].word;
                    // a dropped letter only in words of six letters or more: "Pinot" is no "pianot"
                    if (withinOneEdit(key, word) && (key.size() >= word.size() || key.size() > kTypoLength)) {
                        consider(id);
                    }
                }
            }
        };
        visit(key);
        forEachDeletion(key, visit);
    }
    if (const auto hit = table.bySound.find(soundKey(key)); hit != table.bySound.end()) {
        for (const std::uint32_t id : hit->second) {
            consider(id);
        }
    }
    return ambiguous ? nullptr : found;
}

// The known word an unknown one is a form of: a plural (English, Italian, Spanish and Portuguese,
// German), a singular whose plural is known, or an "-ing" form.
// A word of English is read only as the plural it may be: "Bells" as "bell", but "Table" is no
// "tabla", "Pipe" no singular of "pipes" and "Padding" no "pad".
std::optional<std::string> knownForm(const AliasTable &table, const std::string &key, bool english) {
    if (key.size() < 4) {
        return std::nullopt;
    }
    const std::string_view k(key);
    std::array<std::string, 12> forms;
    std::size_t count = 0;
    auto add = [&](std::string_view stem, std::string_view ending = {}) {
        forms[count] = std::string(stem);
        forms[count++] += ending;
    };
    const auto cut = [&](std::size_t n) { return k.substr(0, k.size() - n); };
    if (k.ends_with("ing") && k.size() >= 6 && !english) {
        const std::string_view stem = cut(3);
        add(stem);
        add(stem, "e");
        if (stem[stem.size() - 1] == stem[stem.size() - 2]) {
            add(stem.substr(0, stem.size() - 1));
        }
        add(stem, "s");
    } else if (k.ends_with("s")) {
        add(cut(1));
        if (k.ends_with("ies")) {
            add(cut(3), "y");
        } else if (k.ends_with("oes") && !english) {
            add(cut(3), "ao");
        }
        if (k.ends_with("es")) {
            add(cut(2));
        }
    } else if (english) {
        // no Italian, Spanish, Portuguese or German ending
    } else if (k.ends_with("i")) {
        add(cut(1), "o");
        add(cut(1), "e");
    } else if (k.ends_with("e")) {
        add(cut(1), "a");
    } else if (k.ends_with("n")) {
        add(cut(1));
    }
    if (!k.ends_with("s") && !english) {
        add(k, "s");
        if (k.ends_with("y")) {
            add(cut(1), "ies");
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (table.known(forms[i])) {
            return forms[i];
        }
    }
    return std::nullopt;
}

// A known word written inside another, and the word it is a form of where it is a plural.
struct SplitPiece {
    std::string key;
    std::string form;
};

// Words written as one ("snaretop", "backingvocalhigh"): known words of two letters or more (the
// first of three), a plural "-s" allowed, at least one naming something. The fewest pieces win,
// then the longest ones.
std::vector<SplitPiece> knownSplit(const AliasTable &table, const std::string &key) {
    constexpr std::size_t kLongest = 255; // a file name's longest
    const std::size_t n = key.size();
    if (n < 5 || n > kLongest || !onlyLetters(key)) {
        return {};
    }
    struct Step {
        int pieces = -1;
        int score = 0;
        std::uint16_t from = 0;
        std::uint8_t fromNamed = 0;
        bool plural = false;
    };
    std::vector<std::array<Step, 2>> best(n + 1); // by end and whether a piece names something
    best[0][0].pieces = 0;
    const auto &nodes = table.trie.nodes;
    for (std::size_t start = 0; start < n; ++start) {
        for (std::uint8_t named = 0; named < 2; ++named) {
            const Step from = best[start][named];
            if (from.pieces < 0) {
                continue;
            }
            std::size_t at = 0;
            for (std::size_t end = start + 1; end <= n; ++end) {
                at = static_cast<std::size_t>(nodes[at].next[static_cast<std::size_t>(key[end - 1] - 'a')]);
                if (at == 0) {
                    break;
                }
                const std::size_t length = end - start;
                if (nodes[at].names < 0 || length < (start == 0 ? 3U : 2U) || length == n) {
                    continue;
                }
                const auto reach = [&](std::size_t stop, bool plural) {
                    const auto nowNamed = static_cast<std::uint8_t>(named | (nodes[at].names == 1 ? 1 : 0));
                    const int score = from.score + static_cast<int>(length * length);
                    Step &slot = best[stop][nowNamed];
                    if (slot.pieces < 0 || from.pieces + 1 < slot.pieces ||
                        (from.pieces + 1 == slot.pieces && score > slot.score)) {
                        slot = {from.pieces + 1, score, static_cast<std::uint16_t>(start), named, plural};
                    }
                };
                reach(end, false);
                if (end < n && key[end] == 's' && (start > 0 || end + 1 < n)) {
                    reach(end + 1, true);
                }
            }
        }
    }
    if (best[n][1].pieces < 2) {
        return {};
    }
    std::vector<SplitPiece> pieces(static_cast<std::size_t>(best[n][1].pieces));
    std::size_t end = n;
    std::uint8_t named = 1;
    for (std::size_t i = pieces.size(); i-- > 0;) {
        const Step &step = best[end][named];
        pieces[i].key = key.substr(step.from, end - step.from);
        if (step.plural) {
            pieces[i].form = key.substr(step.from, end - step.from - 1);
        }
        end = step.from;
        named = step.fromNamed;
    }
    return pieces;
}

struct Token {
    std::string key;
    std::string form;       // the word it is a form of, where it is no word of its own
    std::size_t word = 0;   // the name's word it comes from
    bool corrected = false; // `form` is read from a misspelling
    bool numberTag = false; // a tag word ("Ep") with a number after it
    std::vector<std::string_view> guessedTypes; // for an unknown word, the instruments it may shorten

    bool is(const std::string &spelling) const { return key == spelling || form == spelling; }
};

bool onlyDigits(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The instrument an unknown word ending in a known one names, where its first part is of three
// letters or more: German, Dutch and Scandinavian compounds by their head word ("Querflöte",
// "Kinderchor", "Barockgeige").
std::string_view compoundHead(const AliasTable &table, std::string_view key) {
    if (key.size() < kHeadLength + 3 || !onlyLetters(key)) {
        return {};
    }
    for (std::size_t length = std::min(key.size() - 3, table.longestHead); length >= kHeadLength; --length) {
        if (const auto head = table.headWords.find(std::string(key.substr(key.size() - length)));
            head != table.headWords.end()) {
            return head->second;
        }
    }
    return {};
}

// Reads one word in Latin letters (its matching key) into tokens: as written, as a form of a known
// word, as known words written together, as a compound by its head, a short form or a misspelling.
// A word of English is read only as written or as the plural of a known word.
void readWord(const AliasTable &table, std::string key, std::size_t word, bool readTypos, std::vector<Token> &tokens) {
    const auto push = [&](std::string tokenKey, std::string form, bool corrected = false) {
        tokens.push_back({std::move(tokenKey), std::move(form), word, corrected, false, {}});
    };
    if (table.wholeWords.contains(key) || table.neutralWords.contains(key)) {
        push(std::move(key), {});
        return;
    }
    const bool english = key.size() <= kLongestWord && onlyLetters(key) && isEnglishWord(key);
    if (auto form = knownForm(table, key, english)) {
        // "basses" is a word of "double basses" and, alone, a form of "bass"
        push(std::move(key), std::move(*form));
        return;
    }
    if (table.aliasWords.contains(key) || english) {
        push(std::move(key), {});
        return;
    }
    if (auto pieces = knownSplit(table, key); !pieces.empty()) {
        for (SplitPiece &piece : pieces) {
            push(std::move(piece.key), std::move(piece.form));
        }
        return;
    }
    if (key.size() > kLongestWord) {
        push(std::move(key), {}); // longer than any word a slip or a short form could stand for
        return;
    }
    if (const std::string_view head = compoundHead(table, key); !head.empty()) {
        push(std::move(key), {});
        tokens.back().guessedTypes = {head};
        return;
    }
    if (std::vector<std::string_view> guesses = guessedTypes(table, key); !guesses.empty()) {
        // a word that may be a short form is read as one, not as a misspelling ("Harmon")
        push(std::move(key), {});
        tokens.back().guessedTypes = std::move(guesses);
        return;
    }
    const SpelledWord *meant = nullptr;
    if (readTypos && (meant = misspelledWord(table, key)) != nullptr) {
        push(std::move(key), meant->word, true);
        return;
    }
    if (readTypos && key.size() > kTypoLength && key.back() == 's' &&
        (meant = misspelledWord(table, key.substr(0, key.size() - 1))) != nullptr) {
        push(std::move(key), meant->word, true);
        return;
    }
    std::vector<std::string_view> guesses;
    if (key.size() > 3 && key.back() == 's' && !isEnglishWord(std::string_view(key).substr(0, key.size() - 1))) {
        guesses = guessedTypes(table, std::string_view(key).substr(0, key.size() - 1));
    }
    push(std::move(key), {});
    tokens.back().guessedTypes = std::move(guesses);
}

std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80; }));
}

// Han characters read in Latin letters by ICU: a word of up to three (Chinese studio words are of two
// or three: "钢琴", "架子鼓"), and no more than twelve a name, as each costs tens of microseconds.
constexpr std::size_t kHanWordLength = 3;
constexpr std::size_t kHanPerName = 12;

// A word in another script: as written where the vocabulary spells it so (kanji and Hangul words
// that romanise poorly, short Cyrillic words that read as other words in Latin letters), else in
// Latin letters. A longer run of Han characters is read as the longest such written words it holds,
// the short rest in Latin letters ("歌録音" as 歌 and "luyin"). `hanLeft` is what remains of the
// name's Han characters to read through ICU.
void readOtherScript(const AliasTable &table, const std::string &key, std::size_t word, bool readTypos,
                     std::size_t &hanLeft, std::vector<Token> &tokens) {
    if (table.wholeWords.contains(key) || table.neutralWords.contains(key)) {
        tokens.push_back({key, {}, word, false, false, {}});
        return;
    }
    const auto readLatin = [&](const std::string &latin) {
        for (std::string &piece : keyWords(latin)) {
            readWord(table, std::move(piece), word, readTypos, tokens);
        }
    };
    const bool han = writtenInHan(key);
    const auto hanReadable = [&](std::string_view text) {
        const std::size_t count = codePoints(text);
        if (count > kHanWordLength || count > hanLeft) {
            return false;
        }
        hanLeft -= count;
        return true;
    };
    if (!han || hanReadable(key)) {
        std::string latin = latinSpelling(key);
        if (table.aliasWords.contains(key)) {
            // a word of a phrase written in its script ("гитара" of "бас-гитара"), alone the Latin word
            tokens.push_back({key, std::move(latin), word, false, false, {}});
            return;
        }
        if (!han || table.known(latin)) {
            readLatin(latin);
            return;
        }
    }
    std::size_t pending = 0; // where the text not read as a written word starts
    const auto readPending = [&](std::size_t end) {
        if (pending < end && hanReadable(std::string_view(key).substr(pending, end - pending))) {
            readLatin(latinSpelling(std::string_view(key).substr(pending, end - pending)));
        }
    };
    const auto startsLetter = [&](std::size_t at) {
        return at == key.size() || (static_cast<unsigned char>(key[at]) & 0xC0U) != 0x80;
    };
    for (std::size_t at = 0; at < key.size();) {
        std::size_t found = 0;
        for (std::size_t length = std::min(table.longestNative, key.size() - at); length > 0; --length) {
            if (startsLetter(at + length) && table.nativeWords.contains(key.substr(at, length))) {
                found = length;
                break;
            }
        }
        if (found == 0) {
            do {
                ++at;
            } while (!startsLetter(at));
            continue;
        }
        readPending(at);
        tokens.push_back({key.substr(at, found), {}, word, false, false, {}});
        at += found;
        pending = at;
    }
    readPending(key.size());
}

std::vector<Token> matchingTokens(const std::vector<std::string> &words, bool readTypos) {
    const AliasTable &table = aliasTable();
    std::vector<Token> tokens;
    tokens.reserve(words.size() + 2);
    std::size_t hanLeft = kHanPerName;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t before = tokens.size();
        std::string key = wordKey(words[i]);
        if (holdsOtherScript(key)) {
            readOtherScript(table, key, i, readTypos, hanLeft, tokens);
        } else {
            readWord(table, std::move(key), i, readTypos, tokens);
        }
        if (tokens.size() > before && table.numberTags.contains(tokens.back().key) && i + 1 < words.size() &&
            onlyDigits(words[i + 1])) {
            tokens.back().numberTag = true;
        }
    }
    return tokens;
}

// How strongly a match speaks for its type: a short form guessed by rule, not written in any
// table, is the weakest sign of an instrument; modifier, role, patch and gesture words speak only
// where no instrument is named.
enum Strength { word, shortForm, qualifier, guessed, modifier, role, patch, gesture };

struct Candidate {
    std::string_view typeId;
    Strength strength = word;
    std::size_t wordCount = 1;
    int breadth = 0;
    std::size_t length = 0;
    std::size_t order = 0;
    std::size_t first = 0;  // the token it starts at
    bool corrected = false; // read through a misspelled word

    // Instrument words, then qualifiers, then guessed or misspelled words, then modifier, role, patch
    // and gesture words.
    int tier() const {
        static constexpr std::array<int, 8> tiers{0, 0, 1, 2, 3, 4, 5, 6};
        const int own = tiers[static_cast<std::size_t>(strength)];
        return corrected ? std::max(own, 2) : own;
    }

    // By tier; then more words first ("bass synth" before "bass"), the narrower type, the longer
    // spelling, the earlier source, the earlier place in the name.
    auto rank() const {
        return std::tuple(tier(), -static_cast<long>(wordCount), breadth, static_cast<int>(strength), corrected,
                          -static_cast<long>(length), order, first);
    }
};

Strength strengthOf(WordKind kind) {
    switch (kind) {
    case WordKind::shortForm:
        return shortForm;
    case WordKind::qualifier:
        return qualifier;
    case WordKind::modifier:
        return modifier;
    case WordKind::role:
        return role;
    case WordKind::patch:
        return patch;
    case WordKind::gesture:
        return gesture;
    default:
        return word;
    }
}

std::string_view typeName(std::string_view typeId) {
    const CatalogueType *type = findBuiltInType(typeId);
    return type != nullptr ? type->name : typeId;
}

// Whether `narrower` is a kind of `broader`: any type of a family's class ("Acoustic Guitar" of
// "Guitar"), one named after it ("Grand Piano" of "Piano"), or a backing vocal of a vocal.
bool refines(std::string_view narrower, std::string_view broader) {
    if (narrower == "Backing vocal" && broader == "Vocal") {
        return true;
    }
    const TemplateClass *ofNarrower = templateClassOfType(narrower);
    if (narrower == broader || ofNarrower == nullptr || ofNarrower != templateClassOfType(broader)) {
        return false;
    }
    if (typeBreadth(broader) == 1) {
        return true;
    }
    const std::string name = lowerAscii(typeName(narrower));
    return name.ends_with(" " + lowerAscii(typeName(broader)));
}

struct NameMatch {
    std::string_view typeId; // empty when no word names an instrument
    std::size_t firstWord = 0;
    std::size_t wordCount = 0;
};

// Where one type of several an unknown word may shorten is the one the name's other words speak
// of (its type or its class), that type.
std::string_view typeChosenByOthers(const std::vector<std::string_view> &types, std::span<const Candidate> others) {
    std::string_view chosen;
    for (const std::string_view type : types) {
        const TemplateClass *ofType = templateClassOfType(type);
        const bool spoken = std::any_of(others.begin(), others.end(), [&](const Candidate &other) {
            return other.typeId == type || (ofType != nullptr && templateClassOfType(other.typeId) == ofType);
        });
        if (spoken) {
            if (!chosen.empty()) {
                return {};
            }
            chosen = type;
        }
    }
    return chosen;
}

NameMatch bestMatch(const std::vector<std::string> &words, const std::vector<bool> &gluedToNext = {},
                    bool readTypos = true) {
    const AliasTable &table = aliasTable();
    const std::vector<Token> tokens = matchingTokens(words, readTypos);
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].guessedTypes.size() == 1) {
            const std::string_view type = tokens[i].guessedTypes.front();
            candidates.push_back({type, guessed, 1, typeBreadth(type), tokens[i].key.size(), table.aliases.size(), i});
        }
        for (const std::string *key : {&tokens[i].key, &tokens[i].form}) {
            const auto starting = key->empty() ? table.byFirstWord.end() : table.byFirstWord.find(*key);
            if (starting == table.byFirstWord.end()) {
                continue;
            }
            for (const std::size_t index : starting->second) {
                const Alias &alias = table.aliases[index];
                if (i + alias.words.size() > tokens.size()) {
                    continue;
                }
                bool matches = true;
                bool corrected = tokens[i].corrected;
                for (std::size_t w = 1; w < alias.words.size() && matches; ++w) {
                    matches = tokens[i + w].is(alias.words[w]);
                    corrected = corrected || tokens[i + w].corrected;
                }
                if (matches) {
                    candidates.push_back({alias.typeId, strengthOf(alias.kind), alias.words.size(), alias.breadth,
                                          alias.length, alias.order, i, corrected});
                }
            }
        }
    }
    // An unknown word that may shorten several instruments names the one the other words speak of.
    const std::size_t written = candidates.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].guessedTypes.size() > 1) {
            const std::span<const Candidate> others(candidates.data(), written);
            if (const std::string_view type = typeChosenByOthers(tokens[i].guessedTypes, others); !type.empty()) {
                candidates.push_back({type, guessed, 1, typeBreadth(type), tokens[i].key.size(), table.aliases.size(), i});
            }
        }
    }
    // "Ep" before a number is an episode, not an electric piano: where written against a number of
    // two digits or more ("Ep12"), or in a name that speaks of a show's roles.
    const bool roles = std::any_of(candidates.begin(), candidates.end(), [](const Candidate &c) { return c.strength == role; });
    std::erase_if(candidates, [&](const Candidate &candidate) {
        const Token &token = tokens[candidate.first];
        if (!token.numberTag) {
            return false;
        }
        const bool glued = token.word < gluedToNext.size() && gluedToNext[token.word] && words[token.word + 1].size() >= 2;
        return glued || roles;
    });
    // A word inside a longer match is part of it: "808" of "TR 808", "Drum" of "Linn Drum", "Rack"
    // of "Instrument Rack", which names nothing.
    std::erase_if(candidates, [&](const Candidate &inner) {
        return std::any_of(candidates.begin(), candidates.end(), [&](const Candidate &outer) {
            return outer.wordCount > inner.wordCount && outer.first <= inner.first &&
                   inner.first + inner.wordCount <= outer.first + outer.wordCount;
        });
    });
    std::erase_if(candidates, [](const Candidate &candidate) { return candidate.typeId.empty(); });
    if (candidates.empty()) {
        return {};
    }
    const auto byRank = [](const Candidate &a, const Candidate &b) { return a.rank() < b.rank(); };
    const Candidate *best = &*std::min_element(candidates.begin(), candidates.end(), byRank);
    // A qualifier, a guessed short form, a misspelled word or a modifier yields to the instrument word
    // beside it, unless it says which kind of it this is ("Vox Harm" is a backing vocal, "Keys Harm"
    // keys).
    if (best->tier() == 0) {
        const Candidate *instrument = best;
        for (const Candidate &candidate : candidates) {
            const bool describes = candidate.strength == qualifier || candidate.strength == modifier ||
                                   candidate.tier() == 2;
            if (describes && refines(candidate.typeId, instrument->typeId) &&
                (best == instrument || byRank(candidate, *best))) {
                best = &candidate;
            }
        }
    }
    NameMatch match{best->typeId, tokens[best->first].word,
                    tokens[best->first + best->wordCount - 1].word - tokens[best->first].word + 1};
    // A synthesizer beside "bass" makes it a synth bass ("Moog Bass", "DX7 Bass").
    const auto named = [&](std::string_view typeId) {
        return std::any_of(candidates.begin(), candidates.end(), [&](const Candidate &c) {
            return c.typeId == typeId && c.tier() < 2;
        });
    };
    if ((match.typeId == "Bass" || match.typeId == "Synth") && named("Bass") && named("Synth")) {
        match.typeId = "Bass synth";
    }
    return match;
}

// Lower-cased letters and digits only: "Lead-Vox", "LeadVox" and "lead vox" compare equal.
std::string compactKey(std::string_view text) {
    std::string key;
    for (const char c : lowerAscii(text)) {
        if (kindOf(static_cast<unsigned char>(c)) != CharKind::separator) {
            key += c;
        }
    }
    return key;
}

struct WordRun {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The first run of consecutive words that spells `key` (see compactKey).
std::optional<WordRun> runSpelling(const std::vector<std::string> &words, const std::string &key) {
    for (std::size_t first = 0; first < words.size(); ++first) {
        std::string spelled;
        for (std::size_t end = first; end < words.size() && spelled.size() < key.size(); ++end) {
            spelled += compactKey(words[end]);
            if (spelled == key) {
                return WordRun{first, end - first + 1};
            }
        }
    }
    return std::nullopt;
}

// Where the instrument name is written in the words: as a whole, or each of its pieces somewhere
// (the app matches a custom type whatever the order of its pieces). Runs in word order.
std::vector<WordRun> runsNaming(const std::vector<std::string> &words, std::string_view instrumentName) {
    if (const auto whole = runSpelling(words, compactKey(instrumentName))) {
        return {*whole};
    }
    std::vector<WordRun> runs;
    for (const std::string &piece : coarseTokens(instrumentName)) {
        const auto run = runSpelling(words, compactKey(piece));
        if (!run) {
            return {};
        }
        runs.push_back(*run);
    }
    std::sort(runs.begin(), runs.end(), [](const WordRun &a, const WordRun &b) { return a.first < b.first; });
    return runs;
}

} // namespace

std::string stemWordKey(std::string_view word) { return wordKey(word); }

bool loadStemTables() {
    return classifyStem("Kick In.wav", "").instrument == "Kick" && englishWordCount() > 0 && isEnglishWord("ballet") &&
           latinSpelling("ギター") == "gita";
}

std::vector<std::string> stemWords(std::string_view fileName) {
    return fineWords(coarseTokens(withoutAudioExtension(fileName)));
}

std::string refreshedStemName(std::string_view fileName, std::string_view instrumentName) {
    std::vector<std::string> words = stemWords(fileName);
    const auto first = instrumentName.find_first_not_of(" \t\r\n");
    const std::string instrument(first == std::string_view::npos
                                     ? std::string_view()
                                     : instrumentName.substr(first, instrumentName.find_last_not_of(" \t\r\n") - first + 1));
    if (compactKey(instrument).empty()) {
        return joined(words);
    }
    std::vector<WordRun> runs = runsNaming(words, instrument);
    if (runs.empty()) {
        if (const NameMatch match = bestMatch(words); !match.typeId.empty()) {
            runs.push_back({match.firstWord, match.wordCount});
        }
    }
    if (runs.empty()) {
        words.insert(words.begin(), instrument);
        return joined(words);
    }
    // The name goes where its first piece stood; the other pieces are dropped.
    std::vector<std::string> named;
    std::size_t next = 0;
    for (const WordRun &run : runs) {
        if (run.first < next) {
            continue; // a piece spelled inside an earlier run
        }
        named.insert(named.end(), words.begin() + static_cast<long>(next), words.begin() + static_cast<long>(run.first));
        if (next == 0) {
            named.push_back(instrument);
        }
        next = run.first + run.count;
    }
    named.insert(named.end(), words.begin() + static_cast<long>(next), words.end());
    return joined(named);
}

StemClassification classifyStem(std::string_view fileName, std::string_view repetition, StemReading reading) {
    const std::vector<std::string> tokens = coarseTokens(withoutAudioExtension(fileName));
    std::vector<bool> allGlued;
    const std::vector<std::string> allWords = fineWords(tokens, &allGlued);
    std::vector<bool> glued;
    std::vector<std::string> words = fineWords(withoutPhrase(tokens, repetition), &glued);
    std::string_view typeId = bestMatch(words, glued, reading.typos).typeId;
    if (typeId.empty() && words.size() != allWords.size()) {
        // The shared phrase may itself be the instrument (kick_1, kick_2, ...).
        typeId = bestMatch(allWords, allGlued, reading.typos).typeId;
        words = allWords;
    }
    if (words.empty()) {
        words = allWords;
    }
    StemClassification result{"others", "others", joined(words)};
    if (!typeId.empty()) {
        result.instrument = std::string(typeId);
        const TemplateClass *templateClass = templateClassOfType(typeId);
        result.category = templateClass != nullptr ? std::string(templateClass->id) : "others";
    }
    return result;
}

} // namespace kavrin::localserver
