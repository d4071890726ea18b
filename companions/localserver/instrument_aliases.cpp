/*
 * Turns the compiled-in vocabulary text into entries and ranks how broad a type is. The first call
 * to either accessor parses the whole text, line by line, and both then return spans over that one
 * result. Lines that can't be read are set aside rather than stopping the parse. typeBreadth works
 * from its own fixed lists and doesn't touch the vocabulary.
 */
#include "instrument_aliases.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace kavrin::localserver {

// The text of stem_vocabulary.txt, generated at build time.
std::string_view stemVocabularyText();

namespace {

constexpr std::array familyTypes{
    std::string_view("Drums"), std::string_view("Percussion"), std::string_view("Bass"),
    std::string_view("Guitar"), std::string_view("Keyboard"), std::string_view("Synth"),
    std::string_view("Strings"), std::string_view("Brass"), std::string_view("Woodwind"),
    std::string_view("Vocal"), std::string_view("SFX"), std::string_view("Horns"),
};
constexpr std::array wholeMixTypes{std::string_view("Mix"), std::string_view("Sample")};

std::string_view trimmed(std::string_view text) {
    // The carriage return is trimmed too, so text with Windows line ends reads the same. For "
    // kick\r", first is 1 and the last kept index 4, giving 4 characters.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool kindNamed(std::string_view name, WordKind &kind) {
    static constexpr std::array<std::pair<std::string_view, WordKind>, 9> kinds{{
        {"word", WordKind::word},
        {"short", WordKind::shortForm},
        {"qualifier", WordKind::qualifier},
        {"modifier", WordKind::modifier},
        {"role", WordKind::role},
        {"patch", WordKind::patch},
        {"gesture", WordKind::gesture},
        {"neutral", WordKind::neutral},
        {"tag", WordKind::numberTag},
    }};
    const auto found = std::find_if(kinds.begin(), kinds.end(), [&](const auto &k) { return k.first == name; });
    if (found == kinds.end()) {
        return false;
    }
    // Written only on a match; on false the caller's kind is left as it was.
    kind = found->second;
    return true;
}

struct Vocabulary {
    std::vector<VocabularyEntry> entries;
    std::vector<std::string_view> unreadLines;
};

// "kind | type | spelling, spelling, ..." per line; '#' starts a comment line.
Vocabulary parsedVocabulary(std::string_view text) {
    Vocabulary vocabulary;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (trimmed(line).empty() || trimmed(line).front() == '#') {
            continue;
        }
        const auto bar1 = line.find('|');
        // With no first bar this is npos as well, so the one test below catches a line lacking
        // either bar.
        const auto bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
        WordKind kind{};
        if (bar2 == std::string_view::npos || !kindNamed(trimmed(line.substr(0, bar1)), kind)) {
            vocabulary.unreadLines.push_back(line);
            continue;
        }
        std::string_view typeId = trimmed(line.substr(bar1 + 1, bar2 - bar1 - 1));
        // These kinds name no type, so whatever the middle field says is dropped.
        if (kind == WordKind::neutral || kind == WordKind::numberTag) {
            typeId = {};
        }
        std::string_view spellings = line.substr(bar2 + 1);
        // "word | Kick | kick, bd," gives two entries, "kick" and "bd", both of type "Kick";
        // nothing follows the last comma, so the loop ends there.
        while (!spellings.empty()) {
            const auto comma = spellings.find(',');
            const std::string_view spelling = trimmed(spellings.substr(0, comma));
            spellings.remove_prefix(comma == std::string_view::npos ? spellings.size() : comma + 1);
            if (!spelling.empty()) {
                // The entry holds views into the text, not copies, so the text must outlive the
                // vocabulary.
                vocabulary.entries.push_back({spelling, typeId, kind});
            }
        }
    }
    return vocabulary;
}

const Vocabulary &vocabulary() {
    // A function-local static is initialised once even when several threads call first, and isn't
    // changed afterwards.
    static const Vocabulary parsed = parsedVocabulary(stemVocabularyText());
    return parsed;
}

} // namespace

std::span<const VocabularyEntry> stemVocabulary() { return vocabulary().entries; }

std::span<const std::string_view> unreadVocabularyLines() { return vocabulary().unreadLines; }

int typeBreadth(std::string_view typeId) {
    if (std::find(wholeMixTypes.begin(), wholeMixTypes.end(), typeId) != wholeMixTypes.end()) {
        return 2;
    }
    if (std::find(familyTypes.begin(), familyTypes.end(), typeId) != familyTypes.end()) {
        return 1;
    }
    // An id in neither list, an empty one included, counts as a particular instrument; the
    // comparison is case-sensitive.
    return 0;
}

} // namespace kavrin::localserver
