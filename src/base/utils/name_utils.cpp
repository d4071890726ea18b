/*
 * Builds and cleans the names of bounced files and tracks, and compares dotted versions. Joining
 * strips each part before it is compared with the last one kept; clamping works in UTF-8 bytes,
 * relying on the truncation to avoid splitting a character. Track renaming sets a trailing channel
 * marker aside, changes the case of the rest and puts the marker back. The functions share no
 * changing state.
 */
#include "base/utils/name_utils.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace kavrin {

namespace {

struct ChannelSplit {
    QString name;
    std::optional<QChar> separator;
    std::optional<QChar> letter;
};

// Folder separators of either file system: a name part must never reach another folder.
QString withoutPathSeparators(QString part) {
    part.replace(QLatin1Char('/'), QLatin1Char('-'));
    part.replace(QLatin1Char(':'), QLatin1Char('-'));
    return part;
}

// Splits "Kick_l" into "Kick", '_' and 'l'. At least three characters are needed so that something
// remains for the name: "_L" alone stays whole, with both optionals empty.
ChannelSplit splitTrailingChannel(const QString &name) {
    if (name.size() >= 3) {
        const QChar letter = name.at(name.size() - 1);
        const QChar separator = name.at(name.size() - 2);
        const bool isChannel = letter == u'L' || letter == u'R' || letter == u'l' || letter == u'r';
        const bool isSeparator =
            separator == u' ' || separator == u'_' || separator == u'.' || separator == u'-';
        if (isChannel && isSeparator) {
            return {name.left(name.size() - 2), separator, letter};
        }
    }
    return {name, std::nullopt, std::nullopt};
}

// Splitting at every single space turns a run of blanks into empty pieces, which the join
// restores, so the spacing survives. Only spaces start a new word: "LEAD-VOX one" becomes
// "Lead-vox One".
QString titleCase(const QString &text) {
    QStringList pieces = text.split(QLatin1Char(' '));
    for (QString &piece : pieces) {
        if (!piece.isEmpty()) {
            piece = piece.left(1).toUpper() + piece.mid(1).toLower();
        }
    }
    return pieces.join(QLatin1Char(' '));
}

QString applyCase(const QString &text, const QString &style) {
    if (text.isEmpty()) {
        return text;
    }
    if (style == u"1") {
        return titleCase(text);
    }
    if (style == u"2") {
        return text.toUpper();
    }
    if (style == u"3") {
        // The first letter, not the first character: "01 kick in" becomes "01 Kick in".
        QString capitalized = text;
        const auto letter = std::find_if(capitalized.begin(), capitalized.end(), [](QChar c) { return c.isLetter(); });
        if (letter != capitalized.end()) {
            *letter = letter->toUpper();
        }
        return capitalized;
    }
    if (style == u"4") {
        return text.toLower();
    }
    // An unknown style leaves the text as it is.
    return text;
}

} // namespace

QString joinNameParts(const std::vector<std::optional<QString>> &parts) {
    static const QRegularExpression edgeUnderscores(QStringLiteral("^_+|_+$"));
    static const QRegularExpression underscoreRun(QStringLiteral("_+"));
    QStringList taken;
    for (const auto &part : parts) {
        if (!part) {
            continue;
        }
        QString cleaned = withoutPathSeparators(*part).trimmed();
        cleaned.remove(edgeUnderscores);
        // Removing the underscores can bare blanks that the first trim could not reach: "_ Kick _"
        // is " Kick " by now.
        cleaned = cleaned.trimmed();
        // The comparison is with the last part kept, so an empty part between two equal ones does
        // not save the second. Equal parts with a different one between them both stay.
        if (cleaned.isEmpty() || (!taken.isEmpty() && taken.last() == cleaned)) {
            continue;
        }
        taken << cleaned;
    }
    // Also collapses runs inside a part: "Lead__Vox" becomes "Lead_Vox".
    return taken.join(QLatin1Char('_')).replace(underscoreRun, QStringLiteral("_"));
}

QString truncateToUtf8Bytes(const QString &text, int limit) {
    const QByteArray bytes = text.toUtf8();
    if (limit >= bytes.size()) {
        return text;
    }
    int cut = std::max(limit, 0);
    // Bytes of the form 10xxxxxx continue a character, so the cut steps back to where that
    // character starts. For "aé" (61 C3 A9) and a limit of 2, the byte at 2 is A9, the cut moves
    // to 1 and "a" is left. The early return above keeps the index within the array.
    while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80) {
        --cut;
    }
    return QString::fromUtf8(bytes.constData(), cut);
}

QString clampBounceName(const QString &name, const QString &suffix) {
    constexpr int kMaxFileNameBytes = 255;
    const int reserved = static_cast<int>(QByteArrayLiteral(".aiff").size());
    if (reserved + name.toUtf8().size() <= kMaxFileNameBytes) {
        return name;
    }
    QString stem = name;
    // The suffix comes off before the cut and goes back on after it, so it is neither truncated
    // nor doubled.
    if (!suffix.isEmpty() && stem.endsWith(suffix)) {
        stem.chop(suffix.size());
    }
    // With a 7-byte suffix the stem may take 255 - 5 - 7 = 243 bytes.
    const int budget =
        std::max(0, kMaxFileNameBytes - reserved - static_cast<int>(suffix.toUtf8().size()));
    return truncateToUtf8Bytes(stem, budget) + suffix;
}

QString shortenString(const QString &text, int n) {
    return text.size() > n ? text.left(n) + QStringLiteral("...") : text;
}

QString shortenStringBackward(const QString &text, int n) {
    return text.size() > n ? QStringLiteral("...") + text.right(n) : text;
}

// Only the last extension goes: "take.1.wav" gives "take.1", and ".wav" gives an empty text.
QString stripFileExtension(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString formatTrackName(const QString &name, const QString &style) {
    if (name.isEmpty()) {
        return name;
    }
    // Split before the case change, so the style cannot touch the marker: "LEAD VOX_l" in style
    // "4" becomes "lead vox_L".
    const ChannelSplit split = splitTrailingChannel(name);
    const QString cased = applyCase(split.name, style);
    if (split.separator && split.letter) {
        return cased + *split.separator + split.letter->toUpper();
    }
    return cased;
}

bool isRemoteVersionNewer(const QString &current, const QString &remote) {
    const auto pieces = [](const QString &version) {
        std::vector<long long> numbers;
        for (const QString &piece : version.split(QLatin1Char('.'))) {
            bool ok = false;
            const long long value = piece.trimmed().toLongLong(&ok, 10);
            // A piece such as "0-beta" does not parse as a whole and counts as 0.
            numbers.push_back(ok ? value : 0);
        }
        return numbers;
    };
    const auto a = pieces(current);
    const auto b = pieces(remote);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // The shorter version is padded with zeros, so "1.2" equals "1.2.0". Pieces compare as
        // numbers, making "1.10" newer than "1.9".
        const long long x = i < a.size() ? a[i] : 0;
        const long long y = i < b.size() ? b[i] : 0;
        if (x != y) {
            return x < y;
        }
    }
    return false;
}

} // namespace kavrin
