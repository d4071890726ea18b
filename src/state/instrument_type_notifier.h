#pragma once

#include "base/async/task_scope.h"
#include "models/change_notifier.h"
#include "models/import/instrument_type.h"
#include "state/preferences.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace kavrin {

// What a stored list of custom types holds: the types that could be read, and why each other
// part could not.
struct StoredInstrumentTypes {
    std::vector<InstrumentType> types;
    QStringList unreadable;
    // Nothing of it could be read as a list.
    bool wholeUnreadable = false;
};

// The catalogue of instrument types: the built-in ones, then the user's custom types, which are
// kept in the preferences and merged in shortly after the store is made. A stored list that can't
// be read in full is copied under backupKey before anything else, and no save replaces it before
// that copy is made and the merge has run.
class InstrumentTypeNotifier : public ChangeNotifier {
public:
    static constexpr char storageKey[] = "custom_instrument_types";
    static constexpr char backupKey[] = "custom_instrument_types_backup";

    // Starts the merge of the stored custom types without waiting for it.
    explicit InstrumentTypeNotifier(std::shared_ptr<Preferences> preferences);
    ~InstrumentTypeNotifier() override;

    // In catalogue order; ids compare exactly.
    std::vector<InstrumentType> instrumentTypes;

    static std::vector<InstrumentType> builtInTypes();

    // The stored custom types; none when nothing was stored. Entries that can't be read are logged
    // at error level and left out. Fails on a stored value that is not a JSON array.
    QCoro::Task<std::vector<InstrumentType>> loadCustomInstrumentTypes();
    // Reads a stored value entry by entry.
    static StoredInstrumentTypes readStored(const QVariant &stored);
    // Whether the start-up merge has run (also when it found nothing or gave up on a bad value).
    bool storedTypesMerged() const { return merged_; }

    // Silent when the id is there already; saves when the new type is custom.
    void addInstrumentType(const InstrumentType &type);
    // Removes the first type with the id; saves when it was custom.
    void removeInstrumentType(const InstrumentType &type);
    // Replaces the first type with the id by one with the new name; saves when it was custom.
    void updateInstrumentTypeName(const InstrumentType &type, const QString &newName);

    // Writes the custom types as they are now.
    QCoro::Task<> saveCustomInstrumentTypes(std::shared_ptr<Preferences> preferences);
    // The save each change of a custom type starts, for a caller that must tell the user when it
    // failed: fails with the reason, also when the stored list is held back from being overwritten.
    // Before the stored list is in, the save waits for it as ever and this completes.
    QCoro::Task<> saveCustomTypesChecked();
    // The stored form: a compact JSON array of {"id","name","isCustom"} for the custom types.
    static QString storedText(const std::vector<InstrumentType> &types);

private:
    static QCoro::Task<> mergeStoredTypes(InstrumentTypeNotifier *self, std::weak_ptr<int> alive);
    // Copies an unreadable stored value under backupKey; false when the copy could not be made.
    bool backUp(const QVariant &stored);
    void startSave();

    std::shared_ptr<Preferences> preferences_;
    // Expires with the store, so a merge still waiting for its turn finds it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool merged_ = false;
    // A change came before the merge; it is saved once the stored list is in.
    bool saveAfterMerge_ = false;
    // The stored list could not be read and not be copied either: it is never overwritten.
    bool savesHeld_ = false;
    // The merge and the saves belong to the store.
    TaskScope work_;
};

} // namespace kavrin
