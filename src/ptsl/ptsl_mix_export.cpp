/*
 * Assembles the JSON body of an ExportMix request from the options, one mix source and the bounce
 * mode. The nested objects are filled first and then copied into the body, so a change to one of
 * them must come before that copy. The JSON type keeps insertion order, so moving an assignment
 * changes the order of the keys sent.
 */
#include "ptsl/ptsl_mix_export.h"

#include "ptsl/ptsl_constants.h"

namespace kavrin {

namespace {

using Json = nlohmann::ordered_json;

// A default-built Json is null, so the key stays in the body without a value.
Json orNull(const std::optional<std::string> &value) { return value ? Json(*value) : Json(); }

} // namespace

Json exportMixBody(const QString &name, const MixSource &source, const MixExportOptions &options,
                   bool offline) {
    Json location = Json::object();
    location["file_destination"] = options.fileDestination;
    location["directory"] =
        options.locationDirectory ? Json(options.locationDirectory->toStdString()) : Json();
    location["import_after_bounce"] = options.importAfterBounce;

    Json audio = Json::object();
    audio["export_format"] = orNull(options.exportFormat);
    audio["bit_depth"] = orNull(options.bitDepth);
    audio["sample_rate"] = orNull(options.sampleRate);
    audio["pad_to_frame_boundary"] = ptsl_text::tbFalse;
    audio["delivery_format"] = ptsl_text::deliverySingleFile;

    Json video = Json::object();
    video["include_video"] = ptsl_text::tbFalse;

    Json sourceEntry = Json::object();
    sourceEntry["source_type"] = source.sourceType;
    sourceEntry["name"] = source.name.toStdString();

    Json body = Json::object();
    body["file_name"] = name.toStdString();
    body["file_type"] = orNull(options.audioFormat);
    body["location_info"] = location;
    body["audio_info"] = audio;
    body["video_info"] = video;
    // Unlike the other options, this key is left out altogether when there is no value.
    if (options.audioEncodingOptions) {
        body["audio_encoding_options"] = *options.audioEncodingOptions;
    }
    body["offline_bounce"] = offline ? ptsl_text::tbTrue : ptsl_text::tbFalse;
    // A list even though it holds one source.
    body["mix_source_list"] = Json::array({sourceEntry});
    return body;
}

} // namespace kavrin
