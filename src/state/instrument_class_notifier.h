#pragma once

#include "models/change_notifier.h"
#include "models/import/instrument_class.h"
#include "models/import/instrument_type.h"

#include <QHash>
#include <QString>

#include <vector>

namespace kavrin {

class InstrumentTypeNotifier;

// The instrument classes the user works with, in the order the import list groups tracks, and the
// 15 template classes. The working list stays empty until a loader fills it from the preferences
// or from the templates.
class InstrumentClassNotifier : public ChangeNotifier {
public:
    // Builds the templates from the catalogue as it stands now (the built-in types).
    explicit InstrumentClassNotifier(const InstrumentTypeNotifier &catalogue);

    std::vector<InstrumentClass> instruments;
    // Built once and never edited: the working list holds copies, so restoring the defaults gives
    // the defaults even after the user changed the classes.
    const std::vector<InstrumentClass> templateInstruments;

    void addTemplateInstruments();
    void setInstrumentClasses(std::vector<InstrumentClass> list);
    // Gives the class an id no class in the list has, shows that id as its name and appends it.
    void addInstrument(InstrumentClass instrumentClass);
    // Indexes outside the list change nothing and tell nobody.
    void insertInstrumentAt(int index, InstrumentClass instrumentClass);
    void removeInstrumentAt(int index);
    void setInstrumentClassOutput(int index, const QString &route);
    void setTypes(int index, std::vector<InstrumentType> types);
    void resetInstruments();
    // Replaces the first class with the same id; silent when there is none.
    void updateInstrument(const InstrumentClass &instrumentClass);

    // Class id to colour; for a repeated id the later class wins.
    QHash<QString, quint32> getColorsMap() const;

    // The id a new class gets: its own while free; otherwise, as the settings pages have always
    // counted, the id, "-" and the number of classes whose id up to its first "-" is the same,
    // raised until no class has it.
    static QString uniqueClassId(const std::vector<InstrumentClass> &classes, const QString &id);
};

} // namespace kavrin
