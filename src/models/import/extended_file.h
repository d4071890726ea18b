#pragma once

#include "models/json_read.h"

#include <QString>

#include <variant>

namespace kavrin {

// A plain reference to a file on disk.
struct ExtendedFile {
    QString name; // the last "/" segment of the path
    QString path; // absolute

    static ExtendedFile fromPath(const QString &path);
};

// A file picked through the native open dialog.
struct PickedFile {
    QString path;
    QString name;
};

// A file-system entry, known by its path only.
struct FileEntry {
    QString path;
};

// What an imported track's file can be: nothing, one of the three file kinds, or any other value
// (kept as the JSON value it came as).
using InstrumentFile = std::variant<std::monostate, ExtendedFile, PickedFile, FileEntry, Json>;

QString fileDisplayPath(const InstrumentFile &file);
QString fileDisplayName(const InstrumentFile &file);

// The in-memory JSON form of a file: {"kind": "extendedFile"|"pickedFile"|"fileEntry", "path",
// "name"} for the three kinds, null for none, and any other value as itself.
Json fileToJson(const InstrumentFile &file);
// An object with a known "kind" must carry text fields; anything else is kept as an other value.
InstrumentFile fileFromJson(const Json *value);

} // namespace kavrin
