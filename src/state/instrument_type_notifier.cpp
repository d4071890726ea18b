#include "state/instrument_type_notifier.h"

#include "core/async/detached.h"
#include "core/async/errors.h"
#include "core/models/import/instrument_catalogue.h"
#include "core/models/json_read.h"
#include "core/utils/log.h"

#include <QCoroTimer>

#include <algorithm>
#include <chrono>

namespace kavrin {

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::vector<InstrumentType>::iterator findById(std::vector<InstrumentType> &types, const QString &id) {
    return std::find_if(types.begin(), types.end(), [&](const InstrumentType &type) { return type.id == id; });
}

} // namespace

InstrumentTypeNotifier::InstrumentTypeNotifier(std::shared_ptr<Preferences> preferences)
    : instrumentTypes(builtInTypes()), preferences_(std::move(preferences)) {
    startDetached(mergeStoredTypes(this, alive_));
}

InstrumentTypeNotifier::~InstrumentTypeNotifier() = default;

std::vector<InstrumentType> InstrumentTypeNotifier::builtInTypes() {
    std::vector<InstrumentType> types;
    types.reserve(builtInInstrumentTypes.size());
    for (const CatalogueType &type : builtInInstrumentTypes) {
        types.push_back({fromView(type.id), fromView(type.name), false});
    }
    return types;
}

QCoro::Task<std::vector<InstrumentType>> InstrumentTypeNotifier::loadCustomInstrumentTypes() {
    if (!preferences_) {
        throw StateError("No preferences store");
    }
    const std::optional<QString> stored = preferences_->getString(QString::fromLatin1(storageKey));
    if (!stored) {
        co_return std::vector<InstrumentType>{};
    }
    Json list;
    try {
        list = Json::parse(stored->toStdString());
    } catch (const Json::parse_error &error) {
        throw Failure(
            QStringLiteral("The stored custom instrument types are not JSON: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!list.is_array()) {
        throw Failure("The stored custom instrument types are not a list");
    }
    std::vector<InstrumentType> types;
    for (const Json &element : list) {
        types.push_back(InstrumentType::fromJson(element));
    }
    co_return types;
}

QCoro::Task<> InstrumentTypeNotifier::mergeStoredTypes(InstrumentTypeNotifier *self, std::weak_ptr<int> alive) {
    // Let whoever made the store see the built-in list first, as the catalogue promises.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (alive.expired()) {
        co_return;
    }
    std::vector<InstrumentType> loaded;
    try {
        loaded = co_await self->loadCustomInstrumentTypes();
    } catch (const std::exception &) {
        // A missing or unreadable stored list leaves the built-in catalogue as it is.
        if (!alive.expired()) {
            self->merged_ = true;
        }
        co_return;
    }
    if (alive.expired()) {
        co_return;
    }
    for (InstrumentType &type : loaded) {
        if (findById(self->instrumentTypes, type.id) == self->instrumentTypes.end()) {
            self->instrumentTypes.push_back(std::move(type));
        }
    }
    self->merged_ = true;
    self->notifyListeners();
}

void InstrumentTypeNotifier::addInstrumentType(const InstrumentType &type) {
    if (findById(instrumentTypes, type.id) != instrumentTypes.end()) {
        return;
    }
    instrumentTypes.push_back(type);
    notifyListeners();
    if (type.isCustom) {
        startSave();
    }
}

void InstrumentTypeNotifier::removeInstrumentType(const InstrumentType &type) {
    const auto found = findById(instrumentTypes, type.id);
    if (found == instrumentTypes.end()) {
        return;
    }
    const bool wasCustom = found->isCustom;
    instrumentTypes.erase(found);
    logDebug(QStringLiteral("Removed instrument %1, %2").arg(type.id, type.name), LogLevel::debug);
    notifyListeners();
    if (wasCustom) {
        startSave();
    }
}

void InstrumentTypeNotifier::updateInstrumentTypeName(const InstrumentType &type, const QString &newName) {
    const auto found = findById(instrumentTypes, type.id);
    if (found == instrumentTypes.end()) {
        return;
    }
    const bool wasCustom = found->isCustom;
    *found = InstrumentType{type.id, newName, type.isCustom};
    notifyListeners();
    if (wasCustom) {
        startSave();
    }
}

QString InstrumentTypeNotifier::storedText(const std::vector<InstrumentType> &types) {
    Json list = Json::array();
    for (const InstrumentType &type : types) {
        if (type.isCustom) {
            list.push_back(type.toJson());
        }
    }
    return QString::fromStdString(list.dump());
}

QCoro::Task<> InstrumentTypeNotifier::saveCustomInstrumentTypes(std::shared_ptr<Preferences> preferences) {
    if (!preferences) {
        throw StateError("No preferences store");
    }
    preferences->setValue(QString::fromLatin1(storageKey), storedText(instrumentTypes));
    co_return;
}

void InstrumentTypeNotifier::startSave() {
    startDetached([](InstrumentTypeNotifier *self) -> QCoro::Task<> {
        try {
            co_await self->saveCustomInstrumentTypes(self->preferences_);
            logDebug(QStringLiteral("Custom instruments saved to storage"), LogLevel::debug);
        } catch (const std::exception &error) {
            logDebug(QStringLiteral("Error saving custom instruments: ") + errorText(error), LogLevel::debug);
        }
    }(this));
}

} // namespace kavrin
