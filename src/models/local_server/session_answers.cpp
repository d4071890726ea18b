/*
 * Checks and converts the session and track-selection answers, throwing a Failure at the first
 * value of the wrong shape. Both fromJson functions return a complete result or none, so a single
 * bad track refuses the whole list. The small helpers above them each check one value and build
 * the error text that names its key.
 */
#include "models/local_server/session_answers.h"

#include "base/async/errors.h"
#include "models/local_server/local_server_keys.h"

namespace kavrin {

using namespace Qt::StringLiterals;
namespace key = local_server_key;

namespace {

// An absent key yields a shared null, so callers test the type once and treat absent and null
// alike. The static keeps the returned reference valid after the call.
const nlohmann::json &valueOf(const nlohmann::json &answer, const char *name) {
    static const nlohmann::json missing;
    const auto found = answer.find(name);
    return found == answer.end() ? missing : *found;
}

int sessionWholeNumber(const nlohmann::json &answer, const char *name) {
    const nlohmann::json &value = valueOf(answer, name);
    // A float is refused even when whole: 48000 passes, 48000.0 does not.
    if (!value.is_number_integer()) {
        throw Failure(u"The session answer's "_s + QLatin1StringView(name) + u" is not a whole number"_s);
    }
    return value.get<int>();
}

QString sessionText(const nlohmann::json &answer, const char *name) {
    const nlohmann::json &value = valueOf(answer, name);
    if (!value.is_string()) {
        throw Failure(u"The session answer's "_s + QLatin1StringView(name) + u" is not a text"_s);
    }
    return QString::fromStdString(value.get_ref<const std::string &>());
}

// Being noreturn, it ends the checks below, so the code after them can dereference the iterator
// they tested.
[[noreturn]] void trackTypeError(const std::string &what) {
    throw Failure("type error in the selected tracks: " + what);
}

std::optional<QString> trackTextOrNull(const nlohmann::json &entry, const char *name) {
    const auto found = entry.find(name);
    if (found == entry.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        trackTypeError(std::string("\"") + name + "\" is neither text nor null");
    }
    return QString::fromStdString(found->get_ref<const std::string &>());
}

} // namespace

SessionNameAnswer SessionNameAnswer::fromJson(const nlohmann::json &answer) {
    if (!answer.is_object()) {
        throw Failure(u"The session answer is not a JSON object"_s);
    }
    SessionNameAnswer read;
    // Has to come before the other reads: with no session open, the path, rate and depth are not
    // looked at and may be missing. An empty text is not null and still counts as a session.
    if (valueOf(answer, key::message).is_null()) {
        return read;
    }
    // The braces evaluate in order, so with several bad values the error names the first of
    // message, path, sample rate and bit depth.
    read.session = Session{.name = sessionText(answer, key::message),
                           .path = sessionText(answer, key::sessionPath),
                           .sampleRate = sessionWholeNumber(answer, key::sampleRate),
                           .bitDepth = sessionWholeNumber(answer, key::bitDepth)};
    return read;
}

SelectedTracksAnswer SelectedTracksAnswer::fromJson(const nlohmann::json &answer) {
    const auto list = answer.is_object() ? answer.find(key::tracks) : answer.end();
    if (!answer.is_object() || list == answer.end() || !list->is_array()) {
        trackTypeError(std::string("the answer has no \"") + key::tracks + "\" list");
    }
    SelectedTracksAnswer read;
    for (const nlohmann::json &entry : *list) {
        if (!entry.is_object()) {
            trackTypeError("a track is not an object");
        }
        // Type and name are required, whereas color and id may be absent or null. An entry lacking
        // both required values is reported for its type.
        const auto type = entry.find(key::type);
        if (type == entry.end() || !type->is_number_integer()) {
            trackTypeError(std::string("\"") + key::type + "\" is not an int");
        }
        const auto name = entry.find(key::name);
        if (name == entry.end() || !name->is_string()) {
            trackTypeError(std::string("\"") + key::name + "\" is not text");
        }
        read.tracks.push_back({.name = QString::fromStdString(name->get_ref<const std::string &>()),
                               .type = type->get<int>(),
                               .color = trackTextOrNull(entry, key::color),
                               .id = trackTextOrNull(entry, key::id)});
    }
    return read;
}

} // namespace kavrin
