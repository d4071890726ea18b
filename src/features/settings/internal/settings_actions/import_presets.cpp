/*
 * Saves the import settings and instrument classes as one JSON file and loads them back. Loading
 * runs in two halves: the file is read with a size bound, parsed, and its classes and settings are
 * checked, and only then are the stores changed. The table from presetSettings() pairs a check
 * with a setter for each key, and both the checking and the applying pass walk that same table.
 * Every refusal is thrown as a Failure naming the file, so nothing after it runs.
 */
#include "features/settings/internal/settings_actions/import_presets.h"

#include "base/async/errors.h"
#include "base/utils/bounded_json.h"
#include "base/utils/log.h"
#include "base/utils/regular_file.h"
#include "features/settings/settings_needs.h"
#include "state/providers.h"
#include "ui/platform/file_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>
#include <vector>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;
namespace key = importSettingKey;

// Saving appends this when it is missing and presetNameFromPath() strips it, so both must use the
// same text.
constexpr char kExtension[] = ".zelta";
constexpr qint64 kMaxPresetBytes = 1024 * 1024;
constexpr char kClassesKey[] = "instrument_classes";

// Builds the whole preset in memory without touching a file. A setting that is to be loaded again
// needs the same key here and in presetSettings().
Json importPresetJson(const InstrumentNotifier &settings, const std::vector<InstrumentClass> &classes) {
    Json preset = Json::object();
    preset[key::renamingStyle] = settings.renamingStyle;
    preset[key::importSettings] = settings.importSettings;
    preset[key::importSettingsLogic] = settings.importSettingsLogic;
    preset[key::clipRenameSettings] = settings.clipRenameSettings;
    preset[key::clipRenameSettingsLogic] = settings.clipRenameSettingsLogic;
    preset[key::trackRenameSettings] = settings.trackRenameSettings;
    preset[key::isStripSilenceActive] = settings.isStripSilenceActive;
    preset[key::isStereoMonoActive] = settings.isStereoMonoActive;
    preset[key::stripTreshold] = settings.stripTreshold;
    preset[key::stripDuration] = settings.stripDuration;
    preset[key::clipStart] = settings.clipStart;
    preset[key::clipEnd] = settings.clipEnd;
    preset[kClassesKey] = json::toJsonList(classes);
    preset[key::colorCodeSettings] = settings.colorCodeSettings;
    preset[key::colorCodeSettingsLogic] = settings.colorCodeSettingsLogic;
    return preset;
}

// Returns the failure and leaves the throw to the caller, so the exit stays visible there. Only
// the file's name goes into the message, not its folder.
Failure presetFailure(const QString &path, const QString &reason) {
    return Failure(u"The preset \""_s + QFileInfo(path).fileName() + u"\" was not loaded: "_s + reason);
}

// Returns an empty text when the type fits, otherwise the first problem found. The id is required,
// while "name" and "isCustom" may be missing but not of another kind.
QString checkType(const Json &type) {
    if (!type.is_object()) {
        return u"a type is not an object"_s;
    }
    const Json *id = json::find(type, "id");
    if (!id || !id->is_string()) {
        return u"a type has no text id"_s;
    }
    if (const Json *name = json::find(type, "name"); name && !name->is_string()) {
        return u"a type's name is not a text"_s;
    }
    if (const Json *custom = json::find(type, "isCustom"); custom && !custom->is_boolean()) {
        return u"a type's \"isCustom\" is not a flag"_s;
    }
    return {};
}

// Empty when the class can be taken as it is.
QString checkClass(const Json &entry) {
    if (!entry.is_object()) {
        return u"it is not an object"_s;
    }
    const Json *id = json::find(entry, "id");
    // The order counts: get_ref throws on a value that is no string, so the kind is tested before
    // the text is looked at.
    if (!id || !id->is_string() || id->get_ref<const std::string &>().empty()) {
        return u"its id is not a non-empty text"_s;
    }
    const Json *color = json::find(entry, "color");
    // A parsed non-negative integer is normally held as unsigned, and the second half accepts one
    // held as signed. 4294967295 fits; 4294967296, -1 and 1.0 do not, the last because it is held
    // as a floating-point number.
    const bool colorFits = color && ((color->is_number_unsigned() && color->get<quint64>() <= 0xFFFFFFFFull) ||
                                     (color->is_number_integer() && color->get<qint64>() >= 0 &&
                                      color->get<qint64>() <= 0xFFFFFFFFll));
    if (!colorFits) {
        return u"its colour is not an integer from 0 to 0xFFFFFFFF"_s;
    }
    // The list must be there, but it may be empty.
    const Json *types = json::find(entry, "types");
    if (!types || !types->is_array()) {
        return u"its types are not a list"_s;
    }
    for (const Json &type : *types) {
        if (QString problem = checkType(type); !problem.isEmpty()) {
            return problem;
        }
    }
    // Both texts are optional, so only a value of the wrong kind is refused.
    for (const char *textKey : {"name", "route"}) {
        if (const Json *value = json::find(entry, textKey); value && !value->is_string()) {
            return u"its \""_s + QString::fromLatin1(textKey) + u"\" is not a text"_s;
        }
    }
    return {};
}

// Builds the classes apart from the store, so a bad entry late in the list costs nothing already
// loaded. A missing list refuses the preset, while an empty one is accepted.
std::vector<InstrumentClass> readClasses(const QString &path, const Json &preset) {
    const Json *list = json::find(preset, kClassesKey);
    if (!list || !list->is_array()) {
        throw presetFailure(path, u"it holds no \"instrument_classes\" list"_s);
    }
    std::vector<InstrumentClass> classes;
    classes.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        const QString problem = checkClass((*list)[i]);
        if (!problem.isEmpty()) {
            // Classes are counted from 1 in the message, so the entry at index 0 is reported as
            // "class 1".
            throw presetFailure(path, u"class %1: "_s.arg(i + 1) + problem);
        }
        // The conversion runs only on an entry that checkClass() has passed.
        classes.push_back(InstrumentClass::fromJson((*list)[i]));
    }
    return classes;
}

// The preset's object, or none for an export preset.
std::optional<Json> readPresetFile(const QString &path) {
    // The opener hands back a reason when it refuses the path, and that reason goes into the
    // message.
    QFile file;
    if (const auto refused = openRegularFile(file, path)) {
        throw presetFailure(path, u"it cannot be read ("_s + *refused + u")"_s);
    }
    // Read one byte past the bound, so a file that grows or lies about its size is still caught.
    const QByteArray bytes = file.read(kMaxPresetBytes + 1);
    // A file of exactly 1048576 bytes passes; one that yields the extra byte is refused before any
    // parsing.
    if (bytes.size() > kMaxPresetBytes) {
        throw presetFailure(path, u"it is larger than 1 MiB"_s);
    }
    ParsedJson outcome;
    Json preset = parseBoundedJson<Json>(&outcome, bytes.begin(), bytes.end());
    // Depth is asked about first, so a file nested too deep gets its own reason and not the one
    // for invalid JSON.
    if (outcome.tooDeep) {
        throw presetFailure(path, u"it nests deeper than %1 levels"_s.arg(maxJsonDepth));
    }
    if (preset.is_discarded()) {
        throw presetFailure(path, u"it is not valid JSON"_s);
    }
    if (!preset.is_object()) {
        throw presetFailure(path, u"it does not hold a JSON object"_s);
    }
    // The key's presence alone decides, whatever its value. importPresetJson() must therefore
    // never write a "version" key, or saved presets would be ignored on loading.
    if (preset.contains("version")) {
        return std::nullopt;
    }
    return preset;
}

// One setting of a preset: how its value is checked and how it is stored.
struct Setting {
    const char *key;
    // Empty when the value fits; otherwise what is wrong with it, never the value itself: it may be
    // huge or nested deep.
    std::function<QString(const Json &value)> check;
    // May run only on a value that check has accepted: it reads the value as the expected kind
    // without testing again.
    std::function<void(const Json &value)> apply;
};

// Gives only the end of a sentence; checkSettings() puts the quoted key in front of it.
QString kindError(const char *expected, const Json &value) {
    return u"must be "_s + QString::fromLatin1(expected) + u", not "_s + QString::fromLatin1(json::typeWord(value));
}

// The setters are bound to the given notifier by reference, so the returned list must not outlive
// it.
std::vector<Setting> presetSettings(InstrumentNotifier &settings) {
    // Only the codes and styles the settings page offers: anything else would reach the import as
    // an option no DAW knows.
    const auto text = [&settings](void (InstrumentNotifier::*setter)(const QString &), QStringList allowed) {
        // The first half of the pair is the check and the second stores the value. The check keeps
        // its own copy of the allowed texts, because the list passed in is gone by the time it
        // runs.
        return std::pair{
            [allowed](const Json &value) -> QString {
                if (!value.is_string()) {
                    return kindError("a text", value);
                }
                // The match is exact and case-sensitive: "None" is accepted for colorCodeSettings,
                // "none" is not.
                if (!allowed.contains(QString::fromStdString(value.get_ref<const std::string &>()))) {
                    return u"must be one of \""_s + allowed.join(u"\", \""_s) + u"\""_s;
                }
                return {};
            },
            [setter, &settings](const Json &value) {
                (settings.*setter)(QString::fromStdString(value.get_ref<const std::string &>()));
            }};
    };
    const auto flag = [&settings](void (InstrumentNotifier::*setter)(bool)) {
        return std::pair{[](const Json &value) { return value.is_boolean() ? QString() : kindError("a flag", value); },
                         [setter, &settings](const Json &value) { (settings.*setter)(value.get<bool>()); }};
    };
    // The bounds of the strip-silence dialog. A whole number is a number too: a file written by
    // hand says 4000 where the app writes 4000.0.
    const auto real = [&settings](void (InstrumentNotifier::*setter)(double), double low, double high) {
        return std::pair{
            [low, high](const Json &value) -> QString {
                if (!value.is_number()) {
                    return kindError("a number", value);
                }
                const double number = value.get<double>();
                // Both ends belong to the range, so a threshold of -96 or 0 passes and 0.5 is
                // refused. The negated form also refuses NaN, for which both comparisons are
                // false.
                if (!(number >= low && number <= high)) {
                    return u"must be a number from %1 to %2"_s.arg(low).arg(high);
                }
                return {};
            },
            [setter, &settings](const Json &value) { (settings.*setter)(value.get<double>()); }};
    };
    // Each helper yields lambdas of its own types; storing them as std::function lets text, flag
    // and number settings share one list.
    const auto setting = [](const char *key, auto checkAndApply) {
        return Setting{key, std::move(checkAndApply.first), std::move(checkAndApply.second)};
    };
    // This order decides which key is named when several are wrong, and the order in which the
    // setters run. Keys of a preset that are not listed here are neither checked nor applied.
    return {
        setting(key::clipRenameSettings, text(&InstrumentNotifier::setClipRenameSettings, {u"1"_s, u"2"_s, u"3"_s})),
        setting(key::trackRenameSettings, text(&InstrumentNotifier::setTrackRenameSettings, {u"1"_s, u"2"_s})),
        setting(key::isStripSilenceActive, flag(&InstrumentNotifier::setStripSilenceActive)),
        setting(key::isStereoMonoActive, flag(&InstrumentNotifier::setStereoMonoActive)),
        setting(key::stripTreshold, real(&InstrumentNotifier::setStripTreshold, -96, 0)),
        setting(key::stripDuration, real(&InstrumentNotifier::setStripDuration, 0, 4000)),
        setting(key::clipStart, real(&InstrumentNotifier::setClipStart, 0, 4000)),
        setting(key::clipEnd, real(&InstrumentNotifier::setClipEnd, 0, 4000)),
        setting(key::colorCodeSettings,
                text(&InstrumentNotifier::setColorCodeSetting, {u"Color palette"_s, u"Default"_s, u"None"_s})),
        setting(key::colorCodeSettingsLogic,
                text(&InstrumentNotifier::setColorCodeSettingLogic,
                     {u"Color palette"_s, u"Default"_s, u"Auto (96)"_s, u"Auto (24)"_s})),
    };
}

// Every value the preset holds is checked before any is stored: a wrong one refuses the whole
// preset, naming its key, and nothing changes.
void checkSettings(const QString &path, const Json &preset, const std::vector<Setting> &settings) {
    // Stops at the first value that does not fit. A missing key is no error at this point.
    for (const Setting &setting : settings) {
        if (const Json *value = json::find(preset, setting.key)) {
            if (const QString problem = setting.check(*value); !problem.isEmpty()) {
                throw presetFailure(path, u"\""_s + QString::fromLatin1(setting.key) + u"\" "_s + problem);
            }
        }
    }
}

// A setting the preset lacks keeps its value, so older presets still load.
void applySettings(const Json &preset, const std::vector<Setting> &settings) {
    for (const Setting &setting : settings) {
        if (const Json *value = json::find(preset, setting.key)) {
            setting.apply(*value);
        } else {
            logDebug(u"Error loading "_s + QString::fromLatin1(setting.key) + u": missing"_s, LogLevel::error);
        }
    }
}

} // namespace

// "/presets/Drums.zelta" gives "Drums". Every ".zelta" in the last part is removed, not just one
// at the end, and the match is case-sensitive.
QString presetNameFromPath(const QString &path) {
    return path.section(u'/', -1).remove(QString::fromLatin1(kExtension));
}

QCoro::Task<> saveSettingsToFile(SettingsNeeds needs, QWidget *anchor, std::optional<QString> presetName) {
    const auto settings = needs.providers.read(instrumentNotifierProvider);
    const auto classes = needs.providers.read(instrumentProvider);
    // The text is made before the file dialog is awaited, so the file holds the settings as they
    // were when saving began, even if they change while the dialog is open.
    const std::string text = importPresetJson(*settings, classes->instruments).dump();

    const std::optional<QString> chosen =
        co_await needs.fileDialogs.saveFile(anchor, presetName.value_or(QString()), {u"zelta"_s});
    if (!chosen) {
        co_return;
    }
    QString path = *chosen;
    // "Drums" becomes "Drums.zelta", while a name that already ends that way is kept.
    if (!path.endsWith(QString::fromLatin1(kExtension))) {
        path += QString::fromLatin1(kExtension);
    }
    // QSaveFile replaces the old file only once the new one is complete.
    QSaveFile file(path);
    // The chain stops at the first step that fails, so errorString() describes that one. Without a
    // successful commit, QSaveFile drops its temporary file and leaves the old one in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit()) {
        throw Failure(u"The preset \""_s + QFileInfo(path).fileName() + u"\" was not saved: "_s + file.errorString());
    }
    // The name can come from the path as chosen, because the extension is stripped whether or not
    // it was there.
    settings->setPresetName(presetNameFromPath(*chosen));
}

QCoro::Task<> loadSettingsFromFile(SettingsNeeds needs, QWidget *anchor) {
    const std::optional<QString> path = co_await needs.fileDialogs.openFile(anchor, {u"zelta"_s});
    if (!path) {
        co_return;
    }
    const std::optional<Json> preset = readPresetFile(*path);
    // An export preset ends the load here, before either store is read.
    if (!preset) {
        co_return;
    }
    std::vector<InstrumentClass> classList = readClasses(*path, *preset);

    const auto settings = needs.providers.read(instrumentNotifierProvider);
    const auto classes = needs.providers.read(instrumentProvider);
    // One list serves both passes, so no setting can be applied without having had its check. It
    // refers to the notifier that `settings` holds for the rest of this function.
    const std::vector<Setting> steps = presetSettings(*settings);
    // This is the last step that can refuse the preset, so it has to stay ahead of every change to
    // the stores.
    checkSettings(*path, *preset, steps);
    applySettings(*preset, steps);
    settings->setPresetName(presetNameFromPath(*path));
    // The reset must come before the loop, or it would act on the classes just added. They go in
    // one by one in the file's order.
    classes->resetInstruments();
    for (InstrumentClass &instrumentClass : classList) {
        // Each class is moved out of the local list, which is not used again afterwards.
        classes->addInstrument(std::move(instrumentClass));
    }
}

} // namespace kavrin
