#pragma once

#include "models/import/instrument_type.h"
#include "models/json_read.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace kavrin {

// An instrument class: a category of instruments with its colour, keyword types and route.
struct InstrumentClass {
    struct Args {
        quint32 color = 0xFF000000;
        QString id;
        std::vector<InstrumentType> types;
        std::optional<QString> name; // none shows the id
        QString routeOutput;
    };

    InstrumentClass() = default;
    explicit InstrumentClass(Args args);

    QString id;
    quint32 color = 0xFF000000;
    // The class's row in the settings list is expanded, its colour picker shown; not written.
    bool expanded = false;
    // Name of the output or bus the class's tracks go to; empty for none.
    QString route;
    std::vector<InstrumentType> types;
    // The display name, as its editor shows it.
    QString name;

    QString getName() const { return name; }
    // Case-insensitive match against the display name or any type id.
    bool matchesInstrumentType(const QString &instrumentType) const;

    Json toJson() const;
    // "id", "color" and "types" are required. A map without "route" gets "route": "" written
    // into it, as callers that store the map again expect.
    static InstrumentClass fromJson(Json &map);
    static InstrumentClass fromJson(const Json &map);
};

} // namespace kavrin
