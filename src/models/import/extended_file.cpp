/*
 * Reads a display path and name out of whichever alternative an InstrumentFile holds, and carries
 * the variant to JSON and back. The file kinds are told apart by a "kind" text that fileToJson()
 * writes and fileFromJson() matches, so the two must change together.
 */
#include "models/import/extended_file.h"

namespace kavrin {

namespace {

// Without a slash lastIndexOf() gives -1, so mid(0) returns the whole text; a path ending in a
// slash gives an empty name.
QString afterLastSlash(const QString &path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The text form of a value that is not one of the file kinds.
QString otherText(const InstrumentFile &file) {
    if (const Json *other = std::get_if<Json>(&file)) {
        // A held JSON null is handed on as no value at all.
        return json::textForm(other->is_null() ? nullptr : other);
    }
    return QStringLiteral("null");
}

} // namespace

ExtendedFile ExtendedFile::fromPath(const QString &path) {
    return {afterLastSlash(path), path};
}

QString fileDisplayPath(const InstrumentFile &file) {
    if (const auto *extended = std::get_if<ExtendedFile>(&file)) {
        return extended->path;
    }
    if (const auto *picked = std::get_if<PickedFile>(&file)) {
        return picked->path;
    }
    if (const auto *entry = std::get_if<FileEntry>(&file)) {
        return entry->path;
    }
    return otherText(file);
}

QString fileDisplayName(const InstrumentFile &file) {
    if (const auto *extended = std::get_if<ExtendedFile>(&file)) {
        return extended->name;
    }
    if (const auto *picked = std::get_if<PickedFile>(&file)) {
        return picked->name;
    }
    if (const auto *entry = std::get_if<FileEntry>(&file)) {
        // This kind stores no name, so it is cut from the path; the other two return the name they
        // were given, even if it differs from the path.
        return afterLastSlash(entry->path);
    }
    return otherText(file);
}

Json fileToJson(const InstrumentFile &file) {
    Json out = Json::object();
    if (const auto *extended = std::get_if<ExtendedFile>(&file)) {
        out["kind"] = "extendedFile";
        out["path"] = extended->path;
        out["name"] = extended->name;
    } else if (const auto *picked = std::get_if<PickedFile>(&file)) {
        out["kind"] = "pickedFile";
        out["path"] = picked->path;
        out["name"] = picked->name;
    } else if (const auto *entry = std::get_if<FileEntry>(&file)) {
        out["kind"] = "fileEntry";
        out["path"] = entry->path;
    } else if (const Json *other = std::get_if<Json>(&file)) {
        return *other;
    } else {
        return Json();
    }
    return out;
}

InstrumentFile fileFromJson(const Json *value) {
    if (!value || value->is_null()) {
        return std::monostate{};
    }
    // The lookup is made on objects only; a bare text or number goes straight to the last return.
    const Json *kind = value->is_object() ? json::find(*value, "kind") : nullptr;
    if (kind && kind->is_string()) {
        const std::string &name = kind->get_ref<const std::string &>();
        if (name == "extendedFile") {
            // The braces fill by position: ExtendedFile declares name before path, PickedFile path
            // before name. Both are QString, so a swap would still compile.
            return ExtendedFile{json::readText(*value, "name"), json::readText(*value, "path")};
        }
        if (name == "pickedFile") {
            return PickedFile{json::readText(*value, "path"), json::readText(*value, "name")};
        }
        if (name == "fileEntry") {
            return FileEntry{json::readText(*value, "path")};
        }
    }
    // An object with a missing or unknown "kind" is kept whole, and fileToJson() gives it back
    // unchanged.
    return *value;
}

} // namespace kavrin
