#pragma once

#include "models/local_server/audio_info.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kavrin {

// The local server's answer to /instrument and /instrument_refresh: the file's audio facts and
// what the server made of its name.
struct InstrumentAnswer {
    // The file could not be read as audio; nothing else of the answer counts.
    bool corrupted = false;
    AudioInfo info;
    // The first of the answer's "instrument" and "category" lists.
    std::optional<QString> instrument;
    std::optional<QString> category;
    std::optional<QString> name;

    // Reads what the answer holds; a value missing or of another type stays empty, so the facts
    // of an answer that fails a check below are still there.
    static InstrumentAnswer fromJson(const nlohmann::json &answer);

    // The failure a classification reports: an answer that is no object, or the first of
    // instrument, category and name it lacks.
    void requireClassification() const;
    // The suggested name; a failure when the answer has none.
    const QString &requiredName() const;

private:
    bool object_ = false;
};

} // namespace kavrin
