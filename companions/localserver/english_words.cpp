#include "english_words.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace kavrin::localserver {

// The text of the word list, generated at build time.
std::string_view englishWordListText();

namespace {

// Views into the compiled-in text, sorted for a binary search: no copy of the words.
const std::vector<std::string_view> &englishWords() {
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> list;
        std::string_view text = englishWordListText();
        list.reserve(text.size() / 8);
        while (!text.empty()) {
            const auto end = text.find('\n');
            const std::string_view word = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (!word.empty()) {
                list.push_back(word);
            }
        }
        if (!std::is_sorted(list.begin(), list.end())) {
            std::sort(list.begin(), list.end());
        }
        return list;
    }();
    return words;
}

bool listed(std::string_view word) {
    const std::vector<std::string_view> &words = englishWords();
    return std::binary_search(words.begin(), words.end(), word);
}

} // namespace

bool isEnglishWord(std::string_view word) {
    if (word.empty()) {
        return false;
    }
    if (listed(word)) {
        return true;
    }
    // Regular forms the list leaves out: an agent noun, a comparative, past or "-ing" form and their
    // plurals, read back to a listed word of three letters or more.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> endings{{
        {"ers", ""}, {"ers", "e"}, {"er", ""}, {"er", "e"}, {"rs", ""}, {"r", ""},
        {"ed", ""}, {"ed", "e"}, {"ings", ""}, {"s", ""},
    }};
    for (const auto &[ending, restored] : endings) {
        if (word.size() >= ending.size() + 3 && word.ends_with(ending)) {
            std::string base(word.substr(0, word.size() - ending.size()));
            base += restored;
            if (base.size() >= 3 && listed(base)) {
                return true;
            }
        }
    }
    return false;
}

std::size_t englishWordCount() { return englishWords().size(); }

} // namespace kavrin::localserver
