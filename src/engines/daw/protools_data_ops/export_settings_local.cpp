/*
 * Stores and reads back the export categories and favourite prints, and packs both into preset
 * texts. Reads from the preferences are lenient: an unreadable entry is logged and counted, the
 * stored text is copied to a backup key, and the rest loads. Reading a preset is strict and fails
 * on the first bad entry, so nothing of it is applied in part. Favourites are not taken over as
 * stored: each is rebuilt against the current session, which supplies its tracks and, where a
 * route has tracks, its category colours. The session must therefore be loaded into the model
 * before the favourites are read.
 */
#include "engines/daw/protools_data_ops/export_settings_local.h"

#include "base/async/errors.h"
#include "base/utils/bounded_json.h"
#include "base/utils/log.h"
#include "engines/daw/protools_data_ops/export_route_tracks.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "state/preferences.h"
#include "state/utility_states.h"

#include <QStringList>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

QString keyText(const char *name) { return QString::fromLatin1(name); }

QString text(const Json &value) { return QString::fromStdString(value.dump()); }

// Copies what is stored under `storageKey` to `backupKey` as it is, so that a rewrite from what
// could be read loses nothing for good.
void keepAsStored(Preferences &preferences, const char *storageKey, const char *backupKey) {
    // An exception here is logged and goes no further, so a failed copy does not stop the read
    // that asked for it.
    try {
        const std::optional<QVariant> stored = preferences.value(keyText(storageKey));
        if (!stored) {
            return;
        }
        preferences.setValue(keyText(backupKey), *stored);
        logInfo(u"The stored %1 could not be read in full; it was copied to %2 as it was"_s.arg(keyText(storageKey),
                                                                                                 keyText(backupKey)));
    } catch (const std::exception &error) {
        logDebug(u"The stored %1 could not be copied to %2: %3"_s.arg(keyText(storageKey), keyText(backupKey), errorText(error)),
                 LogLevel::error);
    }
}

// The text under a key: none when absent; a Failure when it holds something that is no text.
// Stored texts come from outside too: a hand-edited or damaged store must not crash a read.
Json parseStoredJson(const QString &text) {
    ParsedJson outcome;
    Json value = parseBoundedJson<Json>(&outcome, text.toStdString());
    // Asked before validity, so a text refused for its nesting gets the message that says so.
    if (outcome.tooDeep) {
        throw Failure(u"it nests deeper than %1 levels"_s.arg(maxJsonDepth));
    }
    if (value.is_discarded()) {
        throw Failure(u"it is not JSON"_s);
    }
    return value;
}

std::optional<QString> storedText(const Preferences &preferences, const char *storageKey) {
    // Asked first, so that an empty result from getString below means a value of the wrong kind
    // and not a missing key.
    if (!preferences.contains(keyText(storageKey))) {
        return std::nullopt;
    }
    std::optional<QString> value = preferences.getString(keyText(storageKey));
    if (!value) {
        throw Failure(u"The stored %1 is no text"_s.arg(keyText(storageKey)));
    }
    return value;
}

// The category objects of a record or preset: the list under "categories", or the object itself.
const Json &categoryObjects(const Json &object, Json &single) {
    // The result refers either into `object` or to the caller's `single`, so both have to live as
    // long as it is used.
    if (const Json *list = json::readList(object, "categories")) {
        return *list;
    }
    // A record without a list is one category itself; wrapped in an array, it goes through the
    // same loop as a list of one.
    single = Json::array({object});
    return single;
}

QString leftOutLine(const QString &what, std::size_t index, const std::exception &error) {
    // Positions are counted from one in the log: index 0 reads as entry 1.
    return u"%1 %2 could not be read and was left out: %3"_s.arg(what).arg(index + 1).arg(errorText(error));
}

QString categoryList(const ExportCategoryList &categories) {
    QStringList parts;
    for (const auto &category : categories) {
        parts << u"%1 %2"_s.arg(category->categoryName, category->selected ? u"true"_s : u"false"_s);
    }
    return u"["_s + parts.join(u", "_s) + u"]"_s;
}

Json favoritesJson(const ExportDataModel &model) {
    Json list = Json::array();
    for (const auto &print : model.prints()) {
        if (print->favorite) {
            list.push_back(print->toJson());
        }
    }
    return list;
}

// The tracks a route key gives, worked out once per rebuild.
class RouteTracksCache {
public:
    explicit RouteTracksCache(const ExportDataModel &model) : model_(model) {}

    // The lists are copies made when a key is first asked for. Marks set on session tracks later
    // do not show in them, which is why rebuildFavorite sets `selected` on its own tracks as well.
    const std::vector<TrackModel> &tracks(const QString &routeKey) {
        auto found = cached_.find(routeKey);
        if (found == cached_.end()) {
            found = cached_.emplace(routeKey, getTracksFromRouteForCategories(routeKey, model_)).first;
        }
        return found->second;
    }

private:
    const ExportDataModel &model_;
    // A map, so a list handed out stays where it is while more keys come in.
    std::map<QString, std::vector<TrackModel>> cached_;
};

// Makes a new print from a stored one in three steps: category colours, then tracks, then the
// selected marks. The colours are written into the stored print's category objects, which the new
// print takes over. The tracks stored with the print are only counted for the log; the new ones
// come from the routes of the selected categories.
std::shared_ptr<PrintModel> rebuildFavorite(const PrintModel &stored, RouteTracksCache &cache, UtilityStates &utility,
                                            ExportDataModel &model) {
    logDebug(u"Print name: %1, category: %2, tracks: %3"_s.arg(stored.name, categoryList(*stored.categories))
                 .arg(stored.tracks.size()));
    for (const auto &category : *stored.categories) {
        if (!category->selected || !category->routeOutput) {
            continue;
        }
        const std::vector<TrackModel> &fed = cache.tracks(routeKeyOf(*category->routeOutput));
        // Without tracks there is no colour to take, so the category keeps its stored one. The
        // skip also keeps front() below from being called on an empty list.
        if (fed.empty()) {
            continue;
        }
        // A category takes its tracks' colour only if they agree: three red tracks make it red,
        // two red and one blue give the default colour.
        const bool oneColor = std::all_of(fed.begin(), fed.end(),
                                          [&](const TrackModel &track) { return track.color == fed.front().color; });
        category->color = oneColor ? fed.front().color : ExportCategory::defaultColor;
    }

    const bool logic = utility.currentDaw == Daw::logicpro;
    std::vector<TrackModel> tracks;
    for (const auto &category : *stored.categories) {
        if (!category->selected) {
            continue;
        }
        if (!category->routeOutput) {
            // One category without a source must not cost the print the tracks of the others.
            logDebug(u"Favorite print %1: selected category %2 has no routing source; it adds no tracks"_s.arg(
                         stored.name, category->categoryName),
                     LogLevel::error);
            continue;
        }
        const QString routeKey = routeKeyOf(*category->routeOutput);
        const std::vector<TrackModel> &fed = cache.tracks(routeKey);
        tracks.insert(tracks.end(), fed.begin(), fed.end());
        if (logic) {
            // Logic adds a second walk to the first. Tracks are compared by name with everything
            // gathered so far, including the tracks of earlier categories, so what the first walk
            // found is not added again.
            for (const TrackModel &track : getTracksFromRouteForCategoriesLogic(routeKey, model)) {
                const bool named = std::any_of(tracks.begin(), tracks.end(),
                                               [&](const TrackModel &listed) { return listed.name == track.name; });
                if (!named) {
                    tracks.push_back(track);
                }
            }
        }
    }

    // The session list shows the mark too, as these are its tracks.
    for (TrackModel &track : tracks) {
        track.selected = true;
        // `tracks` holds copies, so the session's own entries are found by id and marked
        // separately.
        for (TrackModel &session : model.sessionTracks) {
            if (session.id == track.id) {
                session.selected = true;
            }
        }
    }

    // The index is the number of prints already in the model, not the stored one: with two prints
    // there, this one gets 2. The caller has to add each print before the next is rebuilt, or two
    // would get the same index.
    return PrintModel::create({.format = stored.format,
                               .index = int(model.prints().size()),
                               .name = stored.name,
                               .selected = false,
                               .tracks = std::move(tracks),
                               .categories = stored.categories,
                               .favorite = true,
                               .isSetSoloExport = stored.isSetSoloExport,
                               .routeOutput = stored.routeOutput});
}

} // namespace

StoredEntriesRead getExportSettingsLocal(Preferences &preferences, ExportLocalData &categories) {
    std::optional<QString> raw;
    Json object;
    try {
        raw = storedText(preferences, exportCategoriesKey);
        if (!raw) {
            logDebug(u"No export categories found in local storage"_s);
            return {};
        }
        object = parseStoredJson(*raw);
        json::requireObject(object, "export categories");
        // The result is not used. The call stands here so that a failure of the list falls into
        // this catch; categoryObjects reads the list again outside it.
        json::readList(object, "categories");
    } catch (const std::exception &error) {
        logDebug(u"Export categories could not be read: "_s + errorText(error), LogLevel::error);
        // `raw` is still empty when storedText itself threw.
        logDebug(u"Raw string: "_s + raw.value_or(QString()));
        keepAsStored(preferences, exportCategoriesKey, exportCategoriesBackupKey);
        return {.leftOut = 1};
    }

    Json single;
    const Json &objects = categoryObjects(object, single);
    auto list = std::make_shared<ExportCategoryList>();
    StoredEntriesRead read;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        try {
            list->push_back(ExportCategory::fromJson(objects[i]));
        } catch (const std::exception &error) {
            logDebug(leftOutLine(u"Export category"_s, i, error), LogLevel::error);
            ++read.leftOut;
        }
    }
    // Copied before the shortened list is handed over, as a later save of that list replaces the
    // full text.
    if (read.leftOut > 0) {
        keepAsStored(preferences, exportCategoriesKey, exportCategoriesBackupKey);
    }
    // The list is replaced even when no entry could be read, so it can end up empty, with
    // `leftOut` telling how many were lost.
    categories.setAllCategories(std::move(list));
    return read;
}

void saveExportSettingsLocal(Preferences &preferences, const ExportLocalData &categories) {
    Json object = Json::object();
    object["categories"] = json::toJsonList(categories.categories());
    // getExportSettingsLocal does not look at this mark; readExportPreset requires the same key in
    // a preset.
    object["version"] = "export";
    preferences.setValue(keyText(exportCategoriesKey), text(object));
}

StoredEntriesRead getFavoritePrintsLocal(Preferences &preferences, UtilityStates &utility, ExportDataModel &model,
                                         const std::optional<QString> &fromFile) {
    // Only a text from the preferences is backed up on failure. One passed in by the caller is not
    // what stands under the key, so the copy would be of something else.
    const bool stored = !fromFile.has_value();
    std::optional<QString> raw = fromFile;
    Json list;
    try {
        if (stored) {
            raw = storedText(preferences, favoritePrintsKey);
        }
        if (!raw) {
            logDebug(u"No favorite prints found in local storage"_s);
            return {};
        }
        list = parseStoredJson(*raw);
        if (!list.is_array()) {
            throw Failure(u"The favorite prints are no list"_s);
        }
    } catch (const std::exception &error) {
        logDebug(u"Error decoding favorite prints: "_s + errorText(error), LogLevel::error);
        logDebug(u"Raw string: "_s + raw.value_or(QString()));
        if (stored) {
            keepAsStored(preferences, favoritePrintsKey, favoritePrintsBackupKey);
        }
        return {.leftOut = 1};
    }
    logDebug(u"printsList: "_s + text(list));

    // All entries are parsed before the model is touched; the rebuild below then works only with
    // prints that could be read.
    std::vector<std::shared_ptr<PrintModel>> prints;
    StoredEntriesRead read;
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            auto print = PrintModel::fromJson(list[i]);
            logDebug(u"PrintModel isSetSoloExport: "_s + (print->isSetSoloExport ? u"true"_s : u"false"_s));
            prints.push_back(std::move(print));
        } catch (const std::exception &error) {
            logDebug(leftOutLine(u"Favorite print"_s, i, error), LogLevel::error);
            ++read.leftOut;
        }
    }
    if (read.leftOut > 0 && stored) {
        keepAsStored(preferences, favoritePrintsKey, favoritePrintsBackupKey);
    }
    logDebug(u"Tracks from Pro Tools: %1"_s.arg(model.sessionTracks.size()));

    // The old favourites go before the rebuild, because each new print takes its index from the
    // number of prints in the model.
    model.clearFavoritePrints();
    // One cache for all favourites, so a route that several of them use is walked once. It must
    // not outlive this call, as the session may change afterwards.
    RouteTracksCache cache(model);
    for (const auto &print : prints) {
        model.addPrint(rebuildFavorite(*print, cache, utility, model));
    }
    return read;
}

// dump() without an indent gives the compact form on one line.
std::string favoritePrintsText(const ExportDataModel &model) { return favoritesJson(model).dump(); }

void writeFavoritePrints(Preferences &preferences, const ExportDataModel &model) {
    preferences.setValue(keyText(favoritePrintsKey), QString::fromStdString(favoritePrintsText(model)));
}

QString exportPresetText(const ExportCategoryList &categories, const ExportDataModel &model) {
    Json preset = Json::object();
    preset["categories"] = json::toJsonList(categories);
    preset["version"] = "export";
    preset["favoritePrints"] = favoritesJson(model);
    return text(preset);
}

// The order of checks matters: a text that is no object fails, an object without "version" returns
// none before its entries are looked at, and only then can a bad entry fail the read.
std::optional<ExportPreset> readExportPreset(const QString &presetText) {
    const Json object = parseStoredJson(presetText);
    if (!object.is_object()) {
        throw Failure(u"it is no preset object"_s);
    }
    if (!object.contains("version")) {
        return std::nullopt;
    }
    ExportPreset preset;
    json::readList(object, "categories");
    Json single;
    const Json &objects = categoryObjects(object, single);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        try {
            preset.categories.push_back(ExportCategory::fromJson(objects[i]));
        } catch (const std::exception &error) {
            // Adds the position, counted from one, to the error, so the message names the entry to
            // look for.
            throw Failure(u"category %1 can't be read: %2"_s.arg(i + 1).arg(errorText(error)));
        }
    }
    if (const Json *favorites = json::readList(object, "favoritePrints")) {
        for (std::size_t i = 0; i < favorites->size(); ++i) {
            try {
                // Parsed only to see whether it throws; the print is dropped. The preset keeps the
                // raw JSON, since getFavoritePrintsLocal takes a text and does its own parsing.
                PrintModel::fromJson((*favorites)[i]);
            } catch (const std::exception &error) {
                throw Failure(u"favourite print %1 can't be read: %2"_s.arg(i + 1).arg(errorText(error)));
            }
        }
        // Set for an empty array too, so a preset with no favourites can be told from one that
        // lacks the key.
        preset.favoritePrints = *favorites;
    }
    return preset;
}

// The comparison is case-sensitive: "Mix" and "Mix.ZELTA" both get ".zelta" appended, "Mix.zelta"
// stays.
QString exportPresetPath(const QString &chosenPath) {
    const QString suffix = u"."_s + QString::fromLatin1(exportPresetExtension);
    return chosenPath.endsWith(suffix) ? chosenPath : chosenPath + suffix;
}

QString exportPresetName(const QString &path) {
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and the whole path is taken.
    // "/a/Mix.v2.zelta" gives "Mix.v2".
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    return name.remove(u"."_s + QString::fromLatin1(exportPresetExtension));
}

} // namespace kavrin
