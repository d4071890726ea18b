/*
 * Checks that the shell can be worked from the keyboard: Tab reaches the visible controls, these
 * carry accessible names and roles, and Space and Enter switch modules. The fixture puts a real
 * AppShell into a Navigator, with stores, endpoint and a listening local server prepared first,
 * then waits until the window is active and the app bar is filled. Key presses are simulated, and
 * the tests read the outcome from the focus widget, the accessibility interface, the module stack
 * and the stored preferences.
 */
#include "shared/controls/pressable.h"
#include "shared/shell/app_shell.h"
#include "shared/shell/navigator.h"
#include "shared/shell/sidebar.h"
#include "shell_fixture.h"
#include "state/providers.h"
#include "run_task.h"
#include "widget_harness.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The signed-in window as a person meets it: sidebar, the Import module's first page with its app
// bar, and a Pro Tools session open, so the bar shows its whole session row.
class ShellKeyboard : public ::testing::Test, public test::ShellFixture {
protected:
    void SetUp() override {
        container.read(sessionInfoProvider)->setSessionName(u"Final Mix"_s);
        container.read(utilityStatesProvider)->daw = u"protools"_s;
        // The local server answers, so the bar shows its module controls.
        ASSERT_TRUE(localServer.listen(QHostAddress::LocalHost, 0));
        // Port 0 lets the system pick a free port, so the number is known only once listen has
        // succeeded, and it has to be in the context before the shell is built from it.
        context.endpoints.localServerPort = localServer.serverPort();
        root.push(new AppShell(context));
        root.resize(771, 823);
        test::showForInput(root);
        root.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        ASSERT_TRUE(test::spinUntil([this] {
            auto *settings = root.findChild<QWidget *>(u"settingsButton"_s);
            return settings != nullptr && settings->isVisible();
        }));
    }

    struct Stop {
        QWidget *widget;
        // Whether a pressable showed the focus Tab brought it.
        bool ringShown;
    };

    // The widgets Tab visits, once round, from wherever the focus is when the window opens.
    std::vector<Stop> tabRound() {
        if (QApplication::focusWidget() == nullptr) {
            QTest::keyClick(&root, Qt::Key_Tab);
        }
        // The round ends when focus returns to this widget. It is recorded then and not here, so
        // starting at A with B and C after it gives the stops B, C, A, and A too is judged by
        // focus that Tab brought.
        QWidget *first = QApplication::focusWidget();
        std::vector<Stop> stops;
        if (first == nullptr) {
            return stops;
        }
        for (int step = 0; step < 100; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            auto *pressable = qobject_cast<Pressable *>(now);
            // A widget that is no Pressable has no ring to ask for and counts as shown, so the
            // later check binds pressables alone.
            stops.push_back({now, pressable == nullptr || pressable->focusRingShown()});
            if (now == first) {
                break;
            }
        }
        return stops;
    }

    QTcpServer localServer;
    // Holds a pointer into the context of the base class, which is built before it and destroyed
    // after it. As the last member it also goes before the server.
    Navigator root{&context.navigatorKey};
};

TEST_F(ShellKeyboard, TabReachesEveryControlAndEachHasANameAndAFittingRole) {
    // The session label reads 0.0kHz and no bit depth because SetUp sets nothing but the session's
    // name.
    const std::map<QString, std::pair<QString, QAccessible::Role>> expected = {
        {u"ImportModuleButton"_s, {u"Import"_s, QAccessible::Button}},
        {u"ExportModuleButton"_s, {u"Export"_s, QAccessible::Button}},
        {u"sidebarMenuButton"_s, {u"More"_s, QAccessible::ButtonMenu}},
        {u"settingsButton"_s, {u"Import settings"_s, QAccessible::Button}},
        {u"sessionLabel"_s, {u"Current Pro Tools session: Final Mix (0.0kHz - bit)"_s, QAccessible::Button}},
        {u"routingSwitch"_s, {u"Routing"_s, QAccessible::CheckBox}},
        {u"routingRefresh"_s, {u"Refresh outputs"_s, QAccessible::Button}},
    };
    const std::vector<Stop> visited = tabRound();
    std::map<QString, QWidget *> reached;
    for (const Stop &stop : visited) {
        reached[stop.widget->objectName()] = stop.widget;
    }
    EXPECT_EQ(reached.size(), visited.size()) << "each control once per round, each with its own name";

    // Every control a pointer can use is one Tab can reach.
    for (QAbstractButton *button : root.findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled()) {
            EXPECT_TRUE(reached.count(button->objectName())) << button->objectName().toStdString();
        }
    }
    for (const auto &[name, face] : expected) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(reached.count(name));
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(reached[name]);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->text(QAccessible::Name), face.first);
        EXPECT_EQ(control->role(), face.second);
    }
    for (const Stop &stop : visited) {
        SCOPED_TRACE(stop.widget->objectName().toStdString());
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(stop.widget)->text(QAccessible::Name).isEmpty());
        EXPECT_TRUE(stop.ringShown) << "the focus Tab brought shows";
    }
}

TEST_F(ShellKeyboard, SpaceAndEnterPressTheSidebarsModuleButtons) {
    auto *shell = qobject_cast<AppShell *>(root.top().widget);
    ASSERT_NE(shell, nullptr);
    // The presses alternate between the modules, so each has to change the page and none passes on
    // the result of the one before. Key_Return is the main key and Key_Enter the one on the
    // keypad.
    const struct {
        AppModule module;
        Qt::Key key;
        int page;
    } presses[] = {
        {AppModule::export_, Qt::Key_Space, 1},
        {AppModule::import, Qt::Key_Return, 0},
        {AppModule::export_, Qt::Key_Enter, 1},
    };
    for (const auto &press : presses) {
        SidebarModuleButton *button = shell->sidebar()->moduleButton(press.module);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, press.key);
        EXPECT_EQ(shell->moduleStack()->currentIndex(), press.page);
        EXPECT_TRUE(button->isCurrent());
    }
    EXPECT_EQ(preferences->getString(u"currentModule"_s), u"Export"_s);
}

} // namespace
} // namespace kavrin
