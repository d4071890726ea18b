/*
 * Fills in models with fixed defaults so that a test spells out just the fields it cares about,
 * and reads a print's selection back as plain names.
 */
#pragma once
// Session tracks, export categories and selections for the print picker's tests.

#include "models/export/export_category.h"
#include "models/export/print_model.h"
#include "models/export/track_model.h"

#include <QStringList>

#include <optional>

namespace kavrin::test {

using namespace Qt::StringLiterals;

inline constexpr QRgb kRed = 0xFFCC0000;
inline constexpr QRgb kBlue = 0xFF0000CC;

// The id derives from the name: "Kick" becomes "id-Kick", so equal names give equal ids. Tracks
// start out selected.
inline TrackModel sessionTrack(const QString &name, const QString &output = {}, QRgb color = kRed,
                        TrackType type = TrackType::audio, const QString &input = {}, bool exportable = true) {
    return TrackModel({.color = color,
                       .id = u"id-"_s + name,
                       .input = input,
                       .name = name,
                       .output = output,
                       .selected = true,
                       .type = type,
                       .isExportable = exportable});
}

// With nullopt the category gets no route output, whereas an empty string still creates one. The
// id is the lowercased name, so "Drums" and "drums" share an id.
inline std::shared_ptr<ExportCategory> category(const QString &name, std::optional<QString> route, bool selected = false) {
    std::optional<RouteOutput> output;
    if (route) {
        output = RouteOutput{*route, u"bus"_s};
    }
    return ExportCategory::create({.categoryName = name, .id = name.toLower(), .color = 0xFF123456,
                                   .routeOutput = output, .selected = selected});
}

// Keeps the order of the print's tracks; the list is empty when none is selected.
inline QStringList selectedNames(const PrintModel &print) {
    QStringList names;
    for (const TrackModel &track : print.tracks) {
        if (track.selected) {
            names << track.name;
        }
    }
    return names;
}

} // namespace kavrin::test
