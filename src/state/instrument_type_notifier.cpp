/*
 * Keeps the catalogue of instrument types and writes the custom ones to the preferences. The
 * constructor fills in the built-in types and starts mergeStoredTypes, which later appends the
 * stored types and sets merged_. Until then startSave only notes in saveAfterMerge_ that a save is
 * due, because writing earlier would drop stored types not yet in the list. Changes notify
 * listeners first and save afterwards, and a failed background save is logged, not thrown.
 */
#include "state/instrument_type_notifier.h"

#include "base/async/errors.h"
#include "base/utils/bounded_json.h"
#include "base/utils/log.h"
#include "models/import/instrument_catalogue.h"
#include "models/json_read.h"

#include <QCoroTimer>

#include <algorithm>
#include <utility>
#include <chrono>

namespace kavrin {

namespace {

std::vector<InstrumentType>::iterator findById(std::vector<InstrumentType> &types, const QString &id) {
    return std::find_if(types.begin(), types.end(), [&](const InstrumentType &type) { return type.id == id; });
}

} // namespace

InstrumentTypeNotifier::InstrumentTypeNotifier(std::shared_ptr<Preferences> preferences)
    : instrumentTypes(builtInTypes()), preferences_(std::move(preferences)) {
    // work_ is the last member declared, so it is built after, and destroyed before, the members
    // its tasks use.
    work_.start(mergeStoredTypes(this, alive_));
}

InstrumentTypeNotifier::~InstrumentTypeNotifier() = default;

std::vector<InstrumentType> InstrumentTypeNotifier::builtInTypes() {
    std::vector<InstrumentType> types;
    types.reserve(builtInInstrumentTypes.size());
    for (const CatalogueType &type : builtInInstrumentTypes) {
        types.push_back({QString::fromUtf8(type.id), QString::fromUtf8(type.name), false});
    }
    return types;
}

StoredInstrumentTypes InstrumentTypeNotifier::readStored(const QVariant &stored) {
    StoredInstrumentTypes read;
    // Refusing the whole value leaves exactly one reason in unreadable and no types;
    // loadCustomInstrumentTypes relies on that when it takes the first reason.
    const auto refuse = [&read](const QString &why) {
        read.unreadable << why;
        read.wholeUnreadable = true;
        return read;
    };
    if (!stored.canConvert<QString>()) {
        return refuse(QStringLiteral("The stored custom instrument types are not a text"));
    }
    ParsedJson outcome;
    const Json list = parseBoundedJson<Json>(&outcome, stored.toString().toStdString());
    if (outcome.tooDeep) {
        return refuse(QStringLiteral("The stored custom instrument types nest deeper than %1 levels").arg(maxJsonDepth));
    }
    if (list.is_discarded()) {
        return refuse(QStringLiteral("The stored custom instrument types are not JSON"));
    }
    if (!list.is_array()) {
        return refuse(QStringLiteral("The stored custom instrument types are not a list"));
    }
    // Each entry has its own try, so a bad one costs only itself: of three entries with the second
    // unreadable, types gets the first and third, and unreadable gets one message naming entry 1,
    // as the index counts from 0.
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            read.types.push_back(InstrumentType::fromJson(list[i]));
        } catch (const std::exception &error) {
            read.unreadable << QStringLiteral("Stored custom instrument type %1 (%2) can't be read: %3")
                                   .arg(i)
                                   .arg(QString::fromStdString(list[i].dump()), errorText(error));
        }
    }
    return read;
}

namespace {

void logUnreadable(const StoredInstrumentTypes &read) {
    for (const QString &why : read.unreadable) {
        logDebug(why, LogLevel::error);
    }
}

} // namespace

// Only reads: the list in memory, the backup and savesHeld_ stay as they are.
QCoro::Task<std::vector<InstrumentType>> InstrumentTypeNotifier::loadCustomInstrumentTypes() {
    if (!preferences_) {
        throw StateError("No preferences store");
    }
    const std::optional<QVariant> stored = preferences_->value(QString::fromLatin1(storageKey));
    if (!stored) {
        co_return std::vector<InstrumentType>{};
    }
    StoredInstrumentTypes read = readStored(*stored);
    if (read.wholeUnreadable) {
        throw Failure(read.unreadable.front());
    }
    logUnreadable(read);
    co_return std::move(read.types);
}

bool InstrumentTypeNotifier::backUp(const QVariant &stored) {
    try {
        preferences_->setValue(QString::fromLatin1(backupKey), stored);
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("The unreadable custom instrument types could not be copied, so they are never "
                                "overwritten in this run: ") +
                     errorText(error),
                 LogLevel::error);
        return false;
    }
    logInfo(QStringLiteral("The stored custom instrument types were copied to %1 as they were")
                .arg(QString::fromLatin1(backupKey)));
    return true;
}

QCoro::Task<> InstrumentTypeNotifier::mergeStoredTypes(InstrumentTypeNotifier *self, std::weak_ptr<int> alive) {
    // Let whoever made the store see the built-in list first, as the catalogue promises.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The store may have been destroyed during the wait, so self is off limits until this test.
    // Nothing below suspends again, so one test is enough.
    if (alive.expired()) {
        co_return;
    }
    std::vector<InstrumentType> loaded;
    // Listeners hear of the merge when a list (or nothing) was found, not when it was unreadable.
    bool notify = self->preferences_ != nullptr;
    if (self->preferences_) {
        std::optional<QVariant> stored;
        try {
            stored = self->preferences_->value(QString::fromLatin1(storageKey));
        } catch (const std::exception &error) {
            // What is stored is unknown, so nothing may replace it.
            logDebug(QStringLiteral("The stored custom instrument types could not be read: ") + errorText(error),
                     LogLevel::error);
            self->savesHeld_ = true;
            notify = false;
        }
        if (stored) {
            StoredInstrumentTypes read = readStored(*stored);
            logUnreadable(read);
            // One bad entry is enough to need the copy, because the next save writes just the
            // types in memory and would lose that entry. Without a copy, saves stay held for the
            // life of this object.
            if (!read.unreadable.isEmpty() && !self->backUp(*stored)) {
                self->savesHeld_ = true;
            }
            loaded = std::move(read.types);
            notify = !read.wholeUnreadable;
        }
    }
    for (InstrumentType &type : loaded) {
        // A type already in the list wins over a stored one with the same id, whether built in or
        // added during the wait.
        if (findById(self->instrumentTypes, type.id) == self->instrumentTypes.end()) {
            self->instrumentTypes.push_back(std::move(type));
        }
    }
    // Set before the postponed save, since startSave would otherwise only raise saveAfterMerge_
    // again. If 'a' was stored and custom type 'b' was added during the wait, that save writes
    // both.
    self->merged_ = true;
    if (notify) {
        self->notifyListeners();
    }
    if (std::exchange(self->saveAfterMerge_, false)) {
        self->startSave();
    }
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
    // Read before erase, which invalidates the iterator.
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
    // Taken from the old entry, because the replacement carries the argument's isCustom. A custom
    // entry replaced by one that isn't still has to leave the stored list.
    const bool wasCustom = found->isCustom;
    *found = InstrumentType{type.id, newName, type.isCustom};
    notifyListeners();
    if (wasCustom) {
        startSave();
    }
}

QString InstrumentTypeNotifier::storedText(const std::vector<InstrumentType> &types) {
    // Without custom types this gives "[]", so removing the last one overwrites the stored list
    // with an empty one, which readStored accepts.
    Json list = Json::array();
    for (const InstrumentType &type : types) {
        if (type.isCustom) {
            list.push_back(type.toJson());
        }
    }
    return QString::fromStdString(list.dump());
}

// Tests neither merged_ nor savesHeld_; saveCustomTypesChecked does so before calling it.
QCoro::Task<> InstrumentTypeNotifier::saveCustomInstrumentTypes(std::shared_ptr<Preferences> preferences) {
    if (!preferences) {
        throw StateError("No preferences store");
    }
    preferences->setValue(QString::fromLatin1(storageKey), storedText(instrumentTypes));
    co_return;
}

QCoro::Task<> InstrumentTypeNotifier::saveCustomTypesChecked() {
    if (!merged_) {
        // Saving now would replace the stored list before it was read.
        saveAfterMerge_ = true;
        co_return;
    }
    // Tested after merged_, since the merge is what decides whether saves are held.
    if (savesHeld_) {
        throw StateError("Custom instruments not saved: the stored list could not be kept safe");
    }
    co_await saveCustomInstrumentTypes(preferences_);
}

void InstrumentTypeNotifier::startSave() {
    // saveCustomTypesChecked returns normally when it postpones a save, so without this test the
    // log would report a save that hasn't happened.
    if (!merged_) {
        saveAfterMerge_ = true;
        return;
    }
    // The pointer comes in as a parameter, which the coroutine copies into its frame. A captured
    // one would live in the lambda object, which is gone after this statement while the task may
    // still be running.
    work_.start([](InstrumentTypeNotifier *self) -> QCoro::Task<> {
        try {
            co_await self->saveCustomTypesChecked();
            logDebug(QStringLiteral("Custom instruments saved to storage"), LogLevel::debug);
        } catch (const std::exception &error) {
            logDebug(QStringLiteral("Error saving custom instruments: ") + errorText(error),
                     self->savesHeld_ ? LogLevel::error : LogLevel::debug);
        }
    }(this));
}

} // namespace kavrin
