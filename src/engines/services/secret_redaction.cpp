#include "engines/services/secret_redaction.h"

#include <QRegularExpression>

namespace kavrin {

namespace {

const QString secretWords =
    QStringLiteral("password|passwd|passphrase|secret|token|api[_-]?key|apikey|anon[_-]?key|"
                   "private[_-]?key|authorization|credential");

} // namespace

bool isSecretName(const QString &name) {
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
