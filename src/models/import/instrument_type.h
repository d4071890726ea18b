#pragma once

#include "models/json_read.h"

#include <QString>

namespace kavrin {

// One keyword type of an instrument class. Types are equal when their ids are.
struct InstrumentType {
    QString id;
    QString name;
    // Made by the user rather than taken from the default table.
    bool isCustom = false;

    static InstrumentType custom(const QString &id, const QString &name) { return {id, name, true}; }
    InstrumentType copy() const { return *this; }

    bool operator==(const InstrumentType &other) const { return id == other.id; }

    Json toJson() const;
    // "id" is required; a missing name is the id.
    static InstrumentType fromJson(const Json &map);
};

} // namespace kavrin
