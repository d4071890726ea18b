/*
 * Turns a classification answer into optional fields without throwing, then leaves it to the
 * caller to demand what it needs. fromJson fills in whatever has the right type, and
 * requireClassification and requiredName throw for what is absent.
 */
#include "models/local_server/instrument_answer.h"

#include "base/async/errors.h"
#include "models/local_server/local_server_keys.h"

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Only the front element is looked at: ["Kick", "Snare"] gives "Kick", while an empty list or [5,
// "Kick"] gives none.
std::optional<QString> firstText(const nlohmann::json &answer, const char *key) {
    const auto found = answer.find(key);
    if (found == answer.end() || !found->is_array() || found->empty() || !found->front().is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->front().get_ref<const std::string &>());
}

} // namespace

InstrumentAnswer InstrumentAnswer::fromJson(const nlohmann::json &answer) {
    namespace key = local_server_key;
    InstrumentAnswer read;
    if (!answer.is_object()) {
        return read;
    }
    // Lets requireClassification tell an answer that was no object from an object with nothing
    // usable in it.
    read.object_ = true;
    if (const auto corrupted = answer.find(key::corrupted); corrupted != answer.end() && corrupted->is_boolean()) {
        read.corrupted = corrupted->get<bool>();
    }
    if (const auto info = answer.find(key::info); info != answer.end() && info->is_object()) {
        read.info = AudioInfo(*info);
    }
    read.instrument = firstText(answer, key::instrument);
    read.category = firstText(answer, key::category);
    if (const auto name = answer.find(key::name); name != answer.end() && name->is_string()) {
        read.name = QString::fromStdString(name->get_ref<const std::string &>());
    }
    return read;
}

// Tests presence only, so an empty text passes. The corrupted flag is not consulted; callers check
// it themselves.
void InstrumentAnswer::requireClassification() const {
    if (!object_) {
        throw Failure(u"The answer is not an object"_s);
    }
    if (!instrument) {
        throw Failure(u"The answer has no "_s + QLatin1StringView(local_server_key::instrument));
    }
    if (!category) {
        throw Failure(u"The answer has no "_s + QLatin1StringView(local_server_key::category));
    }
    requiredName();
}

// The reference points into this answer, which must outlive its use.
const QString &InstrumentAnswer::requiredName() const {
    if (!name) {
        throw Failure(u"The answer has no name"_s);
    }
    return *name;
}

} // namespace kavrin
