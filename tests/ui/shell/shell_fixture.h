#pragma once

#include "base/async/errors.h"
#include "engines/services/applescript_runner.h"
#include "engines/services/permissions.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "recording_error_presenter.h"
#include "stand_in_screens.h"
#include "stand_in_services.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "ui/shell/app_context.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace kavrin::test {

// Preferences in memory that count their writes; while `refuseWrites` holds, each write fails as
// one to a full disk does.
class CountingPreferences : public MemoryPreferences {
public:
    void setValue(const QString &key, const QVariant &value) override {
        if (refuseWrites) {
            throw Failure(QStringLiteral("Could not write the setting \"%1\"").arg(key));
        }
        ++writes[key];
        MemoryPreferences::setValue(key, value);
    }
    QHash<QString, int> writes;
    bool refuseWrites = false;
};

// The stores, stand-in screens and an app context whose services reach nothing, for the shell's
// own rules; what the shell shows the user is recorded, and each chooser or pushed page it asks
// for is noted in `opened`. The permissions are granted as on a machine without osascript, and
// the clock moves only when a test advances it. A test replaces the services it looks at.
struct ShellFixture {
    ShellFixture() {
        context.screens = standInScreens(&opened);
        context.errorPresenter = shown;
        context.permissions = &permissions;
        context.clock = &clock;
        standIns.wire(context);
    }

    std::shared_ptr<CountingPreferences> preferences = std::make_shared<CountingPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
    std::shared_ptr<RecordingErrorPresenter> shown = std::make_shared<RecordingErrorPresenter>();
    FakeProcessRunner processes;
    AppleScriptRunner scripts{processes};
    Permissions permissions{scripts, processes, [] { return false; }};
    FakeClock clock{FakeClock::Mode::manual};
    StandInServices standIns;
    QStringList opened;
};

// Popped and replaced routes are deleted at the next turn of the event loop.
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kavrin::test
