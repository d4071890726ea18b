/*
 * Checks that pop-ups shown through a Navigator reach the analytics service as screen views and
 * that full pages do not. reportScreenViews links the navigator to a PostHogClient that sends to a
 * simulated server, and the test reads back the events this server received. Sending is
 * asynchronous, so the test waits for the events before it compares them.
 */
#include "shared/shell/screen_views.h"

#include "core/services/posthog_client.h"
#include "run_task.h"
#include "services_sim.h"
#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

// Q_OBJECT gives the dialog its own class name; without it the meta-object would say QDialog. No
// object name is set, so the class name is what the screen view must carry.
class UnnamedDialog final : public QDialog {
    Q_OBJECT
};

QStringList screenNames(const ordered_json &events) {
    QStringList names;
    for (const auto &event : events) {
        if (event.at("event") == "$screen") {
            names << QString::fromStdString(event.at("properties").at("$screen_name").get<std::string>());
        }
    }
    return names;
}

TEST(ScreenViews, EachPopUpOfTheNavigatorIsAScreenViewUnderItsRouteName) {
    test::ServicesSim sim;
    PostHogClient analytics({sim.url(), u"phc_project"_s}, systemClock());
    QWidget window;
    Navigator navigator(nullptr, &window);
    reportScreenViews(navigator, analytics);

    navigator.push(new QWidget);
    auto *page = new QWidget;
    page->setObjectName(u"Settings"_s);
    navigator.push(page); // a full page is no pop-up
    navigator.showPopup(new PlaceholderDialog(u"sessionDialogProTools"_s));
    navigator.showPopup(new UnnamedDialog);

    const QStringList expected{u"UnnamedDialog"_s, u"sessionDialogProTools"_s};
    ASSERT_TRUE(test::spinUntil([&] { return screenNames(sim.events()).size() >= 2; }));
    QStringList names = screenNames(sim.events()); // two sends race each other
    names.sort();
    EXPECT_EQ(names, expected);
    // Counts events of any kind, so a view received for one of the two pushed pages would show
    // here as a third.
    EXPECT_EQ(sim.events().size(), 2u);
    navigator.popToFirst();
}

} // namespace
} // namespace kavrin

#include "screen_views_test.moc"
