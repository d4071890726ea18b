#pragma once

#include "base/async/cancellation.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <vector>

namespace kavrin {

class Navigator;

// A handle to one navigator: it names the navigator while that navigator lives and nothing
// before or after, so code that holds the handle never reaches a dead one.
class NavigatorKey {
public:
    NavigatorKey() = default;
    NavigatorKey(const NavigatorKey &) = delete;
    NavigatorKey &operator=(const NavigatorKey &) = delete;

    // The navigator made with this key, or null.
    Navigator *currentState() const { return navigator_.data(); }

private:
    friend class Navigator;
    QPointer<Navigator> navigator_;
};

// A stack of routes: full pages, shown one at a time in the stack widget, and pop-ups (dialogs)
// that float over them as windows of their own. Pages below the top stay alive, state and all.
// Popped or replaced routes are deleted later, so a page may take itself off the stack from its
// own handler.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    struct Route {
        QWidget *widget = nullptr;
        bool popup = false;
    };

    explicit Navigator(NavigatorKey *key = nullptr, QWidget *parent = nullptr);
    ~Navigator() override;

    // Puts a full page on top; the navigator takes it.
    void push(QWidget *page);
    // Opens a pop-up (usually a QDialog) over this navigator's window; it is a route until it
    // closes, whoever closes it. The navigator takes it.
    void showPopup(QWidget *popup);
    // Closes the top route unless it is the only one; false when nothing was popped.
    bool pop();
    // Pops until `stop` holds for the top route or only one route is left.
    void popUntil(const std::function<bool(const Route &route, bool first)> &stop);
    // Every route above the first one closes, dialogs too.
    void popToFirst();
    // Full pages above the first close; an open pop-up stops the popping and stays.
    void popToFirstOrPopup();
    // `page` becomes the only route.
    void replaceAll(QWidget *page);

    int depth() const { return int(routes_.size()); }
    std::vector<Route> routes() const;
    // The top route; a null widget when the stack is empty.
    Route top() const;
    // True when the route is the first one of its navigator or a pop-up.
    static bool isFirstOrPopup(const Route &route, bool first) { return first || route.popup; }

signals:
    void routesChanged();
    // A page was pushed or put in place of all, or a pop-up opened: the route is now on top (the
    // analytics observer reports it as a screen view).
    void routeShown(QWidget *route);

private:
    struct Entry {
        QPointer<QWidget> widget;
        bool popup = false;
    };
    void removeEntry(std::size_t index);
    void showTopPage();
    void forget(QWidget *widget);

    std::vector<Entry> routes_;
};

// The nearest navigator that holds `context` (through its parents); null when none does.
Navigator *navigatorOf(QWidget *context);

// Completes once `route` has left: a dialog with its result when it finishes, any route with
// QDialog::Rejected when it is destroyed. The navigator deletes a route as it leaves, so this,
// not a wait on the dialog's `finished`, is how a pop-up or a page is awaited. The waiter resumes
// from the event loop, never inside the route's own signals. Ends with CancelledError once `owned`
// is called off: the waiter's owner went, the route stays.
QCoro::Task<int> waitForRouteLeft(QObject *route, CancellationToken owned = {});

// Nothing between `widget` and its window is hidden: its page is the top one of its navigator and
// its module the one the shell shows.
bool standsInFront(const QWidget *widget);
// Completes with true once `widget` stands in front (at once when it does), with false when it
// goes first.
QCoro::Task<bool> waitUntilInFront(QWidget *widget);

} // namespace kavrin
