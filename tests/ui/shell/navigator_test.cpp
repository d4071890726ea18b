/*
 * Checks a stack of routes, pages and pop-up dialogs alike: what it holds after pushes, pops,
 * closes and deletions, and what those who wait for a route to leave are told. Widgets carry
 * names, and most tests compare the whole stack, lowest route first, as a list of them. A route
 * that is popped or closed is deleted later, not at once, so flushDeletes() has to run before a
 * QPointer to it can be expected to be null.
 */
#include "ui/shell/navigator.h"
#include "ui/shell/placeholder_page.h"

#include "run_task.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A pop-up is marked by a prefix, so a dialog named "dialog" reads "popup:dialog" and cannot be
// taken for a page.
QStringList names(const Navigator &navigator) {
    QStringList list;
    for (const auto &route : navigator.routes()) {
        list << (route.popup ? u"popup:"_s : u""_s) + route.widget->objectName();
    }
    return list;
}

// Made without a parent: the navigator it is pushed on takes it over and deletes it once it has
// left.
QWidget *page(const QString &name) {
    auto *widget = new QWidget;
    widget->setObjectName(name);
    return widget;
}

QDialog *dialog(const QString &name) {
    auto *widget = new QDialog;
    widget->setObjectName(name);
    return widget;
}

// Deleted routes go at the next turn of the event loop.
void flushDeletes() {
    // Null stands for every receiver. The event type has to be named, as no event loop is running
    // here and a plain processEvents() would leave these deletions pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Navigator, KeyNamesTheNavigatorOnlyWhileItLives) {
    NavigatorKey key;
    EXPECT_EQ(key.currentState(), nullptr);
    {
        Navigator navigator(&key);
        EXPECT_EQ(key.currentState(), &navigator);
    }
    EXPECT_EQ(key.currentState(), nullptr);
}

TEST(Navigator, PagesBelowTheTopStayAliveAndTheFirstNeverPops) {
    Navigator navigator;
    navigator.push(page(u"first"_s));
    QPointer<QWidget> second = page(u"second"_s);
    navigator.push(second);
    navigator.push(page(u"third"_s));
    EXPECT_EQ(navigator.currentWidget()->objectName(), u"third"_s);

    EXPECT_TRUE(navigator.pop());
    flushDeletes();
    // The page comes back as the same object, not as one built again.
    EXPECT_EQ(navigator.currentWidget(), second.data());
    EXPECT_TRUE(navigator.pop());
    // Just the first page is left, so the pop is refused and the stack stays as it is.
    EXPECT_FALSE(navigator.pop());
    flushDeletes();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(names(navigator), QStringList{u"first"_s});
}

TEST(Navigator, PopupsAreRoutesUntilTheyClose) {
    Navigator navigator;
    navigator.push(page(u"first"_s));
    navigator.push(page(u"over"_s));
    QPointer<QDialog> open = dialog(u"dialog"_s);
    navigator.showPopup(open);
    EXPECT_EQ(names(navigator), (QStringList{u"first"_s, u"over"_s, u"popup:dialog"_s}));
    // The page below the dialog is still the one shown.
    EXPECT_EQ(navigator.currentWidget()->objectName(), u"over"_s);

    // The dialog is closed directly, without a pop(): the navigator has to drop the route by
    // itself.
    open->reject();
    flushDeletes();
    EXPECT_TRUE(open.isNull());
    EXPECT_EQ(names(navigator), (QStringList{u"first"_s, u"over"_s}));
}

TEST(Navigator, ANavigatorGoingBeforeAClosedDialogIsDeletedIsNotCalledBack) {
    QWidget window;
    auto *navigator = new Navigator(nullptr, &window);
    navigator->push(page(u"first"_s));
    // A child of the navigator, so it is destroyed from within the navigator's own destruction,
    // too late for the navigator to take a call about it.
    QPointer<QDialog> closed = new QDialog(navigator);
    navigator->showPopup(closed);
    closed->reject();
    // The dialog's deferred delete has not run: it goes as the navigator's child.
    delete navigator;
    EXPECT_TRUE(closed.isNull());
}

TEST(Navigator, PoppingToTheFirstOrAPopupStopsAtADialog) {
    struct Case {
        const char *name;
        bool keepDialogs;
        QStringList left;
    };
    // The stack is first, page, dialog, tour. Stopping at a pop-up removes just the tour; going to
    // the first removes the tour, the dialog and the page.
    const Case cases[] = {
        {"first or pop-up", true, {u"first"_s, u"page"_s, u"popup:dialog"_s}},
        {"first only", false, {u"first"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Navigator navigator;
        navigator.push(page(u"first"_s));
        navigator.push(page(u"page"_s));
        navigator.showPopup(dialog(u"dialog"_s));
        navigator.push(page(u"tour"_s));
        if (c.keepDialogs) {
            navigator.popToFirstOrPopup();
        } else {
            navigator.popToFirst();
        }
        flushDeletes();
        EXPECT_EQ(names(navigator), c.left);
    }
}

TEST(Navigator, ReplaceAllLeavesTheNewPageAlone) {
    Navigator navigator;
    QPointer<QWidget> first = page(u"first"_s);
    navigator.push(first);
    QPointer<QDialog> open = dialog(u"dialog"_s);
    navigator.showPopup(open);
    // The first page goes too, although pop() would never remove it.
    navigator.replaceAll(page(u"fresh"_s));
    flushDeletes();
    EXPECT_EQ(names(navigator), QStringList{u"fresh"_s});
    EXPECT_EQ(navigator.currentWidget()->objectName(), u"fresh"_s);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(open.isNull());
}

TEST(Navigator, APageDeletedElsewhereLeavesTheStack) {
    Navigator navigator;
    navigator.push(page(u"first"_s));
    QWidget *second = page(u"second"_s);
    navigator.push(second);
    // Deleted on the spot, so the stack must be right at once, with no flushDeletes() in between.
    delete second;
    EXPECT_EQ(names(navigator), QStringList{u"first"_s});
    EXPECT_EQ(navigator.currentWidget()->objectName(), u"first"_s);
}

// Every waiter on a route hears how it left, once the route's own signals have run.
TEST(WaitForRouteLeft, EveryWaiterHearsHowTheRouteLeft) {
    const struct {
        const char *name;
        bool isDialog;
        std::function<void(Navigator &, QWidget *)> leave;
        // A page has no result code, and a dialog that is destroyed never reports one: both count
        // as Rejected.
        int result;
    } cases[] = {
        {"dialog accepted", true, [](Navigator &, QWidget *w) { static_cast<QDialog *>(w)->accept(); },
         QDialog::Accepted},
        {"dialog rejected", true, [](Navigator &, QWidget *w) { static_cast<QDialog *>(w)->reject(); },
         QDialog::Rejected},
        {"dialog done with a code of its own", true,
         [](Navigator &, QWidget *w) { static_cast<QDialog *>(w)->done(7); }, 7},
        {"dialog destroyed unfinished", true, [](Navigator &, QWidget *w) { delete w; }, QDialog::Rejected},
        {"page popped", false, [](Navigator &n, QWidget *) { n.pop(); }, QDialog::Rejected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Navigator navigator;
        navigator.push(page(u"first"_s));
        QWidget *route = c.isDialog ? dialog(u"route"_s) : page(u"route"_s);
        if (c.isDialog) {
            navigator.showPopup(route);
        } else {
            navigator.push(route);
        }
        // Both waits start before the route leaves, and each must get the result; the first does
        // not use it up.
        auto first = waitForRouteLeft(route);
        auto second = waitForRouteLeft(route);

        c.leave(navigator, route);
        // Leaving does not resume a waiter on the spot. It goes on only when events run, so its
        // code never runs in the middle of the route's own signals.
        EXPECT_FALSE(first.isReady());
        flushDeletes();
        EXPECT_EQ(test::runTask(std::move(first)), c.result);
        EXPECT_EQ(test::runTask(std::move(second)), c.result);
        EXPECT_EQ(names(navigator), QStringList{u"first"_s});
    }
}

} // namespace
} // namespace kavrin
