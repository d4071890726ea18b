#pragma once

// What the import settings' detail dialogs are tested on: a window with the root navigator, the
// Import store and preferences that record every write and can fail one key.

#include "base/async/detached.h"
#include "fake_clock.h"
#include "popup_calls.h"
#include "settings_needs_rig.h"
#include "state/instrument_notifier.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QCoroTask>
#include <QDialog>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kavrin::test {

class RecordingPreferences : public MemoryPreferences {
public:
    void setValue(const QString &key, const QVariant &value) override {
        if (key == failOn) {
            throw std::runtime_error("The preferences could not be written.");
        }
        writes.emplace_back(key, value);
        MemoryPreferences::setValue(key, value);
    }

    QStringList writtenKeys() const {
        QStringList keys;
        for (const auto &write : writes) {
            keys << write.first;
        }
        return keys;
    }

    std::vector<std::pair<QString, QVariant>> writes;
    QString failOn;
};

struct SettingsOverlayFixture {
    using Show = QCoro::Task<> (*)(QWidget *, SettingsNeeds);

    SettingsOverlayFixture() {
        context.clock = &clock;
        window.resize(900, 640);
        navigator->push(page);
    }

    // Opens the dialog from the page as the settings tab's gear does; `done()` holds once the
    // call completes.
    void open(Show show) {
        showForInput(window);
        calls.start(show(page, needsOf(context)));
    }
    bool done() const { return calls.finished(); }

    template <typename Dialog>
    Dialog *shown() const {
        return window.findChild<Dialog *>();
    }

    // A press on the dimmed window beside the card.
    static void clickOutside(QDialog *dialog) {
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(8, 8));
    }

    InstalledTheme theme;
    std::shared_ptr<RecordingPreferences> preferences = std::make_shared<RecordingPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
    SettingsNeedsRig needsOf;
    // A failure's bar stays until the test moves it.
    FakeClock clock{FakeClock::Mode::manual};
    std::shared_ptr<InstrumentNotifier> store = container.read(instrumentNotifierProvider);
    QWidget window;
    Navigator *navigator = new Navigator(&context.navigatorKey, &window);
    QWidget *page = new QWidget;
    PopupCalls calls;
};

} // namespace kavrin::test
