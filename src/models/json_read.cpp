/*
 * Reads typed values out of a parsed JSON object for the model classes. The readers look a key up
 * through find, which folds an absent key, a null and a non-object map into nullptr, so those
 * cases become the fallback or an empty result. A present value of the wrong type goes to
 * failWrongType instead. Failures thrown while reading nested values pass through rethrowInside,
 * which adds one place name per level on the way out.
 */
#include "models/json_read.h"

#include <limits>

namespace kavrin::json {

namespace {

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

const char *typeWord(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "a list";
    case Json::value_t::string: return "a text";
    case Json::value_t::boolean: return "a flag";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number with a fraction";
    default: return "an unsupported value";
    }
}

void requireObject(const Json &value, std::string_view what) {
    if (!value.is_object()) {
        throw Failure(QStringLiteral("Cannot read %1: expected an object, got %2").arg(keyText(what), QString::fromLatin1(typeWord(value))));
    }
}

bool isMissing(const Json &map, std::string_view key) {
    return find(map, key) == nullptr;
}

// The pointer refers into map, so it is usable only while map lives and is not changed.
const Json *find(const Json &map, std::string_view key) {
    if (!map.is_object()) {
        return nullptr;
    }
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

void failWrongType(std::string_view key, std::string_view expected, const Json &value) {
    throw Failure(QStringLiteral("Invalid value for \"%1\": expected %2, got %3")
                      .arg(keyText(key), keyText(expected), QString::fromLatin1(typeWord(value))));
}

// Nested levels build the path from the inside out, giving for example: In "tracks" item 2: In
// "output": Invalid value for "name". Items count from 0. A new Failure is thrown, carrying just
// the combined message.
void rethrowInside(std::string_view key, std::optional<std::size_t> index, const Failure &failure) {
    const QString where = index ? QStringLiteral("In \"%1\" item %2").arg(keyText(key)).arg(*index)
                                : QStringLiteral("In \"%1\"").arg(keyText(key));
    throw Failure(where + QStringLiteral(": ") + failure.message());
}

// Only a missing or null key gives the fallback; a present empty text is returned as it is.
QString readText(const Json &map, std::string_view key, const QString &fallback) {
    return readOptionalText(map, key).value_or(fallback);
}

std::optional<QString> readOptionalText(const Json &map, std::string_view key) {
    const Json *value = find(map, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        failWrongType(key, "a text", *value);
    }
    return QString::fromStdString(value->get_ref<const std::string &>());
}

bool readFlag(const Json &map, std::string_view key, bool fallback) {
    const Json *value = find(map, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        failWrongType(key, "a flag", *value);
    }
    return value->get<bool>();
}

qint64 readInteger(const Json &map, std::string_view key, qint64 fallback) {
    const Json *value = find(map, key);
    if (!value) {
        return fallback;
    }
    // The parser stores non-negative integers as unsigned, so this branch handles ordinary
    // positive values. It must come before the signed check, because is_number_integer is also
    // true for unsigned values. 9223372036854775808 is one above the qint64 maximum and is refused
    // here; converting it would turn it negative.
    if (value->is_number_unsigned()) {
        const auto number = value->get<quint64>();
        if (number > quint64(std::numeric_limits<qint64>::max())) {
            failWrongType(key, "an integer in range", *value);
        }
        return qint64(number);
    }
    // A float is refused even when it is whole: 5.0 fails, 5 passes.
    if (!value->is_number_integer()) {
        failWrongType(key, "an integer", *value);
    }
    return value->get<qint64>();
}

int readInt(const Json &map, std::string_view key, int fallback) {
    const qint64 value = readInteger(map, key, fallback);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        // The fallback is itself an int, so an out-of-range number can only have come from the
        // map, and find returns a value here.
        failWrongType(key, "an integer in range", *find(map, key));
    }
    return int(value);
}

quint32 readColor(const Json &map, std::string_view key, quint32 fallback) {
    if (isMissing(map, key)) {
        return fallback;
    }
    // Goes through the 64-bit reader because an opaque colour such as 0xFFFFFFFF exceeds an int. A
    // negative number keeps its low 32 bits: -16777216 becomes 0xFF000000.
    return quint32(quint64(readInteger(map, key, 0)) & 0xFFFFFFFFu);
}

const Json *readObject(const Json &map, std::string_view key) {
    const Json *value = find(map, key);
    if (value && !value->is_object()) {
        failWrongType(key, "an object", *value);
    }
    return value;
}

const Json *readList(const Json &map, std::string_view key) {
    const Json *value = find(map, key);
    if (value && !value->is_array()) {
        failWrongType(key, "a list", *value);
    }
    return value;
}

std::vector<double> readNumberList(const Json &map, std::string_view key) {
    return readEach(map, key, [key](const Json &element) {
        // Elements arrive here directly, not through find, so a null in the list is an error
        // rather than a default.
        if (!element.is_number()) {
            failWrongType(key, "a list of numbers", element);
        }
        return element.get<double>();
    });
}

Json textOrNull(const std::optional<QString> &text) {
    return text ? Json(*text) : Json();
}

QString textForm(const Json *value) {
    if (!value) {
        return QStringLiteral("null");
    }
    if (value->is_string()) {
        return QString::fromStdString(value->get_ref<const std::string &>());
    }
    return QString::fromStdString(value->dump());
}

} // namespace kavrin::json
