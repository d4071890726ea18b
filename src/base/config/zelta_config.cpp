/*
 * Parses KEY=value text into a table and hands out its values by key. Lines that don't fit are
 * skipped without an error, so a mistyped setting shows up only when require is asked for its key
 * and throws.
 */
#include "base/config/zelta_config.h"

#include "base/async/errors.h"

#include <QFile>
#include <QStringList>

namespace kavrin {

namespace {

// Takes off one matching pair: "'a'" gives "a". A lone quote is too short to be a pair and stays.
QString unquote(const QString &value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first) {
            return value.mid(1, value.size() - 2);
        }
    }
    return value;
}

} // namespace

ZeltaConfig ZeltaConfig::loadFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("Could not load the .env asset at %1: %2")
                          .arg(path, file.errorString()));
    }
    return fromText(QString::fromUtf8(file.readAll()));
}

ZeltaConfig ZeltaConfig::fromText(const QString &text) {
    ZeltaConfig config;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Also removes the "\r" of files with Windows line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QStringLiteral("export "))) {
            // 7 is the length of "export " with its space.
            line = line.mid(7).trimmed();
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1) and those with no key before it (0).
        if (eq <= 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        // Split at the first "=" only, so "K=a=b" gives "a=b".
        QString value = line.mid(eq + 1).trimmed();
        const bool quoted = value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''));
        if (!quoted) {
            // A comment needs a space before it: "a #b" gives "a", while "a#b" stays whole. In a
            // quoted value "#" is plain text.
            const qsizetype comment = value.indexOf(QStringLiteral(" #"));
            if (comment >= 0) {
                value = value.left(comment).trimmed();
            }
        }
        // A later line with the same key replaces the earlier one.
        config.entries_.insert(key, unquote(value));
    }
    return config;
}

QString ZeltaConfig::require(const QString &key) const {
    // A missing key gives an empty text, so it fails just as an empty value does.
    const QString value = entries_.value(key);
    if (!value.isEmpty()) {
        return value;
    }
    throw StateError(QStringLiteral("Missing required environment key \"%1\". Ensure the .env asset "
                                    "is present and loaded before ZeltaConfig is read.")
                         .arg(key));
}

QString ZeltaConfig::supabaseUrl() const { return require(QStringLiteral("SUPABASE_URL")); }
QString ZeltaConfig::supabaseAnonKey() const { return require(QStringLiteral("SUPABASE_ANON_KEY")); }
QString ZeltaConfig::postHogHost() const { return require(QStringLiteral("POSTHOG_HOST")); }
QString ZeltaConfig::postHogApiKey() const { return require(QStringLiteral("POSTHOG_API_KEY")); }

ZeltaConfig::ServiceKeys ZeltaConfig::serviceKeys() const {
    // Each call throws when its key is missing, so the order of these lines decides which one is
    // reported.
    ServiceKeys keys;
    keys.postHogApiKey = postHogApiKey();
    keys.postHogHost = postHogHost();
    keys.supabaseUrl = supabaseUrl();
    keys.supabaseAnonKey = supabaseAnonKey();
    return keys;
}

} // namespace kavrin
