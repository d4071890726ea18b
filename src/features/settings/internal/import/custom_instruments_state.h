#pragma once

#include "models/import/instrument_type.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class InstrumentClassNotifier;
class InstrumentTypeNotifier;

// A selected type that other classes hold too, with their display names in list order.
struct InstrumentConflict {
    InstrumentType type;
    QStringList classNames;
};

// What the custom instruments dialog edits: which types the class ticks, in which order, and the
// names types will carry. Nothing reaches the stores before commit().
class CustomInstrumentsState {
public:
    CustomInstrumentsState(std::shared_ptr<InstrumentTypeNotifier> catalogue,
                           std::shared_ptr<InstrumentClassNotifier> classes, int classIndex);

    const int classIndex;
    int _tabIndex = 0;
    // Lower-cased, untrimmed.
    QString _defaultQuery;
    QString _customQuery;
    std::vector<InstrumentType> _selectedDefaultTypes;
    std::vector<InstrumentType> _selectedCustomTypes;
    std::vector<InstrumentType> _initialDefaultInstruments;
    std::vector<InstrumentType> _initialCustomInstruments;
    QStringList _newCustomIds;
    QStringList _deletedCustomIds;
    std::optional<QString> _editingId;

    // The name each type will carry after Save, in insertion order.
    QString pendingName(const QString &id) const { return pendingNames_.value(id); }
    bool hasPendingName(const QString &id) const { return pendingNames_.contains(id); }

    QString shownName(const InstrumentType &type) const;
    QString className() const;
    bool classExists() const;

    // The lists the two tabs show now, their queries applied: ticked types first.
    std::vector<InstrumentType> defaultList() const;
    std::vector<InstrumentType> customList() const;

    void _toggleInstrumentType(const InstrumentType &type, bool ticked);
    void _onReorder(int oldIndex, int newIndex, bool isCustom, const std::vector<InstrumentType> &shown);
    // Returns the new type's id; `newId` gives it (a UUID v4 text unless a test says otherwise).
    QString _addNewCustomInstrument(const std::function<QString()> &newId = {});
    int _getNextCustomNumber() const;
    bool _isNameDuplicate(const QString &name, const QString &id) const;
    // A name that passed _isNameDuplicate becomes the type's pending name.
    void acceptName(const QString &id, const QString &name);
    void _deleteCustomInstrument(const InstrumentType &type);

    // Save, step by step: the selected types other classes hold, the removal the user agreed
    // to, then the store calls.
    std::vector<InstrumentType> selected() const;
    std::vector<InstrumentConflict> conflicts() const;
    void removeFromOtherClasses(const std::vector<InstrumentConflict> &conflicts);
    // True when custom types of the catalogue changed, which their store then saves.
    bool commit();
    void cancel();

private:
    const InstrumentType *catalogueType(const QString &id) const;
    void fillPendingNames();

    std::shared_ptr<InstrumentTypeNotifier> catalogue_;
    std::shared_ptr<InstrumentClassNotifier> classes_;
    QHash<QString, QString> pendingNames_;
    QStringList pendingOrder_;
};

// The conflict confirmation's title and text for the class named `className`.
QString conflictTitle(const std::vector<InstrumentConflict> &conflicts);
QString conflictMessage(const std::vector<InstrumentConflict> &conflicts, const QString &className);

} // namespace kavrin
