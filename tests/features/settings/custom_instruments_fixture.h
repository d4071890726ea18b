#pragma once

// A small catalogue and three classes for the custom instruments dialog's tests.

#include "models/import/instrument_class.h"
#include "run_task.h"
#include "settings_needs_rig.h"
#include "settings_overlay_fixture.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_type_notifier.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kavrin::test {

using namespace Qt::StringLiterals;

inline InstrumentType builtIn(const QString &id, const QString &name = {}) {
    return {id, name.isEmpty() ? id : name, false};
}

inline QStringList idsOf(const std::vector<InstrumentType> &types) {
    QStringList ids;
    for (const InstrumentType &type : types) {
        ids << type.id;
    }
    return ids;
}

inline QStringList namesOf(const std::vector<InstrumentType> &types) {
    QStringList names;
    for (const InstrumentType &type : types) {
        names << type.name;
    }
    return names;
}

// Catalogue: Kick, Snare, HiHat, Bass, "Backing vocal" named "Backing Vocal", and the custom
// types c1 "Custom 1", c3 "custom 3", amb "Ambi". Classes: Drums (Kick, Snare, c1), Bass (Bass,
// Kick), Room (Kick, amb).
struct InstrumentStores {
    InstrumentStores() {
        catalogue = container.read(instrumentTypeProvider);
        classes = container.read(instrumentProvider);
        // The stored custom types (none) merge in first, so nothing replaces the list below later.
        EXPECT_TRUE(spinUntil([&] { return catalogue->storedTypesMerged(); }));
        catalogue->instrumentTypes = {builtIn(u"Kick"_s),          builtIn(u"Snare"_s),
                                      builtIn(u"HiHat"_s),         builtIn(u"Bass"_s),
                                      builtIn(u"Backing vocal"_s, u"Backing Vocal"_s),
                                      InstrumentType::custom(u"c1"_s, u"Custom 1"_s),
                                      InstrumentType::custom(u"c3"_s, u"custom 3"_s),
                                      InstrumentType::custom(u"amb"_s, u"Ambi"_s)};
        classes->instruments = {
            makeClass(u"Drums"_s, {builtIn(u"Kick"_s), builtIn(u"Snare"_s), InstrumentType::custom(u"c1"_s, u"Custom 1"_s)}),
            makeClass(u"Bass"_s, {builtIn(u"Bass"_s), builtIn(u"Kick"_s)}),
            makeClass(u"Room"_s, {builtIn(u"Kick"_s), InstrumentType::custom(u"amb"_s, u"Ambi"_s)}),
        };
    }

    static InstrumentClass makeClass(const QString &id, std::vector<InstrumentType> types) {
        return InstrumentClass(InstrumentClass::Args{.color = 0xFF336699, .id = id, .types = std::move(types)});
    }

    QStringList classIds(int index) const { return idsOf(classes->instruments[std::size_t(index)].types); }
    QString storedCustomTypes() const {
        const auto stored = preferences->value(QString::fromLatin1(InstrumentTypeNotifier::storageKey));
        return stored ? stored->toString() : QString();
    }

    std::shared_ptr<RecordingPreferences> preferences = std::make_shared<RecordingPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
    SettingsNeedsRig needsOf;
    std::shared_ptr<InstrumentTypeNotifier> catalogue;
    std::shared_ptr<InstrumentClassNotifier> classes;
};

} // namespace kavrin::test
