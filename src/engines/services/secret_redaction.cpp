#include "engines/services/secret_redaction.h"

#include <QRegularExpression>

namespace kavrin {

namespace {

const QString secretWords =
    QStringLiteral("password|passwd|passphrase|secret|token|api[_-]?key|apikey|anon[_-]?key|"
                   "private[_-]?key|authorization|credential");

// Every secret word holds one of these pieces, in any case: a text without any of them names no
// secret, and the expressions need not look at it. Most texts are so, and an event may carry
// thousands of them.
bool mayNameSecret(QStringView text) {
    static constexpr QLatin1StringView kPieces[] = {QLatin1StringView("pass"), QLatin1StringView("secret"),
                                                    QLatin1StringView("token"), QLatin1StringView("key"),
                                                    QLatin1StringView("authorization"),
                                                    QLatin1StringView("credential")};
    for (const QLatin1StringView piece : kPieces) {
        if (text.contains(piece, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// Whether the text may hold a secret in any form the redaction takes out.
bool mayHoldSecret(QStringView text) {
    return mayNameSecret(text) || text.contains(QLatin1StringView("eyJ")) ||
           text.contains(QLatin1StringView("bearer"), Qt::CaseInsensitive) ||
           text.contains(QLatin1StringView("basic"), Qt::CaseInsensitive);
}

} // namespace

bool isSecretName(const QString &name) {
    if (!mayNameSecret(name)) {
        return false;
    }
    static const QRegularExpression pattern(QStringLiteral("(%1)").arg(secretWords),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

QString redactSecrets(const QString &text) {
    static const QRegularExpression jwt(
        QStringLiteral(R"(eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)"));
    static const QRegularExpression credentials(
        QStringLiteral(R"(\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=-]{6,})"),
        QRegularExpression::CaseInsensitiveOption);
    // A secret-named field followed by ":" or "=" and its value, quoted or bare.
    static const QRegularExpression field(
        QStringLiteral(R"(([A-Za-z0-9_-]*(?:%1)[A-Za-z0-9_-]*["']?\s*[:=]\s*)((?:(?:Bearer|Basic)\s+)?(?:\[redacted\]|"[^"]*"|'[^']*'|[^\s,;&"'}\]]+)))")
            .arg(secretWords),
        QRegularExpression::CaseInsensitiveOption);

    if (!mayHoldSecret(text)) {
        return text;
    }
    QString result = text;
    result.replace(jwt, QString::fromLatin1(redactedText));
    result.replace(credentials, QStringLiteral("\\1 ") + QString::fromLatin1(redactedText));
    result.replace(field, QStringLiteral("\\1") + QString::fromLatin1(redactedText));
    return result;
}

nlohmann::ordered_json redactSecrets(const nlohmann::ordered_json &properties) {
    if (properties.is_string()) {
        return redactSecrets(QString::fromStdString(properties.get<std::string>())).toStdString();
    }
    if (properties.is_array()) {
        nlohmann::ordered_json result = nlohmann::ordered_json::array();
        for (const auto &item : properties) {
            result.push_back(redactSecrets(item));
        }
        return result;
    }
    if (properties.is_object()) {
        nlohmann::ordered_json result = nlohmann::ordered_json::object();
        for (const auto &[key, value] : properties.items()) {
            result[key] = isSecretName(QString::fromStdString(key)) && !value.is_null()
                              ? nlohmann::ordered_json(redactedText)
                              : redactSecrets(value);
        }
        return result;
    }
    return properties;
}

} // namespace kavrin
