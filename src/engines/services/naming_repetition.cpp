#include "engines/services/naming_repetition.h"

#include "base/utils/log.h"

#include <QHash>
#include <QRegularExpression>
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
    QStringList words{lowered(entry.name)};
    if (entry.isAlternative) {
        for (std::string_view alternative : entry.alternatives) {
            words << lowered(alternative);
        }
    }
    return words;
}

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

QStringList nameTokens(const QString &fileName) {
    static const QRegularExpression separators(u"[\\s_\\-.]+"_s);
    QString name = fileName.section(u'/', -1).toLower();
    for (const QString &extension : {u".wav"_s, u".mp3"_s, u".aiff"_s, u".aif"_s}) {
        name.remove(extension);
    }
    return name.split(separators, Qt::SkipEmptyParts);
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

    QStringList phraseOrder;
    QHash<QString, int> fileCounts;
    for (const QStringList &tokens : tokenLists) {
        QSet<QString> seenInFile;
        for (qsizetype length = 1; length <= tokens.size(); ++length) {
            for (qsizetype start = 0; start + length <= tokens.size(); ++start) {
                const QString phrase = tokens.mid(start, length).join(u' ');
                if (seenInFile.contains(phrase)) {
                    continue;
                }
                seenInFile.insert(phrase);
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
        if (fileCounts.value(phrase) != fileNames.size()) {
            continue;
        }
        const QStringList words = phrase.split(u' ');
        const bool namesInstrument = std::any_of(words.begin(), words.end(), [&](const QString &word) {
            return instrumentWords.contains(word);
        });
        if (!namesInstrument && (phrase.contains(u' ') || phrase.size() >= 3)) {
            candidates << phrase;
        }
    }
    if (!candidates.isEmpty()) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        const auto withBlank = std::find_if(candidates.begin(), candidates.end(),
                                            [](const QString &phrase) { return phrase.contains(u' '); });
        return withBlank != candidates.end() ? *withBlank : candidates.first();
    }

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

QString swapInstrumentTypeToken(const QString &name, const QString &oldToken, const QString &newToken) {
    const QString lowerName = name.toLower();
    if (oldToken.isEmpty()) {
        return lowerName;
    }
    // Scanned by hand: a pattern built per call cost each classified file a compile.
    const QString token = oldToken.toLower();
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
        if (wordChar(at - 1) || wordChar(at + token.size())) {
            ++at;
            continue;
        }
        result += QStringView(lowerName).mid(copiedUpTo, at - copiedUpTo);
        result += replacement;
        at += token.size();
        copiedUpTo = at;
    }
    result += QStringView(lowerName).mid(copiedUpTo);
    return result;
}

} // namespace kavrin
