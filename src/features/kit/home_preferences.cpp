/*
 * Carries stored preferences into the app's stores for the Import and Export screens.
 * importSettings pairs each key with the kind of value expected and the setter that takes it;
 * applyImportSettings reads the values through readAs, then applies those that were readable. A
 * value that is missing or of the wrong kind leaves its store untouched, and the wrong kind is
 * logged. Instrument classes take a separate path with templates as the fallback. The two load
 * functions share all this and differ in the keys they take and in what they report about the
 * first-run flag.
 */
#include "features/kit/home_preferences.h"

#include "base/utils/bounded_json.h"
#include "base/utils/log.h"
#include "state/preferences.h"
#include "state/providers.h"

#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;
namespace key = importSettingKey;
namespace homeKey = homePreferenceKey;

enum class Kind { text, flag, integer, real, mapList };

using Value = std::variant<QString, bool, int, double, Json>;

// One row of the settings table. apply may assume that the variant holds the type readAs gives for
// kind; a row whose kind and setter disagree would throw std::bad_variant_access when applied.
struct Setting {
    const char *key;
    Kind kind;
    std::function<void(const Value &value)> apply;
};

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::text:
        return u"a text"_s;
    case Kind::flag:
        return u"a flag"_s;
    case Kind::integer:
        return u"an integer"_s;
    case Kind::real:
        return u"a number"_s;
    case Kind::mapList:
        return u"a JSON list of maps"_s;
    }
    return {};
}

std::optional<Json> parseJson(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    Json parsed = parseBoundedJson<Json>(bytes.begin(), bytes.end());
    // A discarded parse result becomes nullopt, so callers have a single test for unreadable text.
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<Value> readAs(const Preferences &preferences, const QString &name, Kind kind) {
    switch (kind) {
    case Kind::text:
        if (auto text = preferences.getString(name)) {
            return Value(*text);
        }
        break;
    case Kind::flag:
        if (auto flag = preferences.getBool(name)) {
            return Value(*flag);
        }
        break;
    case Kind::integer:
        if (auto number = preferences.getInt(name)) {
            return Value(*number);
        }
        break;
    case Kind::real:
        if (auto number = preferences.getDouble(name)) {
            return Value(*number);
        }
        break;
    case Kind::mapList:
        // Lists are stored as JSON text. One entry that is not an object rejects the whole list,
        // while an empty list passes, since all_of is true for no elements.
        if (auto text = preferences.getString(name)) {
            auto list = parseJson(*text);
            if (list && list->is_array() &&
                std::all_of(list->begin(), list->end(), [](const Json &entry) { return entry.is_object(); })) {
                return Value(std::move(*list));
            }
        }
        break;
    }
    // Reached both for a missing key and for a value that does not fit; applyImportSettings tells
    // them apart by looking for the raw value.
    return std::nullopt;
}

void logWrongKind(const QString &name, Kind kind, const QVariant &stored) {
    logDebug(u"The preference \""_s + name + u"\" is not "_s + kindName(kind) + u" ("_s + stored.toString() +
                 u"); its default stays"_s,
             LogLevel::error);
}

std::vector<Setting> importSettings(ProviderContainer &providers) {
    // The setters capture these handles by value, so the returned table can be used after this
    // function has ended. Its rows are applied in the order listed.
    const auto tracks = providers.read(instrumentNotifierProvider);
    const auto routes = providers.read(routeOutputProvider);
    const auto text = [](const Value &value) { return std::get<QString>(value); };
    const auto flag = [](const Value &value) { return std::get<bool>(value); };
    const auto real = [](const Value &value) { return std::get<double>(value); };
    return {
        {homeKey::moveTracks, Kind::flag, [=](const Value &v) { routes->setMoveTracksToFolder(flag(v)); }},
        {key::presetName, Kind::text, [=](const Value &v) { tracks->setPresetName(text(v)); }},
        {key::trackHeight, Kind::integer, [=](const Value &v) { tracks->setTrackHeight(std::get<int>(v)); }},
        {key::colorCodeSettings, Kind::text, [=](const Value &v) { tracks->setColorCodeSetting(text(v)); }},
        // Confirm writes the Logic Pro style too; without this it was lost at every start.
        {key::colorCodeSettingsLogic, Kind::text, [=](const Value &v) { tracks->setColorCodeSettingLogic(text(v)); }},
        {key::isStereoMonoActive, Kind::flag, [=](const Value &v) { tracks->setStereoMonoActive(flag(v)); }},
        {key::stereoMono, Kind::mapList, [=](const Value &v) { tracks->setStereoMono(std::get<Json>(v)); }},
        {key::importSettings, Kind::text, [=](const Value &v) { tracks->setImportSettings(text(v)); }},
        {key::importSettingsLogic, Kind::text, [=](const Value &v) { tracks->setImportSettingsLogic(text(v)); }},
        {key::clipRenameSettings, Kind::text, [=](const Value &v) { tracks->setClipRenameSettings(text(v)); }},
        {key::clipRenameSettingsLogic, Kind::text,
         [=](const Value &v) { tracks->setClipRenameSettingsLogic(text(v)); }},
        {key::trackRenameSettings, Kind::text, [=](const Value &v) { tracks->setTrackRenameSettings(text(v)); }},
        {key::renamingStyle, Kind::text, [=](const Value &v) { tracks->setRenamingStyle(text(v)); }},
        {key::isStripSilenceActive, Kind::flag, [=](const Value &v) { tracks->setStripSilenceActive(flag(v)); }},
        {key::stripTreshold, Kind::real, [=](const Value &v) { tracks->setStripTreshold(real(v)); }},
        {key::stripDuration, Kind::real, [=](const Value &v) { tracks->setStripDuration(real(v)); }},
        {key::clipStart, Kind::real, [=](const Value &v) { tracks->setClipStart(real(v)); }},
        {key::clipEnd, Kind::real, [=](const Value &v) { tracks->setClipEnd(real(v)); }},
        {key::stripTresholdLogic, Kind::real, [=](const Value &v) { tracks->setStripTresholdLogic(real(v)); }},
        {key::minimunTime, Kind::real, [=](const Value &v) { tracks->setMinimunTime(real(v)); }},
        {key::preAttack, Kind::real, [=](const Value &v) { tracks->setPreAttack(real(v)); }},
        {key::postRelease, Kind::real, [=](const Value &v) { tracks->setPostRelease(real(v)); }},
        {homeKey::crossFade, Kind::flag, [=](const Value &v) { tracks->setCrossFade(flag(v)); }},
        {homeKey::isRoutingActive, Kind::flag, [=](const Value &v) { routes->setRoutingActive(flag(v)); }},
    };
}

// The stored classes, or the templates when none are stored (then written) or none can be read
// (then the stored text is kept).
void loadInstrumentClasses(Preferences &preferences, InstrumentClassNotifier &classes) {
    const QString name = QString::fromLatin1(homeKey::classesConfig);
    // The list is emptied first, so a second load replaces the classes instead of adding to them.
    classes.instruments.clear();
    const std::optional<QVariant> stored = preferences.value(name);
    if (!stored) {
        // Nothing stored yet: the templates are put in the store and written back, so the next
        // load reads them like a user's own list.
        classes.addTemplateInstruments();
        Json list = Json::array();
        for (const InstrumentClass &instrumentClass : classes.instruments) {
            list.push_back(instrumentClass.toJson());
        }
        preferences.setValue(name, QString::fromStdString(list.dump(2)));
        return;
    }
    const std::optional<Json> list = parseJson(stored->toString());
    if (!list || !list->is_array()) {
        logWrongKind(name, Kind::mapList, *stored);
        classes.addTemplateInstruments();
        return;
    }
    // Entries are converted one by one, so a faulty class costs only itself: of three entries with
    // one unreadable, two are loaded.
    for (const Json &entry : *list) {
        try {
            classes.addInstrument(InstrumentClass::fromJson(entry));
        } catch (const std::exception &error) {
            logDebug(u"A stored instrument class was left out: "_s + QString::fromUtf8(error.what()), LogLevel::error);
        }
    }
    // Templates step in here only when there were entries and none could be used. A stored empty
    // list is taken at its word and leaves the store without classes.
    if (classes.instruments.empty() && !list->empty()) {
        logWrongKind(name, Kind::mapList, *stored);
        classes.addTemplateInstruments();
    }
}

} // namespace

void storeCurrentVersion(Preferences &preferences, const QString &version) {
    const QString name = QString::fromLatin1(homeKey::currentVersion);
    // A missing version compares unequal to the given one, so the first start writes it; an equal
    // version causes no write.
    if (preferences.getString(name) != version) {
        preferences.setValue(name, version);
    }
}

namespace {

// Every value is read before the first store hears of any. `wanted` picks the keys; none: all.
void applyImportSettings(Preferences &preferences, ProviderContainer &providers,
                         const std::function<bool(const char *key)> &wanted) {
    loadInstrumentClasses(preferences, *providers.read(instrumentProvider));

    std::vector<Setting> settings = importSettings(providers);
    // An empty std::function means no filter. Rows are removed before any is read, so a key that
    // was filtered out is neither read nor logged.
    if (wanted) {
        std::erase_if(settings, [&](const Setting &setting) { return !wanted(setting.key); });
    }
    std::vector<std::optional<Value>> values;
    values.reserve(settings.size());
    for (const Setting &setting : settings) {
        const QString name = QString::fromLatin1(setting.key);
        std::optional<Value> value = readAs(preferences, name, setting.kind);
        if (!value) {
            // A key that was never stored is normal and stays silent; only a value that exists but
            // cannot be read as its kind is logged.
            if (const std::optional<QVariant> stored = preferences.value(name)) {
                logWrongKind(name, setting.kind, *stored);
            }
        }
        values.push_back(std::move(value));
    }
    // values has one slot for each row left in settings, in the same order, so one index serves
    // both. An empty slot skips the setter, and the store keeps what it had.
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (values[i]) {
            settings[i].apply(*values[i]);
        }
    }
}

} // namespace

void loadExportPreferences(Preferences &preferences, ProviderContainer &providers) {
    // The Export screen leaves Logic Pro's variants alone.
    static const std::set<std::string_view> exportKeys{
        homeKey::moveTracks,           key::presetName,          key::trackHeight,
        key::colorCodeSettings,        key::isStereoMonoActive,  key::stereoMono,
        key::importSettings,           key::clipRenameSettings,  key::trackRenameSettings,
        key::renamingStyle,            key::isStripSilenceActive, key::stripTreshold,
        key::stripDuration,            key::clipStart,           key::clipEnd,
        homeKey::crossFade,            homeKey::isRoutingActive};
    // The keys are compared as string_view, by their characters and not by pointer, which is why
    // the set can look up the const char * it is given.
    applyImportSettings(preferences, providers, [](const char *name) { return exportKeys.contains(name); });
    const QString firstRun = QString::fromLatin1(homeKey::isPreferencesSet);
    // Adds the flag as false only when it is absent, so a value of true written earlier survives.
    if (!preferences.contains(firstRun)) {
        preferences.setValue(firstRun, false);
    }
}

bool loadImportPreferences(Preferences &preferences, ProviderContainer &providers, const QString &version) {
    applyImportSettings(preferences, providers, {});

    storeCurrentVersion(preferences, version);

    const QString firstRun = QString::fromLatin1(homeKey::isPreferencesSet);
    // On the first run the flag is created as false and the answer is false. Later the stored flag
    // decides: true gives true, while false and an unreadable value give false.
    if (!preferences.contains(firstRun)) {
        preferences.setValue(firstRun, false);
        return false;
    }
    const std::optional<bool> done = preferences.getBool(firstRun);
    if (!done) {
        logWrongKind(firstRun, Kind::flag, *preferences.value(firstRun));
    }
    return done.value_or(false);
}

} // namespace kavrin
