#pragma once

#include "base/async/errors.h"
#include "models/enum_names.h"

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// QString is written into JSON as UTF-8 text.
namespace nlohmann {
template <>
struct adl_serializer<QString> {
    template <typename BasicJson>
    static void to_json(BasicJson &j, const QString &text) {
        j = text.toStdString();
    }
};
} // namespace nlohmann

namespace kavrin {

// Model JSON keeps keys in the order they were written.
using Json = nlohmann::ordered_json;

// Strict reading of model JSON, shared by every model. A key that is absent or null reads as the
// caller's default; a value of another type fails the whole read with a Failure naming the key,
// so a broken file is refused instead of half-loaded.
namespace json {

// Fails unless the value is an object; `what` names it in the error ("ExportDataModel").
void requireObject(const Json &value, std::string_view what);

bool isMissing(const Json &map, std::string_view key);
// The value under the key, or nullptr when it is missing.
const Json *find(const Json &map, std::string_view key);

// The kind of a value in error texts ("a list", "a flag"): the value itself may be huge.
const char *typeWord(const Json &value);

[[noreturn]] void failWrongType(std::string_view key, std::string_view expected, const Json &value);

QString readText(const Json &map, std::string_view key, const QString &fallback = {});
std::optional<QString> readOptionalText(const Json &map, std::string_view key);
bool readFlag(const Json &map, std::string_view key, bool fallback);
qint64 readInteger(const Json &map, std::string_view key, qint64 fallback);
// An integer that must fit an int.
int readInt(const Json &map, std::string_view key, int fallback);
// An ARGB colour written as an integer; bits above 32 are dropped, as the colour type does.
quint32 readColor(const Json &map, std::string_view key, quint32 fallback);
// nullptr when missing; fails unless an object / a list.
const Json *readObject(const Json &map, std::string_view key);
const Json *readList(const Json &map, std::string_view key);
std::vector<double> readNumberList(const Json &map, std::string_view key);

// An enum by exact member name; missing or unknown names give the fallback.
template <typename E>
E readEnum(const Json &map, std::string_view key, E fallback) {
    const Json *value = find(map, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_string()) {
        failWrongType(key, "a member name of " + std::string(EnumNames<E>::type), *value);
    }
    return enumFromName<E>(value->get_ref<const std::string &>()).value_or(fallback);
}

// Rethrows a failure met inside the value under `key` (item `index` of it when given) with that
// place named in front, so a nested error still says where it sits.
[[noreturn]] void rethrowInside(std::string_view key, std::optional<std::size_t> index, const Failure &failure);

// Reads every element of a list under `key` with `read`; an absent or null list gives nothing.
template <typename Read>
auto readEach(const Json &map, std::string_view key, Read read) {
    std::vector<decltype(read(std::declval<const Json &>()))> out;
    if (const Json *list = readList(map, key)) {
        out.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i) {
            try {
                out.push_back(read((*list)[i]));
            } catch (const Failure &failure) {
                rethrowInside(key, i, failure);
            }
        }
    }
    return out;
}

// Reads the object under `key` with `read`; missing gives none.
template <typename Read>
auto readNested(const Json &map, std::string_view key, Read read)
    -> std::optional<decltype(read(std::declval<const Json &>()))> {
    const Json *object = readObject(map, key);
    if (!object) {
        return std::nullopt;
    }
    try {
        return read(*object);
    } catch (const Failure &failure) {
        rethrowInside(key, std::nullopt, failure);
    }
}

// Writing helpers: optional values become null.
Json textOrNull(const std::optional<QString> &text);
template <typename T>
Json toJsonOrNull(const std::optional<T> &value) {
    return value ? value->toJson() : Json();
}
template <typename List>
Json toJsonList(const List &list) {
    Json out = Json::array();
    for (const auto &element : list) {
        if constexpr (requires { element->toJson(); }) {
            out.push_back(element->toJson());
        } else {
            out.push_back(element.toJson());
        }
    }
    return out;
}

// The text form of a JSON value as the logs show it: a text as itself, anything else as JSON.
QString textForm(const Json *value);

} // namespace json
} // namespace kavrin
