/*
 * Drives the routing destination picker with key presses and mouse clicks, and checks what the
 * open menu shows and what it hands back. The fixture fills the shared output store; a test
 * typically builds the button with make(), opens its menu with open() and then sends input, in
 * that order. Keys go to whichever popup is open, so a menu has to be up before one is sent.
 * Choices and openings come back through callbacks into `chosen` and `opened`, which gather over a
 * whole test.
 */
#include "features/routing/routing_destination_picker.h"

#include "fake_clock.h"
#include "features/kit/output_picker_button.h"
#include "features/kit/routing_menu_body.h"
#include "picker_rig.h"
#include "screenshot.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "ui/controls/zelta_menu_search_field.h"
#include "widget_harness.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

RouteOutput out(const QString &name) { return {name, u"out"_s}; }
RouteOutput bus(const QString &name) { return {name, u"bus"_s}; }

// Keys as the keyboard sends them: to the open menu's focused widget, from where an ignored key
// travels up to the body and the menu window.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // keyClick has overloads for QWidget and QWindow, so a bare nullptr would be ambiguous; the
    // cast picks the widget one.
    QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
}

void type(const QString &text) { QTest::keyClicks(static_cast<QWidget *>(nullptr), text); }

using test::openMenu;

// "<tag> <name>" per shown entry, tags only where the rows show them (during a search).
QStringList shown(const RoutingMenuBody &body) {
    QStringList rows;
    for (const RouteEntry &entry : body.shownEntries()) {
        rows << (body.searchActive() ? entry.tag + u" "_s : QString()) + entry.output.getDisplayName();
    }
    return rows;
}

// The window with the picker and, over it, the open menu where it floats: the docs' screenshots.
QPixmap windowWithMenu(QWidget &window) {
    // Lets the menu take the size its content asks for now.
    QCoreApplication::processEvents();
    // The popup is a window of its own and is missing from a grab of the picker's window, so it is
    // painted on afterwards. Its position is in screen coordinates and has to be mapped into the
    // window first.
    QPixmap shot = window.grab();
    if (OutputMenuPopup *menu = openMenu()) {
        QPainter p(&shot);
        p.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
    }
    return shot;
}

// A routing row's picker in a window of its own, over the import list of a small session.
class RoutingPicker : public ::testing::Test {
protected:
    RoutingPicker() {
        window.resize(420, 380);
        // The search cases rest on these names and their order: "Bus 1" is a prefix of "Bus 12",
        // "Sub.Bus" and "SubXBus" differ in just the one character a pattern's dot would match,
        // and "Reverb (Long)" has brackets.
        routes->addAllRouteOutputs({out(u"Out 1-2"_s), out(u"Main Out"_s), bus(u"Bus 1"_s), bus(u"Bus 12"_s),
                                    bus(u"Sub.Bus"_s), bus(u"SubXBus"_s), bus(u"Reverb (Long)"_s)});
    }

    // Without an onOpen of its own a test gets one that counts the openings and ends at once. The
    // button is placed by hand because the window has no layout.
    void make(const QString &label = {}, std::function<QCoro::Task<>()> onOpen = {}) {
        if (!onOpen) {
            onOpen = [this]() -> QCoro::Task<> {
                ++opened;
                co_return;
            };
        }
        button = routingDestinationPicker(&window, container, std::move(onOpen),
                                          [this](const RouteOutput &output) { chosen << output.getDisplayName(); },
                                          label);
        button->setGeometry(20, 20, 220, button->height());
        test::showForInput(window);
    }

    RoutingMenuBody *open() { return test::openPicker(button); }

    test::InstalledTheme theme;
    // Members are built in this order and destroyed in reverse: the store is read from the
    // container, so it comes after it, and the window goes before both, while they still exist.
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    std::shared_ptr<RouteOutputNotifier> routes = container.read(routeOutputProvider);
    QWidget window;
    QWidget *button = nullptr;
    int opened = 0;
    QStringList chosen;
};

// The tag is no part of what is searched: "u" does not find "Reverb (Long)", although its tag
// "Bus" has a u. Each query runs in a freshly opened menu.
TEST_F(RoutingPicker, ASearchMatchesTheTypedCharactersInOrderWithOnlyBlanksBetween) {
    struct Case {
        QString query;
        QStringList expected;
    };
    // "s1" finds "Bus 1" because just a blank stands between s and 1; "b1" finds nothing because
    // "us" lies between b and 1. Letter case is ignored, and two typed blanks match the single one
    // in "Main Out".
    const Case cases[] = {
        {u"s1"_s, {u"Bus Bus 1"_s, u"Bus Bus 12"_s}},
        {u"b1"_s, {}},
        {u"bus1"_s, {u"Bus Bus 1"_s, u"Bus Bus 12"_s}},
        {u"MAIN  out"_s, {u"Output Main Out"_s}},
        // Outputs first, then buses, whatever the tab.
        {u"u"_s,
         {u"Output Out 1-2"_s, u"Output Main Out"_s, u"Bus Bus 1"_s, u"Bus Bus 12"_s, u"Bus Sub.Bus"_s,
          u"Bus SubXBus"_s}},
        // Pattern characters stand for themselves: "." is no wildcard, "(" opens nothing.
        {u"b.b"_s, {u"Bus Sub.Bus"_s}},
        {u"(long"_s, {u"Bus Reverb (Long)"_s}},
        {u"s+"_s, {}},
    };
    make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        RoutingMenuBody *body = open();
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(body->searchField()->hasFocus());
        type(c.query);
        EXPECT_EQ(body->searchField()->text(), c.query);
        EXPECT_EQ(shown(*body), c.expected);
        EXPECT_FALSE(body->tabs()->isVisible());
        EXPECT_EQ(body->emptyText(), c.expected.isEmpty() ? u"No matches"_s : QString());
        if (c.query == u"s1"_s) {
            test::saveScreenshot(windowWithMenu(window), u"routing-picker-search.png"_s);
        }
        // One Escape closes the menu even with text in the field, and it counts as no choice:
        // `chosen` is still empty after the loop.
        press(Qt::Key_Escape);
        ASSERT_EQ(openMenu(), nullptr);
    }
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(RoutingPicker, BlanksOnlyAreNoSearch) {
    make();
    RoutingMenuBody *body = open();
    ASSERT_NE(body, nullptr);
    type(u"   "_s);
    EXPECT_FALSE(body->searchActive());
    EXPECT_TRUE(body->tabs()->isVisible());
    EXPECT_EQ(shown(*body), (QStringList{u"Out 1-2"_s, u"Main Out"_s}));
    // The pattern itself is absent for blank input, tab characters included, rather than one that
    // matches everything.
    EXPECT_EQ(routeSearchPattern(u" \t "_s), std::nullopt);
}

TEST_F(RoutingPicker, OpensFreshOnTheOutputTabAndStartsTheOpeningActionEachTime) {
    make();
    RoutingMenuBody *body = open();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(body->tabs()->isVisible());
    EXPECT_EQ(shown(*body), (QStringList{u"Out 1-2"_s, u"Main Out"_s}));
    EXPECT_EQ(body->highlight(), 0);
    // A closed picker of another row beside the open one, for the picture.
    QWidget *other = routingDestinationPicker(&window, container, {}, {}, u"Bus 3"_s);
    other->setGeometry(20, 300, 220, other->height());
    other->show();
    test::saveScreenshot(windowWithMenu(window), u"routing-picker-output-tab.png"_s);

    // Leaves the menu on the bus tab with a query typed; the next opening has to show none of
    // that.
    QTest::mouseClick(body->tabs(), Qt::LeftButton, {}, body->tabs()->halfRect(1).center());
    type(u"x"_s);
    press(Qt::Key_Escape);
    ASSERT_EQ(openMenu(), nullptr);

    body = open();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(body->query(), QString());
    EXPECT_EQ(body->tab(), 0);
    EXPECT_EQ(body->searchField()->text(), QString());
}

TEST_F(RoutingPicker, ArrowsClampAndEnterPicksTheHighlightedEntry) {
    // Return on the main block and Enter on the keypad are different keys in Qt, and the keypad
    // one arrives with KeypadModifier set, so a check for no modifiers at all would turn it away.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> enters[] = {{Qt::Key_Return, Qt::NoModifier},
                                                                 {Qt::Key_Enter, Qt::KeypadModifier}};
    make();
    for (const auto &[enter, modifiers] : enters) {
        SCOPED_TRACE(int(enter));
        RoutingMenuBody *body = open();
        ASSERT_NE(body, nullptr);
        press(Qt::Key_Up);
        EXPECT_EQ(body->highlight(), 0);
        // Four steps down on two rows tell clamping from wrapping: clamped, the highlight stays at
        // 1; wrapped, it would be back at 0.
        for (int i = 0; i < 4; ++i) {
            press(Qt::Key_Down);
        }
        EXPECT_EQ(body->highlight(), 1);
        EXPECT_TRUE(body->searchField()->hasFocus());
        press(enter, modifiers);
        EXPECT_EQ(openMenu(), nullptr);
    }
    EXPECT_EQ(chosen, (QStringList{u"Main Out"_s, u"Main Out"_s}));
}

TEST_F(RoutingPicker, AQueryOrTabChangePutsTheHighlightBackOnTheFirstRow) {
    make();
    RoutingMenuBody *body = open();
    ASSERT_NE(body, nullptr);
    press(Qt::Key_Down);
    ASSERT_EQ(body->highlight(), 1);
    // The selected tab again: same entries, highlight back on top.
    QTest::mouseClick(body->tabs(), Qt::LeftButton, {}, body->tabs()->halfRect(0).center());
    EXPECT_EQ(body->highlight(), 0);

    QTest::mouseClick(body->tabs(), Qt::LeftButton, {}, body->tabs()->halfRect(1).center());
    EXPECT_EQ(body->tab(), 1);
    EXPECT_EQ(shown(*body), (QStringList{u"Bus 1"_s, u"Bus 12"_s, u"Sub.Bus"_s, u"SubXBus"_s, u"Reverb (Long)"_s}));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(body->highlight(), 3);
    QTest::mouseClick(body->tabs(), Qt::LeftButton, {}, body->tabs()->halfRect(1).center());
    EXPECT_EQ(body->highlight(), 0);

    press(Qt::Key_Down);
    // The tab click may have left the focus elsewhere, and the letter has to reach the field as
    // ordinary typing.
    body->searchField()->setFocus();
    type(u"s"_s);
    EXPECT_EQ(body->highlight(), 0);
}

TEST_F(RoutingPicker, EnterWithNothingShownLeavesTheMenuOpen) {
    struct Case {
        const char *name;
        std::vector<RouteOutput> store;
        int tab;
        QString query;
        QString line;
    };
    const Case cases[] = {
        {"no outputs", {bus(u"Bus 1"_s)}, 0, {}, u"No outputs found"_s},
        {"no buses", {out(u"Out 1-2"_s)}, 1, {}, u"No buses found"_s},
        {"no hit", {out(u"Out 1-2"_s), bus(u"Bus 1"_s)}, 0, u"zz"_s, u"No matches"_s},
    };
    make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Despite its name the call replaces what the store holds: the fixture's outputs have to
        // be gone for the first case to read "No outputs found".
        routes->addAllRouteOutputs(c.store);
        RoutingMenuBody *body = open();
        ASSERT_NE(body, nullptr);
        if (c.tab == 1) {
            QTest::mouseClick(body->tabs(), Qt::LeftButton, {}, body->tabs()->halfRect(1).center());
        }
        type(c.query);
        EXPECT_EQ(body->emptyText(), c.line);
        EXPECT_FALSE(body->list()->isVisible());
        press(Qt::Key_Return);
        press(Qt::Key_Down);
        EXPECT_EQ(openMenu(), body->window());
        press(Qt::Key_Escape);
    }
    EXPECT_TRUE(chosen.isEmpty());
}

// Plain and shifted letters are added to the query and bring the focus back to the field; with
// Cmd, Control or Option held the text stays "bu" and the focus stays away.
TEST_F(RoutingPicker, TypingWhileTheFieldLacksTheFocusSearchesUnlessAModifierIsHeld) {
    struct Case {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        bool typed;
    };
    // Qt's Control is the Mac's Cmd, Meta its Control and Alt its Option.
    const Case cases[] = {
        {"plain", Qt::NoModifier, true},
        {"shift", Qt::ShiftModifier, true},
        {"cmd", Qt::ControlModifier, false},
        {"control", Qt::MetaModifier, false},
        {"option", Qt::AltModifier, false},
    };
    make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RoutingMenuBody *body = open();
        ASSERT_NE(body, nullptr);
        type(u"bu"_s);
        // A click on the menu beside the field takes the focus off it.
        QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(2, body->height() - 2));
        ASSERT_FALSE(body->searchField()->hasFocus());
        press(Qt::Key_S, c.modifiers);
        // QTest sends the key's own text ("s") with or without Shift.
        const QString expected = c.typed ? u"bus"_s : u"bu"_s;
        EXPECT_EQ(body->searchField()->text(), expected);
        EXPECT_EQ(body->query(), expected);
        EXPECT_EQ(body->searchField()->hasFocus(), c.typed);
        if (c.typed) {
            // Queued events run first, so the cursor and selection are read in their settled
            // state. Selected text would be replaced by the next key, giving "1" instead of
            // "bus1".
            QCoreApplication::processEvents();
            EXPECT_EQ(body->searchField()->cursorPosition(), expected.size());
            EXPECT_FALSE(body->searchField()->hasSelectedText());
            // The next key goes to the field as ordinary typing.
            type(u"1"_s);
            EXPECT_EQ(body->searchField()->text(), expected + u"1"_s);
        }
        press(Qt::Key_Escape);
    }
}

TEST_F(RoutingPicker, TheMenuFollowsTheStoreWhileItsUnwaitedOpeningReads) {
    // Time moves only when the test advances it, so the opening action stays suspended at its
    // delay while the menu is already up and usable.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    routes->addAllRouteOutputs({out(u"Out 1-2"_s), out(u"Out 3-4"_s), out(u"Out 5-6"_s)});
    // A lambda coroutine keeps its captures in the closure object, not in its own frame, so the
    // closure and the clock have to outlive the two-second wait.
    make(u"Out 1-2"_s, [this, &clock]() -> QCoro::Task<> {
        co_await clock.delay(2s);
        routes->addRouteOutput(out(u"Out 7-8"_s));
        routes->addRouteOutput(bus(u"Bus 9"_s));
    });
    RoutingMenuBody *body = open();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(shown(*body), (QStringList{u"Out 1-2"_s, u"Out 3-4"_s, u"Out 5-6"_s}));
    press(Qt::Key_Down);
    press(Qt::Key_Down);

    clock.advance(2s);
    // "Out 7-8" arrives in the open menu; "Bus 9" was added too but belongs to the other tab. The
    // highlight stays on row 2 while the list grows beneath it.
    EXPECT_EQ(shown(*body), (QStringList{u"Out 1-2"_s, u"Out 3-4"_s, u"Out 5-6"_s, u"Out 7-8"_s}));
    EXPECT_EQ(body->highlight(), 2);

    // A store that shrinks under the highlight keeps it on the last row.
    routes->addAllRouteOutputs({out(u"Out 1-2"_s)});
    EXPECT_EQ(body->highlight(), 0);
    press(Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{u"Out 1-2"_s});
}

TEST_F(RoutingPicker, ThePointerHighlightsARowAndAClickPicksIt) {
    make();
    RoutingMenuBody *body = open();
    ASSERT_NE(body, nullptr);
    RouteList *list = body->list();
    QTest::mouseMove(list, list->rowRect(1).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(body->highlight(), 1);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(1).center());
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(chosen, QStringList{u"Main Out"_s});
}

TEST_F(RoutingPicker, ACallerMayDropThePickerFromItsChoice) {
    // A routing row rebuilds itself on a choice, taking the picker with it, while the click or key
    // that chose is still being handled.
    const std::function<void(QWidget *)> pick[] = {
        [](QWidget *list) {
            QTest::mouseClick(list, Qt::LeftButton, {}, static_cast<RouteList *>(list)->rowRect(0).center());
        },
        [](QWidget *) { press(Qt::Key_Return); },
    };
    for (const auto &choose : pick) {
        // The callback captures `picker` by reference inside its own initializer. That works
        // because it runs only on a choice, when the pointer is already set; the QPointer turns
        // null by itself once the widget is deleted.
        QPointer<QWidget> picker = routingDestinationPicker(
            &window, container, {},
            [&](const RouteOutput &output) {
                chosen << output.getDisplayName();
                // Deletes the picker in the middle of its own choice, so code that runs after the
                // callback returns must not touch the picker's members.
                delete picker.data();
            },
            {});
        picker->setGeometry(20, 20, 220, picker->height());
        test::showForInput(window);
        RoutingMenuBody *body = test::openPicker(picker);
        ASSERT_NE(body, nullptr);
        choose(body->list());
        EXPECT_TRUE(picker.isNull());
        EXPECT_EQ(openMenu(), nullptr);
        // A plain processEvents() call here would not run deferred deletions, so they are flushed
        // by name before the next picker is built.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(chosen, (QStringList{u"Out 1-2"_s, u"Out 1-2"_s}));
}

TEST_F(RoutingPicker, ArrowsScrollTheHighlightedRowIntoView) {
    std::vector<RouteOutput> many;
    for (int i = 1; i <= 20; ++i) {
        many.push_back(out(u"Out %1"_s.arg(i)));
    }
    routes->addAllRouteOutputs(many);
    make();
    RoutingMenuBody *body = open();
    ASSERT_NE(body, nullptr);
    QScrollBar *bar = body->scrollArea()->verticalScrollBar();
    const int visible = body->scrollArea()->viewport()->height();
    // The scroll positions below are worked out from this height, so the test stops if it differs.
    ASSERT_EQ(visible, 240);
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_Down);
    }
    EXPECT_EQ(bar->value(), 0);
    press(Qt::Key_Down);
    // Row 7 ends at 8 * kRowHeight. Taking off the viewport's height puts its lower edge on the
    // viewport's lower edge, the least scrolling that shows it whole.
    EXPECT_EQ(bar->value(), 8 * RouteList::kRowHeight - visible);
    // Thirty steps from row 7 go well past row 19, the last one, where the highlight stops.
    for (int i = 0; i < 30; ++i) {
        press(Qt::Key_Down);
    }
    EXPECT_EQ(body->highlight(), 19);
    EXPECT_EQ(bar->value(), bar->maximum());
    for (int i = 0; i < 19; ++i) {
        press(Qt::Key_Up);
    }
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(RoutingPicker, TheButtonShowsTheCallersLabelOrSelectOutput) {
    const std::pair<QString, QString> cases[] = {{{}, u"Select output"_s}, {u"Bus 3"_s, u"Bus 3"_s}};
    for (const auto &[label, expected] : cases) {
        make(label);
        auto *picker = qobject_cast<OutputPickerButton *>(button);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->label(), expected);
        EXPECT_EQ(picker->height(), 34);
        // Each make() puts another picker into the same window, so the old one goes first.
        // Deleting a child also takes it out of its parent, so the window does not delete it
        // again.
        delete button;
    }
}

} // namespace
} // namespace kavrin
