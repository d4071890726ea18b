#pragma once

#include "models/export/export_enums.h"
#include "models/json_read.h"

namespace kavrin {

// A print's channel layout, and whether it bounces one file per track or one for the print.
struct FormatModel {
    Channel channel = Channel::stereo;
    bool individualTracks = false;

    FormatModel copyWith() const { return *this; }

    Json toJson() const;
    // "channel" must name a Channel member exactly; anything else fails the read.
    static FormatModel fromJson(const Json &map);
};

} // namespace kavrin
