#pragma once

// The settings page in a window as the app shows it: a root navigator (the alerts' home) holding
// a shell with the module navigators, the stores and preferences in memory.

#include "features/kit/settings_card.h"
#include "features/kit/settings_picker.h"
#include "features/settings/internal/view/settings_page.h"
#include "features/settings/settings.h"
#include "popup_calls.h"
#include "recording_error_presenter.h"
#include "run_task.h"
#include "settings_needs_rig.h"
#include "settings_picker_input.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace kavrin::test {

// Preferences in memory that refuse to keep one key, as a full or locked store would.
class RefusingPreferences : public MemoryPreferences {
public:
    void setValue(const QString &key, const QVariant &value) override {
        if (key == refused) {
            throw std::runtime_error("The preferences could not keep " + key.toStdString());
        }
        MemoryPreferences::setValue(key, value);
    }
    QString refused;
};

struct SettingsRig {
    SettingsRig() {
        window.resize(1000, 760);
        auto *frame = new QVBoxLayout(&window);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(root);
        auto *shell = new QWidget;
        shellLayout = new QHBoxLayout(shell);
        shellLayout->setContentsMargins(0, 0, 0, 0);
        root->push(shell);
        context.errorPresenter = shown;
    }

    // Builds the module's navigator with a first page, as the shell does when the module first shows.
    Navigator *buildNavigator(NavigatorKey &key) {
        auto *navigator = new Navigator(&key);
        auto *first = new QWidget;
        first->setObjectName(QStringLiteral("first"));
        navigator->push(first);
        shellLayout->addWidget(navigator);
        return navigator;
    }

    // Starts showSettings as a caller that waits for it; `closed()` holds once it completes.
    void open() { calls.start(showSettings(needsOf(context), currentModuleNavigator(context))); }
    bool closed() const { return calls.finished(); }

    SettingsRoutePage *page() const { return window.findChild<SettingsRoutePage *>(); }
    // Lets the page's pending rebuild and the deletions run.
    static void settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The picker with this caption, within the card with this title when one is given.
    SettingsPickerWidget *picker(const QString &caption, const QString &cardTitle = {}) const {
        for (auto *candidate : page()->findChildren<SettingsPickerWidget *>()) {
            if (candidate->label() != caption || !candidate->isVisibleTo(page())) {
                continue;
            }
            if (cardTitle.isEmpty()) {
                return candidate;
            }
            for (QWidget *up = candidate; up != nullptr; up = up->parentWidget()) {
                if (auto *card = qobject_cast<SettingsCard *>(up); card != nullptr && card->title() == cardTitle) {
                    return candidate;
                }
            }
        }
        return nullptr;
    }

    // Opens the picker's menu with a click and clicks the entry, then lets the page rebuild.
    static void choose(SettingsPickerWidget *picker, const QString &entry) {
        test::clickPickerEntry(picker, entry);
        settle();
    }

    InstalledTheme theme;
    std::shared_ptr<RefusingPreferences> preferences = std::make_shared<RefusingPreferences>();
    std::shared_ptr<RecordingErrorPresenter> shown = std::make_shared<RecordingErrorPresenter>();
    ProviderContainer container{preferences};
    AppContext context{container};
    SettingsNeedsRig needsOf;
    QWidget window;
    Navigator *root = new Navigator(&context.navigatorKey, &window);
    QHBoxLayout *shellLayout = nullptr;
    PopupCalls calls;
};

} // namespace kavrin::test
