/*
 * Makes instruments, duplicates them and converts them to and from JSON. Both copy() and
 * fromJson() go through create(), whose constructor draws a new key and starts the editor text on
 * the name, then fill the other fields one by one. A new field that should survive copying and a
 * JSON round trip must therefore be added by hand to copy(), toJson() and fromJson().
 */
#include "models/import/instrument.h"

#include <atomic>

namespace kavrin {

namespace {

// The counter is atomic, so instruments made on different threads at once still get different
// keys. The increment returns the old value: the first key is 1, the next 2.
quint64 nextInstrumentKey() {
    static std::atomic<quint64> next{1};
    return next++;
}

// Falls back to an empty object when readObject() finds none, which getF2m() then reports as
// "none".
Json readMap(const Json &map, std::string_view key) {
    const Json *object = json::readObject(map, key);
    return object ? *object : Json::object();
}

// A copy's bytes, or a list of numbers kept whole.
WavePeaks readPeaks(const Json &map, std::string_view key) {
    // Binary is the form toJson() writes; an absent key or any other value is left to
    // readNumberList() below.
    if (const Json *value = json::find(map, key); value != nullptr && value->is_binary()) {
        bool ok = false;
        WavePeaks peaks = WavePeaks::fromBytes(value->get_binary(), &ok);
        if (!ok) {
            // Bytes that don't decode fail the whole instrument instead of leaving it with no
            // waveform.
            json::failWrongType(key, "waveform peaks", *value);
        }
        return peaks;
    }
    const std::vector<double> listed = json::readNumberList(map, key);
    return WavePeaks(listed);
}

} // namespace

// Members are initialised in declaration order, and nameText is declared after name, so it copies
// the finished member. Reading args.name there would find a string already moved from.
Instrument::Instrument(Args args)
    : key(nextInstrumentKey()), oldName(std::move(args.oldName)), name(std::move(args.name)), color(args.color),
      info(std::move(args.info)), type(std::move(args.type)), file(std::move(args.file)), nameText(name) {}

std::shared_ptr<Instrument> Instrument::create(Args args) {
    return std::make_shared<Instrument>(std::move(args));
}

std::shared_ptr<Instrument> Instrument::copy() const {
    auto copied = create({.color = color, .file = file, .info = info, .name = name, .oldName = oldName, .type = type});
    copied->outputRoute = outputRoute;
    copied->f2m = f2m;
    copied->routeSet = routeSet;
    // The flags selected and isSelected are separate values with separate JSON keys; only the
    // second has a notifier.
    copied->selected = selected;
    copied->isopened = isopened;
    copied->hasF2m = hasF2m;
    copied->isplaying = isplaying;
    copied->processed = processed;
    copied->sent = sent;
    // The copy has a notifier of its own, to which nothing listens yet, so setting the value here
    // redraws no row.
    copied->setIsSelected(isSelected());
    copied->instrumentType = instrumentType;
    copied->originalFilePath = originalFilePath;
    copied->samples = samples;
    return copied;
}

QString Instrument::getF2m() const {
    // The field is public JSON and may hold something other than an object, so its kind is checked
    // before the lookup.
    if (!f2m.is_object() || f2m.empty()) {
        return QStringLiteral("none");
    }
    const QString kind = json::textForm(json::find(f2m, "type"));
    if (kind == u"Fake Stereo") {
        return QStringLiteral("Fake Stereo");
    }
    // The side is shortened for display: "Hard Panned Left" becomes "Hard Panned L". Types are
    // compared exactly, and any unmatched text ends as "none".
    if (kind == u"Hard Panned Left") {
        return QStringLiteral("Hard Panned L");
    }
    if (kind == u"Hard Panned Right") {
        return QStringLiteral("Hard Panned R");
    }
    return QStringLiteral("none");
}

Json Instrument::toJson() const {
    Json out = Json::object();
    out["oldName"] = oldName;
    out["name"] = name;
    out["color"] = color;
    out["outputRoute"] = json::toJsonOrNull(outputRoute);
    out["info"] = info.toJson();
    out["f2m"] = f2m;
    out["type"] = type;
    out["routeSet"] = routeSet;
    out["selected"] = selected;
    out["isopened"] = isopened;
    out["isSelected"] = isSelected();
    out["hasF2m"] = hasF2m;
    out["instrumentType"] = json::textOrNull(instrumentType);
    out["isplaying"] = isplaying;
    out["processed"] = processed;
    // In-memory copies only: the compact peaks travel as their bytes.
    out["samples"] = Json::binary(samples.toBytes());
    out["sent"] = sent;
    out["originalFilePath"] = json::textOrNull(originalFilePath);
    out["file"] = fileToJson(file);
    return out;
}

// A subset of toJson() under the same keys: the file, route, peaks and state flags are left out.
Json Instrument::toSupa() const {
    Json out = Json::object();
    out["oldName"] = oldName;
    out["name"] = name;
    out["instrumentType"] = json::textOrNull(instrumentType);
    out["color"] = color;
    out["info"] = info.toJson();
    out["type"] = type;
    return out;
}

std::shared_ptr<Instrument> Instrument::fromJson(const Json &map) {
    json::requireObject(map, "Instrument");
    // Designated initialisers must follow the order in which Args declares its fields, so a new
    // one has to be placed accordingly.
    auto instrument = create({
        .color = json::readColor(map, "color", 0xFF000000),
        .file = fileFromJson(json::find(map, "file")),
        .info = readMap(map, "info"),
        .name = json::readText(map, "name"),
        .oldName = json::readText(map, "oldName"),
        .type = json::readText(map, "type"),
    });
    instrument->outputRoute = readRouteOutput(map, "outputRoute");
    instrument->f2m = readMap(map, "f2m");
    instrument->routeSet = json::readFlag(map, "routeSet", false);
    instrument->selected = json::readFlag(map, "selected", false);
    instrument->isopened = json::readFlag(map, "isopened", false);
    instrument->hasF2m = json::readFlag(map, "hasF2m", false);
    instrument->isplaying = json::readFlag(map, "isplaying", false);
    instrument->processed = json::readFlag(map, "processed", false);
    instrument->sent = json::readFlag(map, "sent", false);
    instrument->setIsSelected(json::readFlag(map, "isSelected", false));
    instrument->instrumentType = json::readOptionalText(map, "instrumentType");
    instrument->originalFilePath = json::readOptionalText(map, "originalFilePath");
    instrument->samples = readPeaks(map, "samples");
    return instrument;
}

} // namespace kavrin
