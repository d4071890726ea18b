#include "features/settings/internal/settings_actions/import_presets.h"

#include "base/async/errors.h"
#include "base/utils/bounded_json.h"
#include "base/utils/log.h"
#include "base/utils/regular_file.h"
#include "state/providers.h"
#include "ui/platform/file_dialogs.h"
#include "ui/shell/app_context.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>
#include <vector>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;
namespace key = importSettingKey;

constexpr char kExtension[] = ".zelta";
constexpr qint64 kMaxPresetBytes = 1024 * 1024;
constexpr char kClassesKey[] = "instrument_classes";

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

Failure presetFailure(const QString &path, const QString &reason) {
    return Failure(u"The preset \""_s + QFileInfo(path).fileName() + u"\" was not loaded: "_s + reason);
}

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
    if (!id || !id->is_string() || id->get_ref<const std::string &>().empty()) {
        return u"its id is not a non-empty text"_s;
    }
    const Json *color = json::find(entry, "color");
    const bool colorFits = color && ((color->is_number_unsigned() && color->get<quint64>() <= 0xFFFFFFFFull) ||
                                     (color->is_number_integer() && color->get<qint64>() >= 0 &&
                                      color->get<qint64>() <= 0xFFFFFFFFll));
    if (!colorFits) {
        return u"its colour is not an integer from 0 to 0xFFFFFFFF"_s;
    }
    const Json *types = json::find(entry, "types");
    if (!types || !types->is_array()) {
        return u"its types are not a list"_s;
    }
    for (const Json &type : *types) {
        if (QString problem = checkType(type); !problem.isEmpty()) {
            return problem;
        }
    }
    for (const char *textKey : {"name", "route"}) {
        if (const Json *value = json::find(entry, textKey); value && !value->is_string()) {
            return u"its \""_s + QString::fromLatin1(textKey) + u"\" is not a text"_s;
        }
    }
    return {};
}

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
            throw presetFailure(path, u"class %1: "_s.arg(i + 1) + problem);
        }
        classes.push_back(InstrumentClass::fromJson((*list)[i]));
    }
    return classes;
}

// The preset's object, or none for an export preset.
std::optional<Json> readPresetFile(const QString &path) {
    QFile file;
    if (const auto refused = openRegularFile(file, path)) {
        throw presetFailure(path, u"it cannot be read ("_s + *refused + u")"_s);
    }
    // Read one byte past the bound, so a file that grows or lies about its size is still caught.
    const QByteArray bytes = file.read(kMaxPresetBytes + 1);
    if (bytes.size() > kMaxPresetBytes) {
        throw presetFailure(path, u"it is larger than 1 MiB"_s);
    }
    ParsedJson outcome;
    Json preset = parseBoundedJson<Json>(&outcome, bytes.begin(), bytes.end());
    if (outcome.tooDeep) {
        throw presetFailure(path, u"it nests deeper than %1 levels"_s.arg(maxJsonDepth));
    }
    if (preset.is_discarded()) {
        throw presetFailure(path, u"it is not valid JSON"_s);
    }
    if (!preset.is_object()) {
        throw presetFailure(path, u"it does not hold a JSON object"_s);
    }
    if (preset.contains("version")) {
        return std::nullopt;
    }
    return preset;
}

struct Step {
    const char *key;
    std::function<void(const Json &value)> apply;
};

// Names the kind of value found, never the value: it may be huge or nested deep.
QString typeError(const char *expected, const Json &value) {
    return u"expected "_s + QString::fromLatin1(expected) + u", got "_s + QString::fromLatin1(json::typeWord(value));
}

void applySteps(const Json &preset, InstrumentNotifier &settings) {
    const auto text = [](void (InstrumentNotifier::*setter)(const QString &), InstrumentNotifier &store) {
        return [setter, &store](const Json &value) {
            if (!value.is_string()) {
                throw Failure(typeError("a text", value));
            }
            (store.*setter)(QString::fromStdString(value.get_ref<const std::string &>()));
        };
    };
    const auto flag = [](void (InstrumentNotifier::*setter)(bool), InstrumentNotifier &store) {
        return [setter, &store](const Json &value) {
            if (!value.is_boolean()) {
                throw Failure(typeError("a flag", value));
            }
            (store.*setter)(value.get<bool>());
        };
    };
    // A number written without a fraction is refused, as the preset format has always done.
    const auto real = [](void (InstrumentNotifier::*setter)(double), InstrumentNotifier &store) {
        return [setter, &store](const Json &value) {
            if (!value.is_number_float()) {
                throw Failure(typeError("a number with a fraction", value));
            }
            (store.*setter)(value.get<double>());
        };
    };
    const std::vector<Step> steps = {
        {key::clipRenameSettings, text(&InstrumentNotifier::setClipRenameSettings, settings)},
        {key::trackRenameSettings, text(&InstrumentNotifier::setTrackRenameSettings, settings)},
        {key::isStripSilenceActive, flag(&InstrumentNotifier::setStripSilenceActive, settings)},
        {key::isStereoMonoActive, flag(&InstrumentNotifier::setStereoMonoActive, settings)},
        {key::stripTreshold, real(&InstrumentNotifier::setStripTreshold, settings)},
        {key::stripDuration, real(&InstrumentNotifier::setStripDuration, settings)},
        {key::clipStart, real(&InstrumentNotifier::setClipStart, settings)},
        {key::clipEnd, real(&InstrumentNotifier::setClipEnd, settings)},
        {key::colorCodeSettings, text(&InstrumentNotifier::setColorCodeSetting, settings)},
        {key::colorCodeSettingsLogic, text(&InstrumentNotifier::setColorCodeSettingLogic, settings)},
    };
    for (const Step &step : steps) {
        try {
            const Json *value = json::find(preset, step.key);
            if (!value) {
                throw Failure(u"missing"_s);
            }
            step.apply(*value);
        } catch (const std::exception &error) {
            logDebug(u"Error loading "_s + QString::fromLatin1(step.key) + u": "_s + errorText(error),
                     LogLevel::error);
        }
    }
}

} // namespace

QString presetNameFromPath(const QString &path) {
    return path.section(u'/', -1).remove(QString::fromLatin1(kExtension));
}

QCoro::Task<> saveSettingsToFile(AppContext &context, QWidget *anchor, std::optional<QString> presetName) {
    const auto settings = context.providers.read(instrumentNotifierProvider);
    const auto classes = context.providers.read(instrumentProvider);
    const std::string text = importPresetJson(*settings, classes->instruments).dump();

    const std::optional<QString> chosen =
        co_await fileDialogsOf(context).saveFile(anchor, presetName.value_or(QString()), {u"zelta"_s});
    if (!chosen) {
        co_return;
    }
    QString path = *chosen;
    if (!path.endsWith(QString::fromLatin1(kExtension))) {
        path += QString::fromLatin1(kExtension);
    }
    // QSaveFile replaces the old file only once the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit()) {
        throw Failure(u"The preset \""_s + QFileInfo(path).fileName() + u"\" was not saved: "_s + file.errorString());
    }
    settings->setPresetName(presetNameFromPath(*chosen));
}

QCoro::Task<> loadSettingsFromFile(AppContext &context, QWidget *anchor) {
    const std::optional<QString> path = co_await fileDialogsOf(context).openFile(anchor, {u"zelta"_s});
    if (!path) {
        co_return;
    }
    const std::optional<Json> preset = readPresetFile(*path);
    if (!preset) {
        co_return;
    }
    std::vector<InstrumentClass> classList = readClasses(*path, *preset);

    const auto settings = context.providers.read(instrumentNotifierProvider);
    const auto classes = context.providers.read(instrumentProvider);
    applySteps(*preset, *settings);
    settings->setPresetName(presetNameFromPath(*path));
    classes->resetInstruments();
    for (InstrumentClass &instrumentClass : classList) {
        classes->addInstrument(std::move(instrumentClass));
    }
}

} // namespace kavrin
