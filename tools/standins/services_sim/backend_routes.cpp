// The backend's public REST protocol as the app speaks it: password and refresh-token grants,
// the current user, metadata updates and sign-out under /auth/v1; select and insert on tables
// under /rest/v1 with the filter, order, limit and single-object conventions of the real service.

#include "routes.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace services_sim {

namespace {

// Answers sign-in and table requests from the shared state. Every route runs behind a guard that
// holds the state's lock and checks the public key; the auth routes for a signed-in user then
// resolve a bearer token to that user, while the table routes take the public key or a known
// token. Sign-in fills the access and refresh token maps, and refreshing or signing out marks
// tokens as used or expired, which later requests look up. Table reads filter, sort, page and pick
// columns, in that order, before the rows are sent.
std::string randomText(std::size_t length) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    // Both ends of the range are inclusive and the array ends in a null character: 62 letters and
    // digits give a sizeof of 63, so the highest index is 61, the final '9'.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(alphabet) - 2);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += alphabet[pick(engine)];
    }
    return text;
}

// Base64 in the URL alphabet and without padding, as JWT segments need it. Three bytes become four
// characters, a tail of two gives three and a tail of one gives two: "Man" becomes "TWFu", "Ma"
// becomes "TWE".
std::string base64Url(const std::string &bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte from 0x80 up would otherwise sign-extend
        // and overwrite the bits of its neighbours.
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                           (unsigned char)bytes[i + 2];
        out += {table[v >> 18 & 63], table[v >> 12 & 63], table[v >> 6 & 63], table[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += {table[v >> 18 & 63], table[v >> 12 & 63]};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {table[v >> 18 & 63], table[v >> 12 & 63], table[v >> 6 & 63]};
    }
    return out;
}

long long nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Auth errors repeat the HTTP status as a number in "code" and carry the text code in
// "error_code"; table errors put the text code in "code" itself.
void authError(httplib::Response &res, int status, const std::string &code, const std::string &msg) {
    sendJson(res, status, {{"code", status}, {"error_code", code}, {"msg", msg}});
}

void restError(httplib::Response &res, int status, const std::string &code, const std::string &message,
               const json &details = nullptr) {
    sendJson(res, status,
             {{"code", code}, {"details", details}, {"hint", nullptr}, {"message", message}});
}

// Callers must check the type of the result. A discarded value is neither object nor array, so one
// test turns away both broken JSON and JSON of the wrong shape.
json parseBody(const httplib::Request &req) {
    return parseOutsideJson(req.body);
}

// The service refuses any call without its public key.
bool checkApiKey(State &state, const httplib::Request &req, httplib::Response &res) {
    if (!req.has_header("apikey")) {
        sendJson(res, 401, {{"message", "No API key found in request"},
                            {"hint", "No `apikey` request header or url param was found."}});
        return false;
    }
    if (req.get_header_value("apikey") != state.anonKey) {
        sendJson(res, 401, {{"message", "Invalid API key"},
                            {"hint", "Double check your `anon` or `service_role` API key."}});
        return false;
    }
    return true;
}

// Searching backwards from position 0 can only match at the very start, which makes this a prefix
// test. A missing header or another scheme gives an empty string, which callers treat as no token.
std::string bearer(const httplib::Request &req) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : std::string();
}

// The user as clients see it, with the password left out. The one-element braces after "providers"
// build an array, so that field is ["email"] while "provider" is a plain string.
json userJson(const User &user) {
    return {{"id", user.id},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", user.email},
            {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
            {"user_metadata", user.userMetadata}};
}

// Makes a token pair and registers both under the user's id. The access token has the three
// segments of a JWT and its claims can be decoded, but the last segment is random text: a token is
// recognised by its entry in the map, not by a signature. With a lifetime of 3600 issued at time
// T, "expires_in" is 3600 while "expires_at" and the "exp" claim are both T + 3600.
json issueSession(State &state, const User &user) {
    const long long expiresAt = nowSeconds() + state.accessTokenSeconds;
    const json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    const json claims = {{"sub", user.id}, {"email", user.email}, {"exp", expiresAt},
                         {"role", "authenticated"}};
    const std::string access =
        base64Url(header.dump()) + "." + base64Url(claims.dump()) + "." + randomText(43);
    const std::string refresh = randomText(22);
    state.accessTokens[access] = user.id;
    state.refreshTokens[refresh] = user.id;
    return {{"access_token", access},     {"token_type", "bearer"},
            {"expires_in", state.accessTokenSeconds}, {"expires_at", expiresAt},
            {"refresh_token", refresh},   {"user", userJson(user)}};
}

// The user behind the request's access token, or an answer already written.
User *authorisedUser(State &state, const httplib::Request &req, httplib::Response &res) {
    const std::string token = bearer(req);
    if (token.empty()) {
        authError(res, 401, "no_authorization", "This endpoint requires a Bearer token");
        return nullptr;
    }
    const auto found = state.accessTokens.find(token);
    if (found == state.accessTokens.end()) {
        authError(res, 403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is malformed");
        return nullptr;
    }
    // Expiry here means membership in this set; the "exp" claim is not read back. An expired token
    // also stays in the access map, otherwise the lookup above would report it as malformed.
    if (state.expiredAccessTokens.count(token) != 0) {
        authError(res, 403, "bad_jwt",
                  "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
        return nullptr;
    }
    User *user = state.userById(found->second);
    if (user == nullptr) {
        authError(res, 404, "user_not_found", "User from sub claim in JWT does not exist");
    }
    // Null here has its 404 already written, so callers return without answering again.
    return user;
}

// Trades credentials for a new session. The grant type is read from the request parameters, the
// credentials from the JSON body.
void tokenGrant(State &state, const httplib::Request &req, httplib::Response &res) {
    const json body = parseBody(req);
    if (!body.is_object()) {
        authError(res, 400, "bad_json", "Could not parse request body as JSON");
        return;
    }
    const std::string grant = req.get_param_value("grant_type");
    if (grant == "password") {
        User *user = state.userByEmail(body.value("email", std::string()));
        // An unknown email and a wrong password get the same answer, so the client cannot tell
        // which one failed.
        if (user == nullptr || user->password != body.value("password", std::string())) {
            authError(res, 400, "invalid_credentials", "Invalid login credentials");
            return;
        }
        sendJson(res, 200, issueSession(state, *user));
        return;
    }
    if (grant == "refresh_token") {
        const std::string token = body.value("refresh_token", std::string());
        // Checked before the live tokens, because a spent token has left that map and would
        // otherwise be answered as not found.
        if (state.usedRefreshTokens.count(token) != 0) {
            authError(res, 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
            return;
        }
        const auto found = state.refreshTokens.find(token);
        // An unknown token and one whose user no longer exists both end as null. Past the check
        // below, the iterator is therefore valid to erase.
        User *user = found == state.refreshTokens.end() ? nullptr : state.userById(found->second);
        if (user == nullptr) {
            authError(res, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
            return;
        }
        // Refresh tokens rotate: the old one is spent.
        state.refreshTokens.erase(found);
        // Remembering the old token gives a second use its own error: after R1 is traded for R2,
        // sending R1 again is refused as already used while R2 still works once.
        state.usedRefreshTokens.insert(token);
        sendJson(res, 200, issueSession(state, *user));
        return;
    }
    authError(res, 400, "unsupported_grant_type", "unsupported_grant_type");
}

// ---- tables ----

std::string cellText(const json &value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

// Returns -1, 0 or 1. Two numbers compare by value, so 9 comes before 10; any other pair compares
// as text, where "10" comes before "9".
int compareCells(const json &a, const json &b) {
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const std::string x = cellText(a);
    const std::string y = cellText(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// "op.value" against one cell; nothing when the operator is unknown.
std::optional<bool> filterMatches(const json &cell, const std::string &filter) {
    // Only the first dot separates, so the value may hold dots itself: "eq.1.5" is the operator
    // "eq" with the value "1.5".
    const auto dot = filter.find('.');
    if (dot == std::string::npos) {
        return std::nullopt;
    }
    const std::string op = filter.substr(0, dot);
    const std::string value = filter.substr(dot + 1);
    if (op == "is") {
        if (value == "null") return cell.is_null();
        if (value == "true") return cell.is_boolean() && cell.get<bool>();
        if (value == "false") return cell.is_boolean() && !cell.get<bool>();
        return std::nullopt;
    }
    // As in SQL, comparing with null is never true, so even "neq" drops a row whose cell is null.
    // Only "is", handled above, can select such rows.
    if (cell.is_null()) {
        return false;
    }
    // The cell's type decides how the value is read: against the number 10, "gt.9" compares
    // numbers and matches, while a string cell compares as text. If the value for a number cell is
    // not JSON, both sides fall back to text. A boolean cell matches "eq.true" through its text
    // form.
    const json operand = cell.is_number() ? parseOutsideJson(value) : json(value);
    const int order = operand.is_discarded() ? compareCells(json(cellText(cell)), json(value))
                                             : compareCells(cell, operand);
    if (op == "eq") return order == 0;
    if (op == "neq") return order != 0;
    if (op == "gt") return order > 0;
    if (op == "gte") return order >= 0;
    if (op == "lt") return order < 0;
    if (op == "lte") return order <= 0;
    return std::nullopt;
}

// One column of the sort order. The place of nulls is absolute: the direction does not flip it
// again when rows are compared.
struct OrderTerm {
    std::string column;
    bool ascending = true;
    bool nullsFirst = false;
};

// Reads a comma-separated list of columns with dotted modifiers; earlier terms outrank later ones.
// "created.desc,name" gives "created" descending with nulls first, then "name" ascending with
// nulls last. Empty parts and unknown modifiers are skipped.
std::vector<OrderTerm> parseOrder(const std::string &text) {
    std::vector<OrderTerm> terms;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty()) {
            OrderTerm term;
            std::vector<std::string> pieces;
            std::size_t from = 0;
            while (true) {
                const auto dot = part.find('.', from);
                pieces.push_back(part.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
                if (dot == std::string::npos) break;
                from = dot + 1;
            }
            term.column = pieces[0];
            // The database's default: nulls sort as the largest value.
            bool explicitNulls = false;
            for (std::size_t i = 1; i < pieces.size(); ++i) {
                if (pieces[i] == "desc") term.ascending = false;
                if (pieces[i] == "nullsfirst") { term.nullsFirst = true; explicitNulls = true; }
                if (pieces[i] == "nullslast") { term.nullsFirst = false; explicitNulls = true; }
            }
            // Settled only after all the modifiers are read, so "x.desc.nullslast" and
            // "x.nullslast.desc" mean the same.
            if (!explicitNulls) term.nullsFirst = !term.ascending;
            terms.push_back(term);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return terms;
}

// The strict "comes before" test that sorting needs: rows equal in every term give false both ways
// round. A column missing from a row counts as null.
bool rowBefore(const json &a, const json &b, const std::vector<OrderTerm> &terms) {
    for (const OrderTerm &term : terms) {
        const json x = a.value(term.column, json());
        const json y = b.value(term.column, json());
        if (x.is_null() || y.is_null()) {
            if (x.is_null() && y.is_null()) continue;
            // Exactly one side is null here. With nulls first, a null on the left comes before and
            // a null on the right does not; with nulls last it is the reverse.
            return x.is_null() ? term.nullsFirst : !term.nullsFirst;
        }
        const int order = compareCells(x, y);
        if (order != 0) {
            return term.ascending ? order < 0 : order > 0;
        }
    }
    return false;
}

// The pointer leads into the state's own table, so an insert through it is lasting, and it may be
// used only while the route holds the lock. Null means the 404 is already written.
json *tableOrAnswer(State &state, const std::string &name, httplib::Response &res) {
    const auto found = state.tables.find(name);
    if (found == state.tables.end()) {
        restError(res, 404, "PGRST205",
                  "Could not find the table 'public." + name + "' in the schema cache");
        return nullptr;
    }
    return &found->second;
}

// Tables accept the public key or a live access token.
bool checkTableCaller(State &state, const httplib::Request &req, httplib::Response &res) {
    const std::string token = bearer(req);
    // The guard has already matched the "apikey" header, so a caller without a bearer token, or
    // one repeating the public key there, needs no further check.
    if (token.empty() || token == state.anonKey) {
        return true;
    }
    if (state.accessTokens.count(token) == 0) {
        restError(res, 401, "PGRST301", "JWSError JWSInvalidSignature");
        return false;
    }
    if (state.expiredAccessTokens.count(token) != 0) {
        restError(res, 401, "PGRST301", "JWT expired");
        return false;
    }
    return true;
}

void selectRows(State &state, const httplib::Request &req, httplib::Response &res) {
    json *table = tableOrAnswer(state, req.matches[1], res);
    if (table == nullptr) return;
    std::vector<json> rows;
    for (const json &row : *table) {
        bool keep = true;
        // Each parameter outside the four reserved names filters the column it names, and a row
        // must pass them all. A column may appear twice: "age=gte.5&age=lt.9" keeps ages from 5 up
        // to but not including 9.
        for (const auto &[key, value] : req.params) {
            if (key == "select" || key == "order" || key == "limit" || key == "offset") continue;
            const auto match = filterMatches(row.value(key, json()), value);
            if (!match) {
                restError(res, 400, "PGRST100", "failed to parse filter (" + value + ")");
                return;
            }
            // The loop goes on after a miss, so a malformed filter later in the list still refuses
            // the request.
            keep = keep && *match;
        }
        if (keep) rows.push_back(row);
    }
    if (req.has_param("order")) {
        const auto terms = parseOrder(req.get_param_value("order"));
        // Stable, so rows that tie on every term keep their order in the table.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const json &a, const json &b) { return rowBefore(a, b, terms); });
    }
    const std::size_t offset = req.has_param("offset") ? std::stoul(req.get_param_value("offset")) : 0;
    // Paging counts the filtered and sorted rows. An offset past the end is cut to the row count
    // and leaves an empty list: of five rows, offset 3 with limit 10 leaves two.
    rows.erase(rows.begin(), rows.begin() + std::min(offset, rows.size()));
    if (req.has_param("limit")) {
        // The minimum lets resize only shrink; a limit above the row count would otherwise pad the
        // list with null rows.
        rows.resize(std::min(rows.size(), static_cast<std::size_t>(std::stoul(req.get_param_value("limit")))));
    }
    const std::string columns = req.has_param("select") ? req.get_param_value("select") : "*";
    json result = json::array();
    for (const json &row : rows) {
        if (columns == "*") {
            result.push_back(row);
            continue;
        }
        // A requested column that the row lacks is left out rather than sent as null: "id,name" on
        // a row without "name" gives an object with "id" alone.
        json picked = json::object();
        std::size_t start = 0;
        while (true) {
            const auto comma = columns.find(',', start);
            const std::string column = columns.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (row.contains(column)) picked[column] = row.at(column);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        result.push_back(picked);
    }
    // The Accept header asks for a bare object instead of an array, which needs exactly one row.
    // The count is taken after paging, so a limit of 1 makes a query with several matches
    // acceptable.
    if (req.get_header_value("Accept").find("application/vnd.pgrst.object+json") != std::string::npos) {
        if (result.size() != 1) {
            restError(res, 406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                      "The result contains " + std::to_string(result.size()) + " rows");
            return;
        }
        sendJson(res, 200, result.front());
        return;
    }
    sendJson(res, 200, result);
}

void insertRows(State &state, const httplib::Request &req, httplib::Response &res) {
    json *table = tableOrAnswer(state, req.matches[1], res);
    if (table == nullptr) return;
    const json body = parseBody(req);
    if (!body.is_object() && !body.is_array()) {
        restError(res, 400, "PGRST102", "Empty or invalid json");
        return;
    }
    // A single object is wrapped into a one-row array, so both body shapes share the code below.
    const json rows = body.is_array() ? body : json::array({body});
    // All rows are checked before the first one is stored, so a refused request leaves the table
    // unchanged.
    for (const json &row : rows) {
        if (!row.is_object()) {
            restError(res, 400, "PGRST102", "All object keys must match");
            return;
        }
    }
    for (const json &row : rows) table->push_back(row);
    // The rows go back only on request, and as an array even when a single object was sent.
    // Otherwise the answer is a bare 201.
    if (req.get_header_value("Prefer").find("return=representation") != std::string::npos) {
        sendJson(res, 201, rows);
    } else {
        res.status = 201;
    }
}

} // namespace

void sendJson(httplib::Response &res, int status, const json &body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// The routes keep a reference to the state, so it must outlive the server's use of them.
void addBackendRoutes(httplib::Server &server, State &state) {
    // Every backend route checks the public key first, under the state's lock.
    const auto guarded = [&state](auto handler) {
        // The handler is copied into the wrapper because requests arrive long after this call has
        // returned. The lock is held through the whole handler, so the helpers take none
        // themselves and may pass pointers into the state between them.
        return [&state, handler](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(state.mutex);
            if (checkApiKey(state, req, res)) handler(req, res);
        };
    };

    server.Post("/auth/v1/token", guarded([&state](const httplib::Request &req, httplib::Response &res) {
        tokenGrant(state, req, res);
    }));
    server.Get("/auth/v1/user", guarded([&state](const httplib::Request &req, httplib::Response &res) {
        if (User *user = authorisedUser(state, req, res)) sendJson(res, 200, userJson(*user));
    }));
    server.Put("/auth/v1/user", guarded([&state](const httplib::Request &req, httplib::Response &res) {
        User *user = authorisedUser(state, req, res);
        if (user == nullptr) return;
        const json body = parseBody(req);
        if (!body.is_object()) {
            authError(res, 400, "bad_json", "Could not parse request body as JSON");
            return;
        }
        if (body.contains("data") && body.at("data").is_object()) {
            // Merges by top-level key: {"a":1,"b":2} updated with {"b":3} becomes {"a":1,"b":3},
            // and a nested object is replaced whole. Without a "data" object the user is returned
            // unchanged.
            user->userMetadata.update(body.at("data"));
        }
        sendJson(res, 200, userJson(*user));
    }));
    server.Post("/auth/v1/logout", guarded([&state](const httplib::Request &req, httplib::Response &res) {
        User *user = authorisedUser(state, req, res);
        if (user == nullptr) return;
        // Global sign-out: every refresh token of the user is spent.
        for (auto it = state.refreshTokens.begin(); it != state.refreshTokens.end();) {
            if (it->second == user->id) {
                // The key must be copied before the erase, which destroys the entry; erase then
                // returns the next position, so the loop advances itself only in the other branch.
                state.usedRefreshTokens.insert(it->first);
                it = state.refreshTokens.erase(it);
            } else {
                ++it;
            }
        }
        // Of the access tokens, only the one that came with this request is marked expired here.
        state.expiredAccessTokens.insert(bearer(req));
        res.status = 204;
    }));

    // The group captures the table name, one path segment of letters, digits and underscores,
    // which the row functions read as the first match.
    server.Get(R"(/rest/v1/([A-Za-z0-9_]+))", guarded([&state](const httplib::Request &req, httplib::Response &res) {
        if (checkTableCaller(state, req, res)) selectRows(state, req, res);
    }));
    server.Post(R"(/rest/v1/([A-Za-z0-9_]+))", guarded([&state](const httplib::Request &req, httplib::Response &res) {
        if (checkTableCaller(state, req, res)) insertRows(state, req, res);
    }));
}

} // namespace services_sim
