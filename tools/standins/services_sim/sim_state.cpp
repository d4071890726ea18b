/*
 * Parses outside text under a depth limit, fills the state from a seed and finds users by linear
 * search. Nothing here locks the state's mutex, so callers must hold it while they use a returned
 * pointer.
 */
#include "sim_state.h"

#include "base/utils/bounded_json.h"

#include <iostream>

namespace services_sim {

json parseOutsideJson(const std::string &text, bool *tooDeep) {
    kavrin::ParsedJson outcome;
    json value = kavrin::parseBoundedJson<json>(&outcome, text);
    if (outcome.tooDeep) {
        std::cerr << "services-sim: refused JSON nested deeper than " << kavrin::maxJsonDepth << " levels\n";
    }
    if (tooDeep != nullptr) {
        *tooDeep = outcome.tooDeep;
    }
    return value;
}

// The pointer aims into the `users` vector, so a later push_back can leave it dangling.
User *State::userById(const std::string &id) {
    for (User &user : users) {
        if (user.id == id) {
            return &user;
        }
    }
    return nullptr;
}

User *State::userByEmail(const std::string &email) {
    for (User &user : users) {
        if (user.email == email) {
            return &user;
        }
    }
    return nullptr;
}

void loadSeed(State &state, const json &seed) {
    if (seed.contains("anon_key")) {
        state.anonKey = seed.at("anon_key").get<std::string>();
    }
    // A seed that is not an object, such as a discarded parse, throws here.
    const json users = seed.value("users", json::array());
    for (const json &entry : users) {
        User user;
        user.id = entry.at("id").get<std::string>();
        user.email = entry.at("email").get<std::string>();
        user.password = entry.at("password").get<std::string>();
        user.userMetadata = entry.value("user_metadata", json::object());
        state.users.push_back(std::move(user));
    }
    // items() only refers to its JSON, so this named copy must outlive the loop.
    const json tables = seed.value("tables", json::object());
    for (const auto &[name, rows] : tables.items()) {
        if (!rows.is_array()) {
            throw std::runtime_error("seed table " + name + " is not a list of rows");
        }
        // Replaces a table of the same name, whereas users are appended.
        state.tables[name] = rows;
    }
}

} // namespace services_sim
