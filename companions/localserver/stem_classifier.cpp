#include "stem_classifier.h"

#include "core/models/import/instrument_catalogue.h"
#include "core/models/import/instrument_words.h"
#include "instrument_aliases.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

namespace kavrin::localserver {

namespace {

enum class CharKind { digit, upper, lower, separator };

CharKind kindOf(unsigned char c) {
    if (c >= 0x80) {
        return CharKind::lower; // a byte of a non-ASCII letter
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

void appendFineWords(const std::string &token, std::vector<std::string> &words) {
    std::size_t start = 0;
    for (std::size_t i = 1; i < token.size(); ++i) {
        const CharKind before = kindOf(static_cast<unsigned char>(token[i - 1]));
        const CharKind here = kindOf(static_cast<unsigned char>(token[i]));
        const bool digitEdge = (before == CharKind::digit) != (here == CharKind::digit);
        const bool camelEdge = before == CharKind::lower && here == CharKind::upper;
        // "DIBass" splits before "Bass", but "BGVs" stays whole: one lower-case letter after
        // capitals is a plural, not a new word.
        const bool acronymEdge = before == CharKind::upper && here == CharKind::upper &&
                                 i + 2 < token.size() &&
                                 kindOf(static_cast<unsigned char>(token[i + 1])) == CharKind::lower &&
                                 kindOf(static_cast<unsigned char>(token[i + 2])) == CharKind::lower;
        if (digitEdge || camelEdge || acronymEdge) {
            words.push_back(token.substr(start, i - start));
            start = i;
        }
    }
    words.push_back(token.substr(start));
}

std::vector<std::string> fineWords(const std::vector<std::string> &tokens) {
    std::vector<std::string> words;
    for (const std::string &token : tokens) {
        appendFineWords(token, words);
    }
    return words;
}

// The tokens with every occurrence of the phrase (compared without case) taken out.
std::vector<std::string> withoutPhrase(const std::vector<std::string> &tokens, std::string_view phrase) {
    std::vector<std::string> phraseTokens = coarseTokens(phrase);
    for (std::string &token : phraseTokens) {
        token = lowerAscii(token);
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
                       [](const std::string &want, const std::string &have) { return want == lowerAscii(have); });
        if (startsPhrase) {
            i += phraseTokens.size();
        } else {
            kept.push_back(tokens[i++]);
        }
    }
    return kept;
}

struct Alias {
    std::vector<std::string> words;
    std::string_view typeId;
    std::size_t length = 0;
    int breadth = 0;
    bool patch = false; // only words naming a sound
};

struct AliasTable {
    std::vector<Alias> aliases; // in matching order
    std::unordered_set<std::string> words;
};

std::vector<std::string> lowerWords(std::string_view text) {
    std::vector<std::string> words = fineWords(coarseTokens(text));
    for (std::string &word : words) {
        word = lowerAscii(word);
    }
    return words;
}

const AliasTable &aliasTable() {
    static const AliasTable table = [] {
        AliasTable built;
        auto add = [&](std::string_view alias, std::string_view typeId) {
            Alias entry{lowerWords(alias), typeId, alias.size(), typeBreadth(typeId)};
            if (entry.words.empty()) {
                return;
            }
            entry.patch = std::all_of(entry.words.begin(), entry.words.end(),
                                      [](const std::string &word) { return isPatchWord(word); });
            const bool known = std::any_of(built.aliases.begin(), built.aliases.end(),
                                           [&](const Alias &other) { return other.words == entry.words; });
            if (known) {
                return; // the first source to spell it decides
            }
            built.words.insert(entry.words.begin(), entry.words.end());
            built.aliases.push_back(std::move(entry));
        };
        for (const CatalogueType &type : builtInInstrumentTypes) {
            add(type.id, type.id);
            add(type.name, type.id);
        }
        for (const InstrumentWord &entry : instrumentWordList) {
            if (entry.typeId.empty()) {
                continue;
            }
            add(entry.name, entry.typeId);
            for (std::string_view alternative : entry.alternatives) {
                add(alternative, entry.typeId);
            }
        }
        for (const AliasEntry &extra : extraAliases()) {
            add(extra.alias, extra.typeId);
        }
        // Patch words last; then more words first ("bass synth" before "bass"), then the narrower
        // type, then the longer spelling.
        std::stable_sort(built.aliases.begin(), built.aliases.end(), [](const Alias &a, const Alias &b) {
            if (a.patch != b.patch) {
                return b.patch;
            }
            if (a.words.size() != b.words.size()) {
                return a.words.size() > b.words.size();
            }
            if (a.breadth != b.breadth) {
                return a.breadth < b.breadth;
            }
            return a.length > b.length;
        });
        return built;
    }();
    return table;
}

// Lower-cased words for matching; a plural that is no alias word of its own is read as its singular.
std::vector<std::string> matchingWords(const std::vector<std::string> &words) {
    const AliasTable &table = aliasTable();
    std::vector<std::string> result;
    result.reserve(words.size());
    for (const std::string &word : words) {
        std::string lowered = lowerAscii(word);
        if (lowered.size() >= 4 && lowered.back() == 's' && !table.words.contains(lowered) &&
            table.words.contains(lowered.substr(0, lowered.size() - 1))) {
            lowered.pop_back();
        }
        result.push_back(std::move(lowered));
    }
    return result;
}

struct AliasMatch {
    const Alias *alias = nullptr;
    std::size_t first = 0; // where its words start among the words searched
};

AliasMatch bestAlias(const std::vector<std::string> &words) {
    const std::vector<std::string> tokens = matchingWords(words);
    for (const Alias &alias : aliasTable().aliases) {
        const auto found = std::search(tokens.begin(), tokens.end(), alias.words.begin(), alias.words.end());
        if (found != tokens.end()) {
            return {&alias, static_cast<std::size_t>(found - tokens.begin())};
        }
    }
    return {};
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

} // namespace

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
        if (const AliasMatch match = bestAlias(words); match.alias != nullptr) {
            runs.push_back({match.first, match.alias->words.size()});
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

StemClassification classifyStem(std::string_view fileName, std::string_view repetition) {
    const std::vector<std::string> tokens = coarseTokens(withoutAudioExtension(fileName));
    const std::vector<std::string> allWords = fineWords(tokens);
    std::vector<std::string> words = fineWords(withoutPhrase(tokens, repetition));
    const Alias *alias = bestAlias(words).alias;
    if (alias == nullptr && words.size() != allWords.size()) {
        // The shared phrase may itself be the instrument (kick_1, kick_2, ...).
        alias = bestAlias(allWords).alias;
        words = allWords;
    }
    if (words.empty()) {
        words = allWords;
    }
    StemClassification result{"others", "others", joined(words)};
    if (alias != nullptr) {
        result.instrument = std::string(alias->typeId);
        const TemplateClass *templateClass = templateClassOfType(alias->typeId);
        result.category = templateClass != nullptr ? std::string(templateClass->id) : "others";
    }
    return result;
}

} // namespace kavrin::localserver
