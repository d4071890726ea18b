/*
 * Checks how a ProviderContainer makes, shares and watches stores. A provider's factory runs on
 * the first read, and later reads or watches in the same container get the same pointer. A watch
 * callback lives as long as the Subscriptions object it was registered with, and an override must
 * come before the store exists. The tests build their own container over in-memory preferences, so
 * they start with no store made. The later ones pin starting values and the notifications of
 * switchModule.
 */
#include "state/providers.h"

#include "base/async/errors.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrin {
namespace {

TEST(ProviderContainer, MakesAStoreOnFirstReadAndKeepsItForTheRun) {
    int made = 0;
    // The factory counts its own runs, so made shows when a store is really built: 0 after
    // construction, 1 after the read, and still 1 after the watch.
    const StoreProvider<UtilityStates> counted("counted", [&](ProviderContainer &) {
        ++made;
        return std::make_shared<UtilityStates>();
    });
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    EXPECT_FALSE(container.isCreated(counted));
    EXPECT_EQ(made, 0);

    const auto first = container.read(counted);
    Subscriptions subscriptions;
    const auto watched = container.watch(counted, subscriptions, [] {});
    EXPECT_EQ(first, watched);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(container.isCreated(counted));
}

TEST(ProviderContainer, ReadingTheClassStoreMakesTheTypeCatalogueFirst) {
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    container.read(instrumentProvider);
    EXPECT_TRUE(container.isCreated(instrumentTypeProvider));
    EXPECT_FALSE(container.isCreated(utilityStatesProvider)) << "nothing else is made early";
}

TEST(ProviderContainer, WatchersHearEveryNotificationInOrderUntilTheirSubscriptionsEnd) {
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    std::string heard;
    // This one outlives the inner block while second ends with it, so the first notification
    // appends "ab" and the next one only "a".
    Subscriptions first;
    {
        Subscriptions second;
        container.watch(utilityStatesProvider, first, [&] { heard += 'a'; });
        container.watch(utilityStatesProvider, second, [&] { heard += 'b'; });
        container.read(utilityStatesProvider)->setBusy(true);
        EXPECT_EQ(heard, "ab");
    }
    // The store is already busy here, but setBusy notifies even without a change, so the remaining
    // watcher still hears it.
    container.read(utilityStatesProvider)->setBusy(true);
    EXPECT_EQ(heard, "aba") << "a view that is gone is no longer called";
}

TEST(ProviderContainer, OverrideOnlyBeforeTheFirstRead) {
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    auto prepared = std::make_shared<SessionInfoNotifier>();
    prepared->sessionName = QStringLiteral("Prepared");
    container.overrideWith(sessionInfoProvider, prepared);
    EXPECT_EQ(container.read(sessionInfoProvider), prepared);

    // This read makes the file store, and from then on an override throws StateError.
    container.read(fileProvider);
    EXPECT_THROW(container.overrideWith(fileProvider, std::make_shared<FileNotifier>()), StateError);
}

TEST(ProviderContainer, AFactoryThatNeedsItsOwnStoreFailsInsteadOfRecursing) {
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    // Static storage lets the lambda name loop without capturing it.
    static const StoreProvider<UtilityStates> loop("loop", [](ProviderContainer &providers) { return providers.read(loop); });
    EXPECT_THROW(container.read(loop), StateError);
    // A failed build must not leave the provider marked as created.
    EXPECT_FALSE(container.isCreated(loop));
}

TEST(ProviderContainer, ValueProvidersStartAtTheirValuesAndNotifyOnlyOnAChange) {
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    EXPECT_EQ(container.read(selectedAudioFormatIndexProvider)->value(), 0);
    EXPECT_FALSE(container.read(printCancelledProvider)->value());
    EXPECT_TRUE(container.read(logicTracksViewVisualization)->value());
    EXPECT_FALSE(container.read(importStopRequestedProvider)->value());

    const auto stop = container.read(importStopRequestedProvider);
    test::NotifyCount heard(*stop);
    stop->setValue(true);
    // Writes the value already held, so the count stays at 1.
    stop->setValue(true);
    EXPECT_EQ(heard.count(), 1);
    EXPECT_TRUE(container.read(importStopRequestedProvider)->value()) << "one flag for the whole app";
}

TEST(ProviderContainer, StoresStartAtTheirDefaults) {
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    const auto utility = container.read(utilityStatesProvider);
    EXPECT_EQ(utility->currentDaw, Daw::protools);
    EXPECT_FALSE(utility->daw.has_value());
    EXPECT_TRUE(utility->protoolsSet);
    EXPECT_FALSE(utility->busy);
    const auto flow = container.read(importStateFlowProvider);
    EXPECT_FALSE(flow->isClassifying);
    EXPECT_TRUE(flow->isConvertingToMono);
    EXPECT_EQ(container.read(appModuleProvider)->module, AppModule::import);
    // The enumerator ends in an underscore because export is a C++ keyword; the text form drops
    // it.
    EXPECT_EQ(enumText(AppModule::export_), u"AppModule.export");
    EXPECT_TRUE(container.read(instrumentProvider)->instruments.empty());
    EXPECT_EQ(container.read(instrumentProvider)->templateInstruments.size(), 15u);
    EXPECT_TRUE(container.read(exportCategoriesProvider)->categories().empty());
    // Two providers give two separate stores, even for the same kind of content.
    EXPECT_NE(container.read(exportCategoriesProvider), container.read(tempExportCategoriesProvider));
    EXPECT_TRUE(container.read(exportAudioFormatsProvider)->formats().empty());
    EXPECT_TRUE(container.read(exportProvider)->prints().empty());
    EXPECT_FALSE(container.read(routeOutputProvider)->isRoutingActive);
}

TEST(SwitchModule, SetsTheModuleThroughTheContainerOnlyOnAChange) {
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    // The counter keeps only a reference. The container still owns the store after the temporary
    // pointer from read is gone.
    test::NotifyCount heard(*container.read(appModuleProvider));
    // A new container already starts on import, so this is no change.
    switchModule(container, AppModule::import);
    EXPECT_EQ(heard.take(), 0);
    switchModule(container, AppModule::export_);
    EXPECT_EQ(heard.take(), 1);
    EXPECT_EQ(container.read(appModuleProvider)->module, AppModule::export_);
}

} // namespace
} // namespace kavrin
