#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <string>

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

} // namespace kavrin::test
