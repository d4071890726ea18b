/*
 * Works the app's main window with the keyboard and checks that Tab reaches its controls, that
 * they carry fitting accessible names and roles, and that keys do what the pointer does. The
 * fixture fills the shared state, puts an AppShell on a root Navigator and waits until the window
 * is active, because focus and key presses depend on that. The tests then compare the widgets met
 * in a round of Tab presses with those found in the widget tree, and check the effect of keys in
 * the stores behind the window. Where a change may reach the widgets later, they poll for it with
 * a time limit.
 */
#include "../ui/shell/shell_fixture.h"
#include "app/app_screens.h"
#include "features/import/internal/track_row.h"
#include "features/routing/internal/routing_instrument_list.h"
#include "features/routing/routing_page.h"
#include "features/settings/internal/import/instrument_color_picker.h"
#include "ui/controls/pressable.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/sidebar.h"
#include "state/providers.h"
#include "run_task.h"
#include "widget_harness.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QColor>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The signed-in window as a person meets it: sidebar, the Import module's first page with its app
// bar, and a Pro Tools session open, so the bar shows its whole session row.
class ShellKeyboard : public ::testing::Test, public test::ShellFixture {
protected:
    void SetUp() override {
        // Tab walks the app's own screens.
        context.screens = appScreens();
        container.read(sessionInfoProvider)->setSessionName(u"Final Mix"_s);
        container.read(utilityStatesProvider)->daw = RunningDaw::proTools;
        // The local server answers, so the bar shows its module controls.
        ASSERT_TRUE(localServer.listen(QHostAddress::LocalHost, 0));
        // Port 0 above lets the system choose, so the real port is known only after listening, and
        // it must be in the context before the shell is built from it.
        context.endpoints.localServerPort = localServer.serverPort();
        root.push(new AppShell(context));
        root.resize(771, 823);
        test::showForInput(root);
        root.activateWindow();
        // QApplication::focusWidget() is null while no window of the app is active, and tabRound
        // would then have nothing to start from.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        // The button may appear some time after the window does, and a round of Tab made earlier
        // would miss it.
        ASSERT_TRUE(test::spinUntil([this] {
            auto *settings = root.findChild<QWidget *>(u"settingsButton"_s);
            return settings != nullptr && settings->isVisible();
        }));
    }

    // One place where the focus stopped. A widget that is not a Pressable counts as showing its
    // ring, so checks of ringShown judge pressables alone.
    struct Stop {
        QWidget *widget;
        // Whether a pressable showed the focus Tab brought it.
        bool ringShown;
    };

    // The widgets Tab visits, once round, from wherever the focus is when the window opens.
    std::vector<Stop> tabRound() {
        // A window without focus gets one Tab to give the round a starting point. If that focuses
        // nothing, the list stays empty.
        if (QApplication::focusWidget() == nullptr) {
            QTest::keyClick(&root, Qt::Key_Tab);
        }
        QWidget *first = QApplication::focusWidget();
        std::vector<Stop> stops;
        if (first == nullptr) {
            return stops;
        }
        // The starting widget is recorded last: from A, a round over A, B and C gives B, C, A. The
        // limit ends the loop if Tab never comes back to the start, and the list then holds 100
        // stops with repeats.
        for (int step = 0; step < 100; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            auto *pressable = qobject_cast<Pressable *>(now);
            stops.push_back({now, pressable == nullptr || pressable->focusRingShown()});
            if (now == first) {
                break;
            }
        }
        return stops;
    }

    // The rows of a kind shown now, top to bottom.
    template <typename Row>
    QList<QWidget *> shownRows() const {
        QList<QWidget *> rows;
        for (Row *row : root.findChildren<Row *>()) {
            // A widget inside a hidden page is not visible either, so rows of pages out of sight
            // are left out.
            if (row->isVisible()) {
                rows << row;
            }
        }
        // findChildren follows the object tree, not the screen. Global positions also compare
        // correctly between rows that have different parents.
        std::sort(rows.begin(), rows.end(),
                  [](QWidget *a, QWidget *b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        return rows;
    }

    // Members are destroyed in reverse order, so the window goes before the server it was told
    // about.
    QTcpServer localServer;
    Navigator root{&context.navigatorKey};
};

TEST_F(ShellKeyboard, TabReachesEveryControlAndEachHasANameAndAFittingRole) {
    // Keyed by object name, with the accessible name and role expected of each. SetUp gives the
    // session a name but no rate or bit depth, hence "0.0kHz - bit".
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
    // Stops that share an object name, or a widget met twice, fall together in the map: eight
    // stops with one repeated name leave seven entries.
    EXPECT_EQ(reached.size(), visited.size()) << "each control once per round, each with its own name";

    // Every control a pointer can use is one Tab can reach.
    for (QAbstractButton *button : root.findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled()) {
            EXPECT_TRUE(reached.count(button->objectName())) << button->objectName().toStdString();
        }
    }
    for (const auto &[name, face] : expected) {
        SCOPED_TRACE(name.toStdString());
        // Must stop the test here, since reached[name] below would insert a null widget for a
        // missing name.
        ASSERT_TRUE(reached.count(name));
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(reached[name]);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->text(QAccessible::Name), face.first);
        EXPECT_EQ(control->role(), face.second);
    }
    // Covers the stops that the table above doesn't list as well.
    for (const Stop &stop : visited) {
        SCOPED_TRACE(stop.widget->objectName().toStdString());
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(stop.widget)->text(QAccessible::Name).isEmpty());
        EXPECT_TRUE(stop.ringShown) << "the focus Tab brought shows";
    }
}

// The rows of the import list and the routing page, and a class's colour palette in the settings:
// Tab reaches each, each says what it is, and the keys work it as the pointer does.
TEST_F(ShellKeyboard, TabReachesTheListRowsAndThePaletteAndTheirKeysWorkThem) {
    const auto classes = container.read(instrumentProvider);
    classes->setInstrumentClasses({InstrumentClass({.color = 0xFFBC1516, .id = u"drums"_s,
                                                    .types = {{u"kick"_s, u"Kick"_s}}, .name = u"Drums"_s})});
    const auto store = container.read(instrumentNotifierProvider);
    for (const QString &name : {u"Kick"_s, u"Snare"_s}) {
        auto track = Instrument::create({.color = 0xFFBC1516,
                                         .file = ExtendedFile::fromPath(u"/stems/"_s + name + u".wav"_s),
                                         .name = name,
                                         .oldName = name + u".wav"_s,
                                         .type = u"drums"_s});
        track->processed = true;
        store->addInstrument(track);
    }
    // Reads the selection from the store, not from the rows, so the checks below see what a key
    // really changed.
    const auto selected = [&] {
        QStringList names;
        for (const auto &track : store->tracks) {
            if (track->isSelected()) {
                names << track->name;
            }
        }
        return names;
    };
    // Makes one full round and keeps the stops among the given controls. A control met twice is
    // counted twice, so the size checks catch repeats as well as gaps.
    const auto reachedOf = [this](const QList<QWidget *> &controls) {
        std::vector<QWidget *> reached;
        for (const Stop &stop : tabRound()) {
            if (controls.contains(stop.widget)) {
                reached.push_back(stop.widget);
                EXPECT_TRUE(stop.ringShown);
            }
        }
        return reached;
    };

    // The import list.
    QList<QWidget *> trackRows;
    // The list is assigned inside the condition, so the rows of the last poll are the ones used
    // afterwards.
    ASSERT_TRUE(test::spinUntil([&] { return (trackRows = shownRows<TrackRow>()).size() == 2; }));
    EXPECT_EQ(reachedOf(trackRows).size(), 2u);
    for (QWidget *row : trackRows) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row);
        EXPECT_TRUE(face->text(QAccessible::Name) == u"Kick"_s || face->text(QAccessible::Name) == u"Snare"_s);
        EXPECT_EQ(face->role(), QAccessible::CheckBox) << "checked while selected";
    }
    trackRows[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(trackRows[0], Qt::Key_Space);
    ASSERT_TRUE(test::spinUntil([&] { return selected() == QStringList{u"Kick"_s}; }));
    // The accessible state comes from the row, which may follow the store a little later, so it
    // gets a wait of its own.
    EXPECT_TRUE(test::spinUntil([&] { return QAccessible::queryAccessibleInterface(trackRows[0])->state().checked; }));
    QTest::keyClick(trackRows[0], Qt::Key_Down);
    EXPECT_TRUE(trackRows[1]->hasFocus());
    // With Shift held, the second row joins the selection and the first one stays in it.
    QTest::keyClick(trackRows[1], Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(test::spinUntil([&] { return selected().size() == 2; }));

    // The routing page over it, nothing selected.
    for (const auto &track : store->tracks) {
        track->setIsSelected(false);
    }
    // The page goes onto the navigator of the current module, inside the shell, and not onto the
    // root that holds the shell.
    Navigator *module = currentModuleNavigator(context);
    ASSERT_NE(module, nullptr);
    module->push(new RoutingPage(routingPageNeeds(context)));
    QList<QWidget *> routingRows;
    ASSERT_TRUE(test::spinUntil([&] { return (routingRows = shownRows<RoutingRow>()).size() == 2; }));
    EXPECT_EQ(reachedOf(routingRows).size(), 2u);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(routingRows[0])->text(QAccessible::Name), u"Kick"_s);
    routingRows[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(routingRows[0], Qt::Key_Space);
    ASSERT_TRUE(test::spinUntil([&] { return selected() == QStringList{u"Kick"_s}; }));
    // The settings button belongs to the bar of the import page, so the routing page has to be
    // gone before it is clicked.
    module->pop();
    test::flushDeletes();

    // A class's palette on the settings page.
    classes->instruments[0].expanded = true;
    QTest::mouseClick(root.findChild<QWidget *>(u"settingsButton"_s), Qt::LeftButton);
    ColorSwatchGrid *palette = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        palette = root.findChild<ColorSwatchGrid *>();
        return palette != nullptr && palette->isVisible();
    }));
    // The whole palette is a single Tab stop; the arrow keys move between its colours.
    EXPECT_EQ(reachedOf({palette}).size(), 1u);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(palette);
    EXPECT_EQ(face->text(QAccessible::Name), u"Color palette"_s);
    EXPECT_EQ(face->role(), QAccessible::List);
    ASSERT_EQ(face->childCount(), int(palette->colors().size()));
    EXPECT_EQ(face->child(0)->role(), QAccessible::ListItem);
    // QColor::name() leaves out the alpha, so 0xFFBC1516 would be announced as "#BC1516".
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), QColor::fromRgba(palette->colors()[0]).name().toUpper());

    // Tab lands on the current colour; Right, then Down a line, then Space picks.
    palette->setFocus(Qt::TabFocusReason);
    const int from = palette->keyboardIndex();
    QTest::keyClick(palette, Qt::Key_Right);
    QTest::keyClick(palette, Qt::Key_Down);
    // Right adds one and Down adds a full line: from index 0 in a grid of 8 columns this gives 9.
    // The sum holds only while both moves stay inside the grid, so the class's starting colour
    // matters.
    const int picked = from + 1 + palette->columns();
    ASSERT_EQ(palette->keyboardIndex(), picked);
    QTest::keyClick(palette, Qt::Key_Space);
    EXPECT_EQ(classes->instruments[0].color, palette->colors()[std::size_t(picked)]);
}

TEST_F(ShellKeyboard, SpaceAndEnterPressTheSidebarsModuleButtons) {
    auto *shell = qobject_cast<AppShell *>(root.top().widget);
    ASSERT_NE(shell, nullptr);
    // Each press switches to the module not shown at that moment, so a key that does nothing fails
    // the check. Qt tells Return on the main keyboard from Enter on the keypad, so both are tried.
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
        // Read without waiting: the switch has to happen within the key press itself.
        EXPECT_EQ(shell->moduleStack()->currentIndex(), press.page);
        EXPECT_TRUE(button->isCurrent());
    }
    // The last press went to Export, and that is the module the preferences must hold.
    EXPECT_EQ(preferences->getString(u"currentModule"_s), u"Export"_s);
}

} // namespace
} // namespace kavrin
