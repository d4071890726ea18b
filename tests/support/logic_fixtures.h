#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavrin::test {

// The rules of tests/fixtures/logic/<variant>.json, for FakeTools::setRules.
inline nlohmann::json logicRules(const std::string &variant) {
    const std::string path = std::string(KAVRIN_FIXTURES_DIR "/logic/") + variant + ".json";
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("no rules file " + path);
    }
    return nlohmann::json::parse(in);
}

// `extra` rules in front of a variant's rules: a test's own answers win.
inline nlohmann::json logicRulesWith(const std::string &variant, const nlohmann::json &extra) {
    nlohmann::json rules = logicRules(variant);
    nlohmann::json all = extra;
    for (const auto &rule : rules["rules"]) {
        all.push_back(rule);
    }
    return {{"rules", all}};
}

// The strip requests among the local server's recorded DAW requests, one text each: "solo on
// Kick, Snare", "mute off Bass", "solo off <all>"; names joined by `separator`.
inline QStringList stripRequests(const std::vector<nlohmann::json> &recordedDaw,
                                 const QString &separator = QStringLiteral(", ")) {
    QStringList requests;
    for (const nlohmann::json &entry : recordedDaw) {
        if (entry["endpoint"] != "/set_strip_buttons") {
            continue;
        }
        const nlohmann::json &body = entry["body"];
        QStringList names;
        for (const auto &name : body["names"]) {
            names << QString::fromStdString(name.get<std::string>());
        }
        requests << QString::fromStdString(body["button"].get<std::string>()) +
                        (body["engaged"].get<bool>() ? QStringLiteral(" on ") : QStringLiteral(" off ")) +
                        (body["all"].get<bool>() ? QStringLiteral("<all>") : names.join(separator));
    }
    return requests;
}

} // namespace kavrin::test
