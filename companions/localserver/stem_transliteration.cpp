/*
 * Splits UTF-8 words into runs of one script and spells them in plain ASCII letters and digits.
 * The run splitter and the two script tests step through the text with one decoder and sort each
 * code point by fixed ranges, so they need no ICU data. Case folding and Latin spelling go through
 * ICU strings instead. The spelling also needs a transliterator that is built on first use and
 * cloned for each thread; if the build fails, every spelling comes back empty.
 */
#include "stem_transliteration.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace kavrin::localserver {

namespace {

enum class Script { latin, cyrillic, kana, han, hangul, other, separator };

// The code point at `at` and its length in bytes; a byte that starts no valid sequence stands for
// itself (as Latin, so a broken name is still read as before).
std::pair<char32_t, std::size_t> decodedAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return {lead, 1};
    }
    if ((lead & 0xE0U) == 0xC0) {
        length = 2;
        code = lead & 0x1FU;
    } else if ((lead & 0xF0U) == 0xE0) {
        length = 3;
        code = lead & 0x0FU;
    } else if ((lead & 0xF8U) == 0xF0) {
        length = 4;
        code = lead & 0x07U;
    } else {
        return {0xFFFD, 1};
    }
    if (at + length > text.size()) {
        return {0xFFFD, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0U) != 0x80) {
            return {0xFFFD, 1};
        }
        // Each continuation byte adds six bits: C3 A4 starts as 3, then 3 * 64 + 0x24 gives 0xE4,
        // "ä".
        code = (code << 6U) | (next & 0x3FU);
    }
    return {code, length};
}

bool within(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

Script scriptOf(char32_t c) {
    if (c < 0x0370 || c == 0xFFFD || within(c, 0x1E00, 0x1EFF)) {
        return Script::latin; // with accents, combining marks and IPA letters
    }
    if (within(c, 0x0400, 0x052F) || within(c, 0x2DE0, 0x2DFF) || within(c, 0xA640, 0xA69F)) {
        return Script::cyrillic;
    }
    // This test must come before the kana one, whose range also holds 0x30FB; there the dot would
    // join two words instead of parting them.
    if (c == 0x30FB || within(c, 0x2000, 0x206F) || within(c, 0x3000, 0x3004) || within(c, 0x3008, 0x303F) ||
        within(c, 0xFF01, 0xFF0F) || within(c, 0xFF1A, 0xFF20) || within(c, 0xFF3B, 0xFF40) ||
        within(c, 0xFF5B, 0xFF65)) {
        return Script::separator;
    }
    if (within(c, 0x30A0, 0x30FF) || within(c, 0x31F0, 0x31FF) || within(c, 0xFF66, 0xFF9F)) {
        return Script::kana;
    }
    // Hiragana (0x3040 to 0x309F) counts as han, so a word of kanji with hiragana endings stays
    // one run, while katakana forms its own.
    if (within(c, 0x3040, 0x309F) || within(c, 0x3005, 0x3007) || within(c, 0x3400, 0x4DBF) ||
        within(c, 0x4E00, 0x9FFF) || within(c, 0xF900, 0xFAFF) || within(c, 0x20000, 0x2FFFF)) {
        return Script::han;
    }
    if (within(c, 0x1100, 0x11FF) || within(c, 0x3130, 0x318F) || within(c, 0xA960, 0xA97F) ||
        within(c, 0xAC00, 0xD7FF) || within(c, 0xFFA0, 0xFFDC)) {
        return Script::hangul;
    }
    return Script::other;
}

bool allAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

icu::UnicodeString unicodeOf(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

// One transliterator per thread: a clone of the one built (slowly) once.
icu::Transliterator *transliterator() {
    static const std::unique_ptr<icu::Transliterator> built = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The steps run in order: NFKC first turns half-width kana into full-width, so the removal
        // of the long vowel mark 0x30FC catches both forms before Any-Latin sees it.
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            "NFKC; [\\u30FC] Remove; Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    thread_local const std::unique_ptr<icu::Transliterator> own(built ? built->clone() : nullptr);
    return own.get();
}

} // namespace

// A pure ASCII word comes back whole, even when empty or holding punctuation. Otherwise a run ends
// wherever the script changes, and separators are dropped: "ギターsolo" gives "ギター" and "solo".
std::vector<std::string> scriptRuns(std::string_view word) {
    if (allAscii(word)) {
        return {std::string(word)};
    }
    std::vector<std::string> runs;
    std::string current;
    Script currentScript = Script::separator;
    for (std::size_t at = 0; at < word.size();) {
        const auto [code, length] = decodedAt(word, at);
        Script script = scriptOf(code);
        // Marks in this range sort as Latin by themselves, so without this a decomposed "й"
        // (0x0438, 0x0306) would break its Cyrillic word in two.
        if (within(code, 0x0300, 0x036F) && currentScript != Script::separator) {
            script = currentScript; // a combining mark stays with its letter
        }
        if (script != currentScript && !current.empty()) {
            runs.push_back(std::move(current));
            current.clear();
        }
        if (script != Script::separator) {
            current.append(word.substr(at, length));
        }
        currentScript = script;
        at += length;
    }
    if (!current.empty()) {
        runs.push_back(std::move(current));
    }
    return runs;
}

// Accented letters, combining marks and undecodable bytes count as Latin here, so they don't make
// this true.
bool holdsOtherScript(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = decodedAt(text, at);
        if (const Script script = scriptOf(code); script != Script::latin && script != Script::separator) {
            return true;
        }
        at += length;
    }
    return false;
}

// One character outside the han group, even a digit or separator, makes this false; hiragana
// passes.
bool writtenInHan(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = decodedAt(text, at);
        if (scriptOf(code) != Script::han) {
            return false;
        }
        at += length;
    }
    // Empty text never enters the loop and must not count as han.
    return !text.empty();
}

std::string foldedCase(std::string_view text) {
    std::string folded;
    unicodeOf(text).foldCase().toUTF8String(folded);
    return folded;
}

// An empty result means either that the transliterator failed to load or that no ASCII letter or
// digit was left.
std::string latinSpelling(std::string_view word) {
    icu::Transliterator *latin = transliterator();
    if (latin == nullptr) {
        return {};
    }
    icu::UnicodeString text = unicodeOf(word);
    latin->transliterate(text);
    std::string spelled;
    text.toUTF8String(spelled);
    std::string letters;
    // Spaces, apostrophes and other signs left by the transliteration are dropped, so the result
    // is one unbroken lower-case key: "Гитара" gives "gitara".
    for (const char c : spelled) {
        if (c >= 'A' && c <= 'Z') {
            letters += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            letters += c;
        }
    }
    return letters;
}

} // namespace kavrin::localserver
