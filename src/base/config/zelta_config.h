#pragma once

#include <QHash>
#include <QString>

namespace kavrin {

// The deployment's settings from the `.env` resource: backend and analytics access.
class ZeltaConfig {
public:
    ZeltaConfig() = default;

    // Reads KEY=value lines from the file; fails when the file can't be read.
    static ZeltaConfig loadFile(const QString &path);
    static ZeltaConfig fromText(const QString &text);

    QString supabaseUrl() const;
    QString supabaseAnonKey() const;
    QString postHogHost() const;
    QString postHogApiKey() const;

    // The four keys in the order start-up reads them, so that the first missing one in that order
    // is the one reported.
    struct ServiceKeys {
        QString postHogApiKey;
        QString postHogHost;
        QString supabaseUrl;
        QString supabaseAnonKey;
    };
    ServiceKeys serviceKeys() const;

    // The value of a key; a StateError naming the key when it is missing or empty.
    QString require(const QString &key) const;

private:
    QHash<QString, QString> entries_;
};

} // namespace kavrin
