/*
 * Checks who gets called, and how often, when listeners come and go: during a round, on a value
 * that doesn't change, and when a group of subscriptions ends.
 */
#include "models/change_notifier.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrin {
namespace {

TEST(ChangeNotifier, NotifiesInOrderAddedAndHonoursRemovalDuringARound) {
    ChangeNotifier notifier;
    std::string calls;
    ChangeNotifier::ListenerId third = 0;
    notifier.addListener([&] { calls += 'a'; });
    const auto second = notifier.addListener([&] {
        calls += 'b';
        // The lambda holds third by reference, so it sees the id assigned after this listener was
        // added.
        notifier.removeListener(third);
        notifier.addListener([&] { calls += 'x'; });
    });
    third = notifier.addListener([&] { calls += 'c'; });

    notifier.notifyListeners();
    EXPECT_EQ(calls, "ab") << "a listener removed during the round is skipped, one added waits";

    notifier.removeListener(second);
    // Removing an id that is already gone does nothing.
    notifier.removeListener(second);
    calls.clear();
    notifier.notifyListeners();
    // The x comes from the listener that b added in the first round; b and c are both gone.
    EXPECT_EQ(calls, "ax");
}

TEST(ValueNotifier, NotifiesOnlyOnChange) {
    ValueNotifier<bool> flag(false);
    int notified = 0;
    flag.addListener([&] { ++notified; });
    flag.setValue(false);
    EXPECT_EQ(notified, 0);
    flag.setValue(true);
    flag.setValue(true);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(flag.value());
}

TEST(Subscriptions, StopListeningRemovesOneRegistrationAndSurvivesDeadSources) {
    auto source = std::make_shared<ChangeNotifier>();
    int heard = 0;
    {
        Subscriptions subscriptions;
        subscriptions.listen(source, [&] { ++heard; });
        subscriptions.listen(source, [&] { ++heard; });
        source->notifyListeners();
        EXPECT_EQ(heard, 2);
        // Two registrations share this source. One is dropped, so the next round adds one: 2
        // becomes 3.
        subscriptions.stopListening(source.get());
        source->notifyListeners();
        EXPECT_EQ(heard, 3);

        auto shortLived = std::make_shared<ChangeNotifier>();
        subscriptions.listen(shortLived, [&] { ++heard; });
        shortLived.reset();
    }
    EXPECT_EQ(source->listenerCount(), 0);
}

} // namespace
} // namespace kavrin
