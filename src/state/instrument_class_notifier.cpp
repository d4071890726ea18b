/*
 * Keeps the user's working list of instrument classes and the fixed templates it can be filled
 * from. The constructor resolves the templates' type ids against the catalogue once, and
 * addTemplateInstruments copies the result into the working list. The editing methods change that
 * list in place and then notify listeners, while calls with a bad index or an unknown id return
 * before either step. Only addInstrument makes an id unique; the other ways in take ids as they
 * come.
 */
#include "state/instrument_class_notifier.h"

#include "models/import/instrument_catalogue.h"
#include "state/instrument_type_notifier.h"
#include "state/store_setters.h"

#include <algorithm>

namespace kavrin {

namespace {

// The first catalogue entry with the id, or a type of that id outside the catalogue.
InstrumentType findTypeById(const std::vector<InstrumentType> &catalogue, const QString &id) {
    const auto found =
        std::find_if(catalogue.begin(), catalogue.end(), [&](const InstrumentType &type) { return type.id == id; });
    // An id missing from the catalogue still yields a type, with the id standing in as its second
    // field, so a template never loses an entry.
    return found != catalogue.end() ? *found : InstrumentType{id, id, false};
}

std::vector<InstrumentClass> buildTemplates(const std::vector<InstrumentType> &catalogue) {
    std::vector<InstrumentClass> templates;
    for (const TemplateClass &templateClass : templateInstrumentClasses) {
        std::vector<InstrumentType> types;
        for (const std::string_view typeId : templateClass.typeIds) {
            types.push_back(findTypeById(catalogue, QString::fromUtf8(typeId)));
        }
        templates.emplace_back(InstrumentClass::Args{
            .color = classColorPalette[templateClass.paletteRow][templateClass.paletteColumn],
            .id = QString::fromUtf8(templateClass.id),
            .types = std::move(types),
            .routeOutput = QString::fromUtf8(templateClass.route),
        });
    }
    return templates;
}

bool validIndex(const std::vector<InstrumentClass> &classes, int index) {
    return index >= 0 && index < int(classes.size());
}

} // namespace

// The catalogue is read only during construction, so types added to it later do not reach the
// templates.
InstrumentClassNotifier::InstrumentClassNotifier(const InstrumentTypeNotifier &catalogue)
    : templateInstruments(buildTemplates(catalogue.instrumentTypes)) {
}

void InstrumentClassNotifier::addTemplateInstruments() {
    setInstrumentClasses(templateInstruments);
}

void InstrumentClassNotifier::setInstrumentClasses(std::vector<InstrumentClass> list) {
    setAndNotify(*this, instruments, std::move(list));
}

QString InstrumentClassNotifier::uniqueClassId(const std::vector<InstrumentClass> &classes, const QString &id) {
    const auto taken = [&](const QString &candidate) {
        return std::any_of(classes.begin(), classes.end(),
                           [&](const InstrumentClass &instrumentClass) { return instrumentClass.id == candidate; });
    };
    // Counts classes by the part of their id before the first "-", so "Drums" and "Drums-2" both
    // count for "Drums".
    const auto sameBase = std::count_if(classes.begin(), classes.end(), [&](const InstrumentClass &instrumentClass) {
        return instrumentClass.id.section(u'-', 0, 0) == id;
    });
    // Both tests are needed: an existing "A-B" has the base "A", so a new "A-B" counts zero
    // matches yet is taken, and becomes "A-B-1".
    if (sameBase == 0 && !taken(id)) {
        return id;
    }
    // The count alone repeats an id once a numbered class was removed ('Drums', 'Drums-2' + 'Drums'),
    // and misses ids that hold a "-" themselves.
    qsizetype number = std::max<qsizetype>(sameBase, 1);
    // With "Drums" and "Drums-2" in the list the count is 2, "Drums-2" is taken, and a new "Drums"
    // becomes "Drums-3". The list is finite, so a free number is always reached.
    while (taken(id + u'-' + QString::number(number))) {
        ++number;
    }
    return id + u'-' + QString::number(number);
}

void InstrumentClassNotifier::addInstrument(InstrumentClass instrumentClass) {
    instrumentClass.id = uniqueClassId(instruments, instrumentClass.id);
    // Any name the caller gave is overwritten, so the name shown matches the numbered id.
    instrumentClass.name = instrumentClass.id;
    instruments.push_back(std::move(instrumentClass));
    notifyListeners();
}

void InstrumentClassNotifier::insertInstrumentAt(int index, InstrumentClass instrumentClass) {
    // Unlike validIndex, this accepts an index equal to the size, which appends.
    if (index < 0 || index > int(instruments.size())) {
        return;
    }
    instruments.insert(instruments.begin() + index, std::move(instrumentClass));
    notifyListeners();
}

void InstrumentClassNotifier::removeInstrumentAt(int index) {
    if (!validIndex(instruments, index)) {
        return;
    }
    instruments.erase(instruments.begin() + index);
    notifyListeners();
}

void InstrumentClassNotifier::setInstrumentClassOutput(int index, const QString &route) {
    if (!validIndex(instruments, index)) {
        return;
    }
    setAndNotify(*this, instruments[std::size_t(index)].route, route);
}

void InstrumentClassNotifier::setTypes(int index, std::vector<InstrumentType> types) {
    if (!validIndex(instruments, index)) {
        return;
    }
    setAndNotify(*this, instruments[std::size_t(index)].types, std::move(types));
}

// Empties the working list only; addTemplateInstruments is what brings the defaults back.
void InstrumentClassNotifier::resetInstruments() {
    setInstrumentClasses({});
}

void InstrumentClassNotifier::updateInstrument(const InstrumentClass &instrumentClass) {
    // The match is by id, so a class whose id was edited is not found. The replaced class keeps
    // its place in the order.
    const auto same = std::find_if(instruments.begin(), instruments.end(),
                                   [&](const InstrumentClass &entry) { return entry.id == instrumentClass.id; });
    if (same == instruments.end()) {
        return;
    }
    *same = instrumentClass;
    notifyListeners();
}

QHash<QString, quint32> InstrumentClassNotifier::getColorsMap() const {
    QHash<QString, quint32> colors;
    for (const InstrumentClass &instrumentClass : instruments) {
        colors.insert(instrumentClass.id, instrumentClass.color);
    }
    return colors;
}

} // namespace kavrin
