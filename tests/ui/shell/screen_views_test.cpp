/*
 * Checks that a navigator wired up by `reportScreenViews` sends one screen event for each page or
 * pop-up it opens, using a real analytics client against the services simulator. The test opens a
 * fixed series of routes, waits until enough events have arrived and compares the names.
 */
#include "ui/shell/screen_views.h"

#include "engines/services/posthog_client.h"
#include "run_task.h"
#include "services_sim.h"
#include "ui/shell/navigator.h"
#include "ui/shell/placeholder_page.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

// Has no object name, so its bare class name is what gets reported. Q_OBJECT supplies that name;
// without it the meta object would say QDialog.
class UnnamedDialog final : public QDialog {
    Q_OBJECT
};

// Skips other kinds of event; `at()` throws if a screen event lacks its name.
QStringList screenNames(const ordered_json &events) {
    QStringList names;
    for (const auto &event : events) {
        if (event.at("event") == "$screen") {
            names << QString::fromStdString(event.at("properties").at("$screen_name").get<std::string>());
        }
    }
    return names;
}

TEST(ScreenViews, EachPageAndPopUpTheNavigatorOpensIsAScreenViewUnderItsRouteName) {
    test::ServicesSim sim;
    PostHogClient analytics({sim.url(), u"phc_project"_s}, systemClock());
    QWidget window;
    Navigator navigator(nullptr, &window);
    reportScreenViews(navigator, analytics);

    const auto named = [](const QString &name) {
        auto *page = new QWidget;
        page->setObjectName(name);
        return page;
    };
    navigator.push(named(u"Login"_s));
    navigator.push(named(u"SignUp"_s));
    navigator.replaceAll(named(u"AppShell"_s));
    navigator.showPopup(new PlaceholderDialog(u"sessionDialogProTools"_s));
    navigator.showPopup(new UnnamedDialog);
    navigator.popToFirst(); // going back opens nothing new
    navigator.push(named(u"Onboarding"_s));

    QStringList expected{u"Login"_s,         u"SignUp"_s,        u"AppShell"_s, u"sessionDialogProTools"_s,
                         u"UnnamedDialog"_s, u"Onboarding"_s};
    // Sorted on both sides, since arrival order is not fixed.
    expected.sort();
    ASSERT_TRUE(test::spinUntil([&] { return screenNames(sim.events()).size() >= expected.size(); }));
    QStringList names = screenNames(sim.events()); // the sends race each other
    names.sort();
    EXPECT_EQ(names, expected);
    // Counts events of all kinds, so an extra one that is no screen view fails too.
    EXPECT_EQ(sim.events().size(), std::size_t(expected.size()));
    navigator.popToFirst();
}

} // namespace
} // namespace kavrin

#include "screen_views_test.moc"
