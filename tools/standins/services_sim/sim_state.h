#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace services_sim {

using json = nlohmann::ordered_json;

struct User {
    std::string id;
    std::string email;
    std::string password;
    json userMetadata = json::object();
};

// Everything the simulated services hold. Handlers run on httplib's worker threads, so every
// access goes through `mutex`.
struct State {
    std::mutex mutex;

    std::string anonKey;
    int accessTokenSeconds = 3600;

    std::vector<User> users;
    std::map<std::string, std::string> accessTokens;  // token -> user id
    std::set<std::string> expiredAccessTokens;
    std::map<std::string, std::string> refreshTokens; // live token -> user id
    std::set<std::string> usedRefreshTokens;          // rotated away; reuse is refused

    std::map<std::string, json> tables;               // name -> array of rows
    json events = json::array();                      // analytics captures as received
    json requests = json::array();                    // the request log

    User *userById(const std::string &id);
    User *userByEmail(const std::string &email);
};

// Every JSON from outside (request bodies, the seed file) is parsed here: nested deeper than
// kavrin::maxJsonDepth, or not JSON, it comes back discarded, and `tooDeep` says which.
json parseOutsideJson(const std::string &text, bool *tooDeep = nullptr);

// Reads {"anon_key", "users": [...], "tables": {name: [rows]}} into the state.
void loadSeed(State &state, const json &seed);

} // namespace services_sim
