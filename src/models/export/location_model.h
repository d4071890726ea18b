#pragma once

#include "models/json_read.h"

#include <QString>

namespace kavrin {

// Where prints are written: the session's folder, or a folder chosen instead.
struct LocationModel {
    bool isSessionFolder = true;
    QString customDirectory;

    LocationModel copyWith() const { return *this; }
    QString toString() const;

    Json toJson() const;
    static LocationModel fromJson(const Json &map);
};

} // namespace kavrin
