#include "models/export/track_model.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace kavrin {

int trackTypeCode(TrackType type) {
    switch (type) {
    case TrackType::routingFolder: return 15;
    case TrackType::aux: return 3;
    case TrackType::audio: break;
    }
    return 2;
}

QString trackTypeDisplayName(TrackType type) {
    switch (type) {
    case TrackType::routingFolder: return QStringLiteral("Routing Folder");
    case TrackType::aux: return QStringLiteral("Aux");
    case TrackType::audio: break;
    }
    return QStringLiteral("Audio");
}

TrackType trackTypeFromInt(int code) {
    for (const TrackType type : {TrackType::routingFolder, TrackType::aux, TrackType::audio}) {
        if (trackTypeCode(type) == code) {
            return type;
        }
    }
    return TrackType::audio;
}

namespace {

QString newTrackId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Member names, and the PTSL names of the two non-audio kinds; everything else is audio.
TrackType readTrackType(const Json &map) {
    const QString text = json::readText(map, "type");
    if (text == u"TT_RoutingFolder") {
        return TrackType::routingFolder;
    }
    if (text == u"TT_Aux") {
        return TrackType::aux;
    }
    return enumFromName<TrackType>(text.toStdString()).value_or(TrackType::audio);
}

// The colour is stored as hexadecimal text, but older writers put a number there; its decimal
// digits are then read as hexadecimal, as they always were. Text that isn't hexadecimal gives
// opaque black rather than failing the track.
quint32 readHexColor(const Json &map) {
    constexpr quint32 black = 0xFF000000;
    const QString text = json::textForm(json::find(map, "color")).trimmed();
    if (json::isMissing(map, "color")) {
        return black;
    }
    static const QRegularExpression hex(QStringLiteral("^[+-]?[0-9A-Fa-f]+$"));
    if (!hex.match(text).hasMatch()) {
        return black;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 16);
    if (!ok) {
        return black;
    }
    return quint32(quint64(value) & 0xFFFFFFFFu);
}

} // namespace

TrackModel::TrackModel(Args args)
    : id(args.id ? *args.id : newTrackId()), name(std::move(args.name)), type(args.type),
      category(std::move(args.category)), input(std::move(args.input)), parent(std::move(args.parent)),
      output(std::move(args.output)), color(args.color), selected(args.selected),
      isExportable(args.isExportable) {}

TrackModel TrackModel::copyWith() const {
    TrackModel copy = *this;
    copy.parent.clear();
    return copy;
}

QString TrackModel::toString() const {
    return QStringLiteral("TrackModel(%1, %2)").arg(name, enumText(type));
}

Json TrackModel::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["type"] = enumName(type);
    out["category"] = category;
    out["input"] = input;
    out["output"] = output;
    out["color"] = QString::number(color, 16);
    out["selected"] = selected;
    out["exportable"] = isExportable;
    return out;
}

TrackModel TrackModel::fromJson(const Json &map) {
    json::requireObject(map, "TrackModel");
    // Absent means exportable; a null that is present is not a flag and fails like any other type.
    bool exportable = true;
    if (const auto it = map.find("exportable"); it != map.end()) {
        if (!it->is_boolean()) {
            json::failWrongType("exportable", "a flag", *it);
        }
        exportable = it->get<bool>();
    }
    return TrackModel(Args{
        .category = json::readText(map, "category"),
        .color = readHexColor(map),
        .id = json::readOptionalText(map, "id"),
        .input = json::readText(map, "input"),
        .name = json::readText(map, "name"),
        .output = json::readText(map, "output"),
        .selected = json::readFlag(map, "selected", false),
        .type = readTrackType(map),
        .isExportable = exportable,
    });
}

std::vector<TrackModel> sessionTracksMissingFromPrint(const std::vector<TrackModel> &printTracks,
                                                      const std::vector<TrackModel> &sessionTracks) {
    // A print made from the session lists the session's tracks in its order: matched in step, no
    // lookups are needed until the two part.
    std::size_t inStep = 0;
    while (inStep < printTracks.size() && inStep < sessionTracks.size() &&
           printTracks[inStep].id == sessionTracks[inStep].id) {
        ++inStep;
    }
    if (inStep == sessionTracks.size()) {
        return {};
    }
    QSet<QString> printIds;
    printIds.reserve(qsizetype(printTracks.size()));
    for (const TrackModel &track : printTracks) {
        printIds.insert(track.id);
    }
    std::vector<TrackModel> missing;
    for (std::size_t i = inStep; i < sessionTracks.size(); ++i) {
        if (!printIds.contains(sessionTracks[i].id)) {
            missing.push_back(sessionTracks[i]);
        }
    }
    return missing;
}

} // namespace kavrin
