#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace kavrin {

// What stands where a secret was taken out.
inline constexpr const char *redactedText = "[redacted]";

// Whether a property or field name names a secret (password, token, secret, API key…).
bool isSecretName(const QString &name);

// The text with everything that looks like a secret replaced: signed tokens (JWTs), bearer and
// basic credentials, and the values of secret-named fields ("refresh_token": "…", password=…).
QString redactSecrets(const QString &text);

// The properties with the values of secret-named keys replaced and every text redacted, at any
// depth.
nlohmann::ordered_json redactSecrets(const nlohmann::ordered_json &properties);

} // namespace kavrin
