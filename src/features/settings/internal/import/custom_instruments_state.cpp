/*
 * Holds the unsaved edits to one instrument class: its ticked types in order, the pending names,
 * and the ids of added and deleted custom types. The lists shown to the user are computed on
 * demand by laying these edits over the shared catalogue. Reordering, ticking, naming, adding and
 * deleting touch this copy alone. The stores change in removeFromOtherClasses(), which takes
 * conflicting types out of other classes, and in commit(), which updates the catalogue first and
 * the class last. cancel() goes back to the selection the state was built with.
 */
#include "features/settings/internal/import/custom_instruments_state.h"

#include "base/utils/log.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_type_notifier.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Captures the id by value, so the predicate keeps working when the id came from an element that
// erase_if moves or destroys.
auto byId(const QString &id) {
    return [id](const InstrumentType &type) { return type.id == id; };
}

bool holds(const std::vector<InstrumentType> &types, const QString &id) {
    return std::any_of(types.begin(), types.end(), byId(id));
}

// As the log has always printed lists: "[a, b]".
QString listText(const QStringList &items) { return u"["_s + items.join(u", "_s) + u"]"_s; }

QString customItems(const std::vector<InstrumentType> &types) {
    QStringList items;
    for (const InstrumentType &type : types) {
        if (type.isCustom) {
            items << type.id + u": "_s + type.name;
        }
    }
    return listText(items);
}

} // namespace

CustomInstrumentsState::CustomInstrumentsState(std::shared_ptr<InstrumentTypeNotifier> catalogue,
                                               std::shared_ptr<InstrumentClassNotifier> classes, int classIndex)
    : classIndex(classIndex), catalogue_(std::move(catalogue)), classes_(std::move(classes)) {
    logDebug(u"Initializing Custom Instruments"_s);
    // An index outside the class list leaves both selections empty. The types are split by
    // isCustom, each part keeping the order they have in the class.
    if (classExists()) {
        for (const InstrumentType &type : classes_->instruments[std::size_t(classIndex)].types) {
            (type.isCustom ? _selectedCustomTypes : _selectedDefaultTypes).push_back(type.copy());
        }
    }
    fillPendingNames();
    // Snapshots for cancel(), taken once the selections are filled.
    _initialDefaultInstruments = _selectedDefaultTypes;
    _initialCustomInstruments = _selectedCustomTypes;
}

void CustomInstrumentsState::fillPendingNames() {
    pendingNames_.clear();
    pendingOrder_.clear();
    // Starts each catalogue type with its stored name as the pending one, so commit() can spot a
    // rename by comparing the two. If an id occurs twice, it keeps its first place in the order
    // and takes the last name.
    for (const InstrumentType &type : catalogue_->instrumentTypes) {
        if (!pendingNames_.contains(type.id)) {
            pendingOrder_ << type.id;
        }
        pendingNames_.insert(type.id, type.name);
    }
}

bool CustomInstrumentsState::classExists() const {
    return classIndex >= 0 && classIndex < int(classes_->instruments.size());
}

QString CustomInstrumentsState::className() const {
    return classExists() ? classes_->instruments[std::size_t(classIndex)].getName() : QString();
}

// A pending name wins over the stored one. The fallback serves types the class holds but the
// catalogue does not, and deleted ones, whose pending name has been removed.
QString CustomInstrumentsState::shownName(const InstrumentType &type) const {
    const auto found = pendingNames_.constFind(type.id);
    return found != pendingNames_.constEnd() ? *found : type.name;
}

// The pointer leads into the catalogue's own list and goes stale when that list changes, so
// commit() copies the type before it passes it to a call that alters the catalogue.
const InstrumentType *CustomInstrumentsState::catalogueType(const QString &id) const {
    const auto &types = catalogue_->instrumentTypes;
    const auto found = std::find_if(types.begin(), types.end(), byId(id));
    return found != types.end() ? &*found : nullptr;
}

// Ticked types come first in the class's order, then the other default types in catalogue order.
// _onReorder relies on the ticked ones being at the front.
std::vector<InstrumentType> CustomInstrumentsState::defaultList() const {
    std::vector<InstrumentType> list;
    for (const InstrumentType &type : _selectedDefaultTypes) {
        list.push_back({type.id, shownName(type), type.isCustom});
    }
    for (const InstrumentType &type : catalogue_->instrumentTypes) {
        if (!type.isCustom && !holds(_selectedDefaultTypes, type.id)) {
            list.push_back({type.id, shownName(type), false});
        }
    }
    if (!_defaultQuery.isEmpty()) {
        std::erase_if(list, [this](const InstrumentType &type) {
            // Expects a query already in lower case. The id counts as well as the name, so a
            // renamed default type can still be found by its id.
            return !type.name.toLower().contains(_defaultQuery) && !type.id.toLower().contains(_defaultQuery);
        });
    }
    return list;
}

std::vector<InstrumentType> CustomInstrumentsState::customList() const {
    std::vector<InstrumentType> list;
    for (const InstrumentType &type : _selectedCustomTypes) {
        list.push_back({type.id, shownName(type), type.isCustom});
    }
    for (const InstrumentType &type : catalogue_->instrumentTypes) {
        // Merges three sources, and each test against the list built so far keeps an id from
        // showing twice. Deleted types are skipped here because they stay in the catalogue until
        // commit().
        if (type.isCustom && !holds(list, type.id) && !_deletedCustomIds.contains(type.id)) {
            list.push_back({type.id, shownName(type), true});
        }
    }
    // Keeps a new instrument visible after it is unticked: it has then left the selection and is
    // not yet in the catalogue, so its id in _newCustomIds is all that remembers it.
    for (const QString &id : _newCustomIds) {
        if (!holds(list, id)) {
            const QString name = hasPendingName(id) ? pendingName(id)
                                                    : u"Custom "_s + QString::number(_getNextCustomNumber());
            list.push_back(InstrumentType::custom(id, name));
        }
    }
    if (!_customQuery.isEmpty()) {
        // The id is left out of this search: new custom types get a UUID by default, and its hex
        // digits would match short queries by chance.
        std::erase_if(list, [this](const InstrumentType &type) { return !type.name.toLower().contains(_customQuery); });
    }
    return list;
}

void CustomInstrumentsState::_toggleInstrumentType(const InstrumentType &type, bool ticked) {
    const InstrumentType copy{type.id, shownName(type), type.isCustom};
    std::vector<InstrumentType> &selection = type.isCustom ? _selectedCustomTypes : _selectedDefaultTypes;
    // Unticking gives up the place in the order, so ticking the same type again puts it last.
    // Ticking one that is already held changes nothing.
    if (!ticked) {
        std::erase_if(selection, byId(type.id));
    } else if (!holds(selection, type.id)) {
        selection.push_back(copy);
    }
}

void CustomInstrumentsState::_onReorder(int oldIndex, int newIndex, bool isCustom,
                                        const std::vector<InstrumentType> &shown) {
    std::vector<InstrumentType> &selection = isCustom ? _selectedCustomTypes : _selectedDefaultTypes;
    if (oldIndex < 0 || oldIndex >= int(shown.size())) {
        return;
    }
    const InstrumentType moved = shown[std::size_t(oldIndex)];
    const auto at = std::find_if(selection.begin(), selection.end(), byId(moved.id));
    // Rows that are not ticked have no place in the selection and cannot be moved.
    if (at == selection.end()) {
        return;
    }
    const int from = int(at - selection.begin());
    // Copied because erase() invalidates the iterator. With A, B, C ticked and A dragged to index
    // 2, the selection becomes B, C, the anchors are A, B, C, and anchor 2 is C, found at 1: the
    // result is B, A, C.
    const InstrumentType entry = *at;
    selection.erase(at);
    std::vector<QString> anchors;
    for (const InstrumentType &type : shown) {
        // The moved type has just left the selection, so it is named explicitly. Without it the
        // anchors would shift by one against newIndex, which counts the dragged row in its old
        // place.
        if (type.id == moved.id || holds(selection, type.id)) {
            anchors.push_back(type.id);
        }
    }
    // An index past the ticked rows, such as a drop among the unticked ones, moves the type to the
    // end.
    int target = int(selection.size());
    if (newIndex >= 0 && newIndex < int(anchors.size())) {
        const QString &anchor = anchors[std::size_t(newIndex)];
        if (anchor == moved.id) {
            // Dropped where it was: it stays there rather than jumping to the end.
            target = from;
        } else {
            const auto found = std::find_if(selection.begin(), selection.end(), byId(anchor));
            target = found != selection.end() ? int(found - selection.begin()) : int(selection.size());
        }
    }
    target = std::clamp(target, 0, int(selection.size()));
    selection.insert(selection.begin() + target, entry);
}

QString CustomInstrumentsState::_addNewCustomInstrument(const std::function<QString()> &newId) {
    const QString id = newId ? newId() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString name = u"Custom "_s + QString::number(_getNextCustomNumber());
    _selectedCustomTypes.push_back(InstrumentType::custom(id, name));
    _newCustomIds << id;
    // Must come before _editingId is set, because accepting a name ends the editing of that id.
    acceptName(id, name);
    _editingId = id;
    return id;
}

// Finds the smallest number from 1 up that is not in use: "Custom 1", "custom 3" and "Ambi" give
// 2. The pattern covers the whole trimmed name, so "Custom 2 b" reserves nothing.
int CustomInstrumentsState::_getNextCustomNumber() const {
    static const QRegularExpression numbered(u"^Custom ([0-9]+)$"_s, QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const InstrumentType &type : catalogue_->instrumentTypes) {
        if (type.isCustom) {
            names << shownName(type);
        }
    }
    for (const QString &id : _newCustomIds) {
        names << (hasPendingName(id) ? pendingName(id) : u"Custom"_s);
    }
    QSet<int> taken;
    for (const QString &name : names) {
        const QRegularExpressionMatch match = numbered.match(name.trimmed());
        if (!match.hasMatch()) {
            continue;
        }
        bool parsed = false;
        const int number = match.captured(1).toInt(&parsed);
        // Digits too long for an int fail to parse and are passed over; counting up from 1 would
        // not reach them anyway.
        if (parsed) {
            taken.insert(number);
        }
    }
    int next = 1;
    while (taken.contains(next)) {
        ++next;
    }
    return next;
}

// Compares trimmed names without regard to case, so " ambi " clashes with "Ambi", and default
// types count too. The type's own id is exempt, which lets a name be submitted again unchanged or
// with other capitals.
bool CustomInstrumentsState::_isNameDuplicate(const QString &name, const QString &id) const {
    const QString wanted = name.trimmed().toLower();
    const auto clashes = [&](const QString &otherId, const QString &otherName) {
        return otherId != id && otherName.trimmed().toLower() == wanted;
    };
    for (const InstrumentType &type : catalogue_->instrumentTypes) {
        if (clashes(type.id, shownName(type))) {
            return true;
        }
    }
    for (const QString &newId : _newCustomIds) {
        // New ids that an earlier commit() put into the catalogue were already covered by the
        // first loop.
        if (catalogueType(newId) == nullptr && clashes(newId, pendingName(newId))) {
            return true;
        }
    }
    return false;
}

void CustomInstrumentsState::acceptName(const QString &id, const QString &name) {
    if (!pendingNames_.contains(id)) {
        // The order lists each id once, at its first naming; later names replace the value without
        // moving it.
        pendingOrder_ << id;
    }
    pendingNames_.insert(id, name);
    if (_editingId == id) {
        _editingId.reset();
    }
}

void CustomInstrumentsState::_deleteCustomInstrument(const InstrumentType &type) {
    std::erase_if(_selectedCustomTypes, byId(type.id));
    _newCustomIds.removeAll(type.id);
    // Only marks the type; the catalogue loses it in commit(). An id added and deleted before any
    // Save has no catalogue entry, so commit() passes over it.
    _deletedCustomIds << type.id;
    // Dropping the pending name also takes the id out of the rename step, so a type about to be
    // removed is not renamed first.
    pendingNames_.remove(type.id);
    pendingOrder_.removeAll(type.id);
    if (_editingId == type.id) {
        _editingId.reset();
    }
}

std::vector<InstrumentType> CustomInstrumentsState::selected() const {
    std::vector<InstrumentType> all = _selectedDefaultTypes;
    all.insert(all.end(), _selectedCustomTypes.begin(), _selectedCustomTypes.end());
    return all;
}

std::vector<InstrumentConflict> CustomInstrumentsState::conflicts() const {
    std::vector<InstrumentConflict> found;
    const std::vector<InstrumentType> chosen = selected();
    for (int index = 0; index < int(classes_->instruments.size()); ++index) {
        if (index == classIndex) {
            continue;
        }
        const InstrumentClass &other = classes_->instruments[std::size_t(index)];
        for (const InstrumentType &type : chosen) {
            if (!holds(other.types, type.id)) {
                continue;
            }
            // One entry per type gathers all its classes: a type held by Drums and Bass gives a
            // single conflict with two names, so the message has one line for it.
            auto entry = std::find_if(found.begin(), found.end(),
                                      [&](const InstrumentConflict &conflict) { return conflict.type.id == type.id; });
            if (entry == found.end()) {
                found.push_back({type, {}});
                entry = found.end() - 1;
            }
            if (!entry->classNames.contains(other.getName())) {
                entry->classNames << other.getName();
            }
        }
    }
    if (found.empty()) {
        logDebug(u"No instruments are selected in other categories"_s);
    } else {
        QStringList entries;
        for (const InstrumentConflict &conflict : found) {
            entries << conflict.type.id + u": "_s + listText(conflict.classNames);
        }
        logDebug(u"Instruments that are already selected in other categories: {"_s + entries.join(u", "_s) + u"}"_s);
    }
    return found;
}

void CustomInstrumentsState::removeFromOtherClasses(const std::vector<InstrumentConflict> &conflicts) {
    for (const InstrumentConflict &conflict : conflicts) {
        for (int index = 0; index < int(classes_->instruments.size()); ++index) {
            if (index == classIndex) {
                continue;
            }
            // Works on a copy and hands it back only if something was erased, so classes without
            // the type are not notified. It matches by id and goes through all other classes,
            // whatever names the conflict lists.
            std::vector<InstrumentType> types = classes_->instruments[std::size_t(index)].types;
            if (std::erase_if(types, byId(conflict.type.id)) > 0) {
                classes_->setTypes(index, std::move(types));
            }
        }
    }
}

bool CustomInstrumentsState::commit() {
    bool customTypesChanged = false;
    // Copies throughout: each store call notifies, and a listener may rebuild from this state.
    const QStringList order = pendingOrder_;
    // Renames, then removals, then additions; the class's types are read from the catalogue after
    // all three, so they carry the final names.
    for (const QString &id : order) {
        const InstrumentType *type = catalogueType(id);
        if (type != nullptr && type->name != pendingName(id)) {
            // Only changes to custom types raise the result, since it tells saveFlow whether the
            // custom types need writing.
            customTypesChanged = customTypesChanged || type->isCustom;
            catalogue_->updateInstrumentTypeName(InstrumentType(*type), pendingName(id));
        }
    }
    for (const QString &id : QStringList(_deletedCustomIds)) {
        if (const InstrumentType *type = catalogueType(id)) {
            customTypesChanged = customTypesChanged || type->isCustom;
            catalogue_->removeInstrumentType(InstrumentType(*type));
        }
    }
    for (const QString &id : QStringList(_newCustomIds)) {
        const QString name = hasPendingName(id) ? pendingName(id) : u"Custom"_s;
        logDebug(u"Processing newly added custom instrument: %1 with name: %2"_s.arg(id, name));
        // A new id is already in the catalogue when Save is pressed again after a failed write,
        // because _newCustomIds is not cleared here. It is then renamed if need be, not added
        // twice.
        if (const InstrumentType *type = catalogueType(id)) {
            if (type->name != name) {
                customTypesChanged = customTypesChanged || type->isCustom;
                catalogue_->updateInstrumentTypeName(InstrumentType(*type), name);
                logDebug(u"Updated existing custom instrument name: %1 to %2"_s.arg(id, name));
            }
        } else {
            catalogue_->addInstrumentType(InstrumentType::custom(id, name));
            customTypesChanged = true;
            logDebug(u"Added new custom instrument type: %1 - %2"_s.arg(id, name));
        }
    }

    logDebug(u"Global types count after operations: "_s + QString::number(catalogue_->instrumentTypes.size()));
    logDebug(u"Custom global types: "_s + customItems(catalogue_->instrumentTypes));
    logDebug(u"Local selected custom instruments: "_s + customItems(_selectedCustomTypes));
    std::vector<InstrumentType> types;
    for (const InstrumentType &chosen : _selectedDefaultTypes) {
        // A default type that has left the catalogue is dropped, while a custom one in the same
        // position is kept below under its shown name.
        if (const InstrumentType *type = catalogueType(chosen.id)) {
            types.push_back(*type);
        }
    }
    for (const InstrumentType &chosen : _selectedCustomTypes) {
        if (const InstrumentType *type = catalogueType(chosen.id)) {
            types.push_back(*type);
            logDebug(u"Added global equivalent for %1: %2"_s.arg(type->id, type->name));
        } else {
            types.push_back({chosen.id, shownName(chosen), chosen.isCustom});
            logDebug(u"Added local type directly for %1: %2"_s.arg(chosen.id, shownName(chosen)));
        }
    }
    QStringList finalItems;
    for (const InstrumentType &type : types) {
        finalItems << u"%1: %2 (custom: %3)"_s.arg(type.id, type.name, type.isCustom ? u"true"_s : u"false"_s);
    }
    logDebug(u"Final combined instruments: "_s + listText(finalItems));
    // Set last, so whoever listens to the class finds the new types already in the catalogue.
    if (classExists()) {
        classes_->setTypes(classIndex, std::move(types));
    }
    return customTypesChanged;
}

void CustomInstrumentsState::cancel() {
    _selectedDefaultTypes = _initialDefaultInstruments;
    _selectedCustomTypes = _initialCustomInstruments;
    // Names are read from the catalogue as it is now, not from a snapshot. The current tab and the
    // search queries are left as they are.
    fillPendingNames();
    _newCustomIds.clear();
    _deletedCustomIds.clear();
    _editingId.reset();
}

QString conflictTitle(const std::vector<InstrumentConflict> &conflicts) {
    return conflicts.size() == 1 ? u"Instrument already assigned"_s : u"Instruments already assigned"_s;
}

QString conflictMessage(const std::vector<InstrumentConflict> &conflicts, const QString &className) {
    QString message;
    for (const InstrumentConflict &conflict : conflicts) {
        message += u"\u201C"_s + conflict.type.name + u"\u201D in "_s + conflict.classNames.join(u", "_s) + u"\n"_s;
    }
    // arg() fills in the question alone, before it is appended, so a "%1" typed into an instrument
    // name above stays as it is. One conflict ends in "Move it to Drums category?", two in "Move
    // them to Drums category?".
    message += (conflicts.size() == 1 ? u"Move it to %1 category?"_s : u"Move them to %1 category?"_s).arg(className);
    return message;
}

} // namespace kavrin
