/*
 * Builds the tab's setting cards, its footer and the restore of the defaults. The section
 * functions read the current values out of the InstrumentNotifier while they build, and the
 * pickers they create write straight back to it through its setters. Nothing here updates a widget
 * in place: after a store, `rebuild` is called and the widgets are made again from the notifier.
 * Restoring follows the same path, but waits for a confirmation first and runs as work of the
 * TaskScope handed in.
 */
#include "features/settings/internal/view/module_tab.h"

#include "base/async/task_scope.h"
#include "features/kit/settings_card.h"
#include "features/kit/settings_picker.h"
#include "features/settings/internal/view/controls/cancel_save.h"
#include "features/settings/internal/view/controls/style_pickers.h"
#include "features/settings/settings_needs.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/confirmation_dialog.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kPickerWidth = 200;
constexpr int kFooterHeight = 30;

using TextItems = std::vector<SettingsPickerItem<QString>>;

// A text picker that stores through `store` and then rebuilds the page.
QWidget *textPicker(const QString &label, const QString &value, TextItems items,
                    std::function<void(const QString &)> store, const std::function<void()> &rebuild) {
    // `store` runs before `rebuild`, since the new widgets read the stored value; the other way
    // round they could show the old choice. Both functions are held by the picker's own callback,
    // so they last as long as the picker needs them, and an empty `rebuild` is allowed and leaves
    // just the store.
    return new SettingsPicker<QString>(label, value, std::move(items),
                                       [store = std::move(store), rebuild](const QString &chosen) {
                                           store(chosen);
                                           if (rebuild) {
                                               rebuild();
                                           }
                                       },
                                       kPickerWidth);
}

// Lays the pickers out with wrapRow and puts a titled card around them.
SettingsCard *card(const QString &title, const std::vector<QWidget *> &pickers) {
    return new SettingsCard(title, wrapRow(pickers));
}

} // namespace

SettingsCard *settingsGeneralSection(std::function<void()> rebuild, const SettingsNeeds &needs) {
    const std::shared_ptr<InstrumentNotifier> settings = needs.providers.read(instrumentNotifierProvider);
    return card(u"General"_s,
                {textPicker(u"Rename"_s, settings->trackRenameSettings,
                            {{u"1"_s, u"Auto rename"_s}, {u"2"_s, u"Keep filename"_s}},
                            [settings](const QString &value) { settings->setTrackRenameSettings(value); }, rebuild),
                 // Re-derives the list's names from their name fields; unlike the Import track tab,
                 // the fields themselves keep what they hold.
                 textPicker(u"Naming style"_s, settings->renamingStyle, namingStyleItems(),
                            [settings](const QString &value) {
                                // The style is stored before the names are derived:
                                // setCasingStyle() is given no style, so it can't be told of the
                                // new choice any other way from here.
                                settings->setRenamingStyle(value);
                                settings->setCasingStyle();
                            },
                            rebuild)});
}

SettingsCard *settingsProToolsSection(std::function<void()> rebuild, const SettingsNeeds &needs) {
    const std::shared_ptr<InstrumentNotifier> settings = needs.providers.read(instrumentNotifierProvider);
    // Keyed by int where the other pickers are keyed by text, so it can't go through textPicker
    // and repeats the same store-then-rebuild order itself. The key is the value stored: choosing
    // "Medium" calls setTrackHeight(3), which is also the height a restore sets.
    auto *height = new SettingsPicker<int>(u"Track height"_s, settings->trackHeight,
                                           {{0, u"Micro"_s},
                                            {1, u"Mini"_s},
                                            {2, u"Small"_s},
                                            {3, u"Medium"_s},
                                            {4, u"Large"_s},
                                            {5, u"Jumbo"_s},
                                            {6, u"Extreme"_s},
                                            {7, u"Fit to window"_s}},
                                           [settings, rebuild](const int &value) {
                                               settings->setTrackHeight(value);
                                               if (rebuild) {
                                                   rebuild();
                                               }
                                           },
                                           kPickerWidth);
    return card(u"Pro Tools Integration"_s,
                {textPicker(u"Import audio"_s, settings->importSettings,
                            {{u"1"_s, u"Copy & Convert"_s}, {u"2"_s, u"Copy"_s}, {u"3"_s, u"Add"_s}},
                            [settings](const QString &value) { settings->setImportSettings(value); }, rebuild),
                 textPicker(u"Clip renaming"_s, settings->clipRenameSettings,
                            {{u"1"_s, u"None"_s}, {u"2"_s, u"Rename clip"_s}, {u"3"_s, u"Rename clip and file"_s}},
                            [settings](const QString &value) { settings->setClipRenameSettings(value); }, rebuild),
                 height});
}

// Reads and writes the notifier's Logic fields, separate from the ones the Pro Tools card uses
// under the same labels. Choosing "Rename clip" here stores "2" through setClipRenameSettingsLogic
// and leaves clipRenameSettings as it was.
SettingsCard *settingsLogicSection(std::function<void()> rebuild, const SettingsNeeds &needs) {
    const std::shared_ptr<InstrumentNotifier> settings = needs.providers.read(instrumentNotifierProvider);
    return card(u"Logic Pro Integration"_s,
                {textPicker(u"Import audio"_s, settings->importSettingsLogic,
                            {{u"1"_s, u"Convert"_s}, {u"2"_s, u"Change project"_s}},
                            [settings](const QString &value) { settings->setImportSettingsLogic(value); }, rebuild),
                 textPicker(u"Clip renaming"_s, settings->clipRenameSettingsLogic,
                            {{u"1"_s, u"None"_s}, {u"2"_s, u"Rename clip"_s}},
                            [settings](const QString &value) { settings->setClipRenameSettingsLogic(value); },
                            rebuild)});
}

// Runs straight through without asking or rebuilding; the caller confirms beforehand and refreshes
// the widgets afterwards. The text values must be keys of the matching pickers, so that a picker
// built later finds its entry: "3" is "Capitalize" among the naming styles, and "Color palette" is
// in both colour lists.
void restoreSettingsToDefault(InstrumentNotifier &settings, InstrumentClassNotifier &classes) {
    settings.setRenamingStyle(u"3"_s);
    settings.setImportSettings(u"1"_s);
    settings.setClipRenameSettings(u"1"_s);
    settings.setTrackRenameSettings(u"1"_s);
    settings.setStripSilenceActive(true);
    // -96 and, below, height 3 are the defaults this page has always restored, though a fresh
    // store starts at -90 and 2.
    settings.setStripTreshold(-96);
    settings.setStripDuration(4000);
    settings.setClipStart(336);
    settings.setClipEnd(336);
    settings.setStripTresholdLogic(-80);
    settings.setMinimunTime(1.5);
    settings.setPreAttack(0.25);
    settings.setPostRelease(0.5);
    // Copies of the templates, so a later edit of a class never reaches what the next Restore puts back.
    classes.addTemplateInstruments();
    settings.setTrackHeight(3);
    settings.setStereoMonoActive(true);
    settings.setPresetName(u"Default"_s);
    settings.setColorCodeSetting(u"Color palette"_s);
    settings.setColorCodeSettingLogic(u"Color palette"_s);
}

// `needs` and `rebuild` are taken by value, so the coroutine keeps its own copies while it is
// suspended on the dialog. Copying SettingsNeeds still copies references such as `providers`, and
// `owner` is a reference too, so what they refer to must outlive the task.
QCoro::Task<> askToRestoreSettings(QWidget *anchor, SettingsNeeds needs, std::function<void()> rebuild,
                                   const TaskScope &owner) {
    // A page gone while the user answers has no tab to restore into: the work ends with it.
    const bool restore = co_await owner.guard(showConfirmationDialog(
        anchor, needs.navigatorKey,
        {.title = u"Restore Settings"_s,
         .message = u"Restore settings to default? Unsaved changes will be lost."_s,
         .cancelLabel = u"Cancel"_s,
         .confirmLabel = u"Restore"_s,
         .titlePointSize = 22}));
    // A declined dialog ends here, with neither store touched and no rebuild.
    if (!restore) {
        co_return;
    }
    // The notifiers are read after the answer, not before the dialog, so the defaults go to the
    // ones current at that moment.
    restoreSettingsToDefault(*needs.providers.read(instrumentNotifierProvider),
                             *needs.providers.read(instrumentProvider));
    if (rebuild) {
        rebuild();
    }
}

// Stacks a scroll area over a fixed footer. The sections get copies of `rebuild`, while `owner` is
// kept by reference in the button's handler and so must live at least as long as the container.
QWidget *globalsContainer(std::function<void()> rebuild, QWidget *anchor, const SettingsNeeds &needs,
                         const TaskScope &owner) {
    auto *container = new QWidget(anchor);
    container->setObjectName(u"moduleTab"_s);
    auto *column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *scroll = new QScrollArea(container);
    scroll->setObjectName(u"moduleTabScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the cards follow the viewport's width. With the horizontal bar off, content wider than
    // the viewport could not be scrolled to, so the rows have to wrap instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *cards = new QWidget;
    cards->setAutoFillBackground(false);
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(16);
    cardColumn->addWidget(settingsGeneralSection(rebuild, needs));
    cardColumn->addWidget(settingsProToolsSection(rebuild, needs));
    cardColumn->addWidget(settingsLogicSection(rebuild, needs));
    // Takes up the spare height, so that the cards keep their own height and stay at the top when
    // the page is tall.
    cardColumn->addStretch();
    // The scroll area becomes the owner of `cards`, which was made without a parent.
    scroll->setWidget(cards);
    scroll->viewport()->setAutoFillBackground(false);
    // The stretch of 1 gives the scroll area the height the footer leaves, which keeps the footer
    // in view however long the cards get.
    column->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    auto *restore = new ZeltaTextButton(u"Restore to default"_s, ZeltaTextButtonVariant::ghost, Sizes::sm, {}, container);
    restore->setObjectName(u"restoreToDefault"_s);
    // Each press starts a new task from copies of `needs` and `rebuild`, so the button can be used
    // again after a cancelled dialog. startOwned ties the task to `owner` and gets the error
    // presenter along with it.
    restore->setOnPressed([needs, container, rebuild, &owner] {
        startOwned(owner, needs.errorPresenter, askToRestoreSettings(container, needs, rebuild, owner));
    });
    // Sized from the label's own hint plus 16 pixels, so a hint of 110 gives a button 126 wide and
    // 30 high.
    restore->setFixedSize(restore->sizeHint().width() + 16, kFooterHeight);
    footer->addWidget(restore);
    footer->addStretch();
    footer->addWidget(new CancelSave(needs, container));
    column->addLayout(footer);
    return container;
}

} // namespace kavrin
