#pragma once

#include "core/models/change_notifier.h"
#include "core/models/import/instrument_type.h"
#include "state/preferences.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace kavrin {

// The catalogue of instrument types: the built-in ones, then the user's custom types, which are
// kept in the preferences and merged in shortly after the store is made.
class InstrumentTypeNotifier : public ChangeNotifier {
public:
    static constexpr char storageKey[] = "custom_instrument_types";

    // Starts the merge of the stored custom types without waiting for it.
    explicit InstrumentTypeNotifier(std::shared_ptr<Preferences> preferences);
    ~InstrumentTypeNotifier() override;

    // In catalogue order; ids compare exactly.
    std::vector<InstrumentType> instrumentTypes;

    static std::vector<InstrumentType> builtInTypes();

    // The stored custom types; none when nothing was stored. Fails on a stored text that is not a
    // JSON array of types.
    QCoro::Task<std::vector<InstrumentType>> loadCustomInstrumentTypes();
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
    // The stored form: a compact JSON array of {"id","name","isCustom"} for the custom types.
    static QString storedText(const std::vector<InstrumentType> &types);

private:
    static QCoro::Task<> mergeStoredTypes(InstrumentTypeNotifier *self, std::weak_ptr<int> alive);
    void startSave();

    std::shared_ptr<Preferences> preferences_;
    // Expires with the store, so a merge still waiting for its turn finds it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool merged_ = false;
};

} // namespace kavrin
