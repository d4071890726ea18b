#pragma once

#include "shared/shell/app_context.h"
#include "state/preferences.h"
#include "state/provider_container.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace kavrin::test {

// Preferences in memory that count their writes.
class CountingPreferences : public MemoryPreferences {
public:
    void setValue(const QString &key, const QVariant &value) override {
        ++writes[key];
        MemoryPreferences::setValue(key, value);
    }
    QHash<QString, int> writes;
};

// The stores and an app context without services, for the shell's own rules.
struct ShellFixture {
    std::shared_ptr<CountingPreferences> preferences = std::make_shared<CountingPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
};

// Popped and replaced routes are deleted at the next turn of the event loop.
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kavrin::test
