/*
 * Keeps one ordered list of routes, in which pages live in the stacked widget and pop-ups are
 * windows of their own. Pushing, showing, popping and replacing change that list and then emit
 * routesChanged; a route that closes or is destroyed by itself leaves through forget(). The list
 * holds guarded pointers, so a route's widget may be null. The coroutines at the end wait for a
 * route to leave or for a widget to come to the front, and give an answer even when that object is
 * destroyed.
 */
#include "ui/shell/navigator.h"

#include "base/async/one_shot.h"

#include <QDialog>
#include <QEvent>
#include <QWidget>

namespace kavrin {

Navigator::Navigator(NavigatorKey *key, QWidget *parent) : QStackedWidget(parent) {
    if (key != nullptr) {
        key->navigator_ = this;
    }
}

Navigator::~Navigator() {
    // Pop-ups are windows of their own: they go with the navigator that opened them. Pages are
    // children and go with the widget; neither may call back into a half-destroyed navigator.
    for (auto &entry : routes_) {
        if (entry.widget) {
            entry.widget->disconnect(this);
            if (entry.popup) {
                delete entry.widget.data();
            }
        }
    }
}

void Navigator::push(QWidget *page) {
    routes_.push_back({page, false});
    addWidget(page);
    connect(page, &QObject::destroyed, this, [this, page] { forget(page); });
    setCurrentWidget(page);
    emit routesChanged();
    emit routeShown(page);
}

void Navigator::showPopup(QWidget *popup) {
    if (popup->parent() == nullptr) {
        // setParent() replaces the window flags, so they are passed along; without Qt::Dialog the
        // pop-up could become an embedded child of the window.
        popup->setParent(window(), popup->windowFlags() | Qt::Dialog);
    }
    routes_.push_back({popup, true});
    connect(popup, &QObject::destroyed, this, [this, popup] { forget(popup); });
    if (auto *dialog = qobject_cast<QDialog *>(popup)) {
        // Closed by its own buttons or the window's close box: no longer a route.
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            forget(dialog);
            // Until the deferred delete, the dialog must not call back into a navigator that
            // goes first.
            dialog->disconnect(this);
            dialog->deleteLater();
        });
        dialog->open();
    } else {
        popup->show();
    }
    emit routesChanged();
    emit routeShown(popup);
}

bool Navigator::pop() {
    if (routes_.size() <= 1) {
        return false;
    }
    removeEntry(routes_.size() - 1);
    showTopPage();
    emit routesChanged();
    return true;
}

void Navigator::popUntil(const std::function<bool(const Route &, bool)> &stop) {
    bool popped = false;
    // The first route stays whatever `stop` answers. With a page, a page and a pop-up, a `stop`
    // that refuses everything removes two entries, and the signal is sent once.
    while (routes_.size() > 1 && !stop(top(), routes_.size() == 1)) {
        removeEntry(routes_.size() - 1);
        popped = true;
    }
    if (popped) {
        showTopPage();
        emit routesChanged();
    }
}

void Navigator::popToFirst() {
    popUntil([](const Route &, bool first) { return first; });
}

void Navigator::popToFirstOrPopup() {
    popUntil(&Navigator::isFirstOrPopup);
}

void Navigator::replaceAll(QWidget *page) {
    // The new page is in place before the old ones go, so the stack is never empty on screen.
    routes_.push_back({page, false});
    addWidget(page);
    connect(page, &QObject::destroyed, this, [this, page] { forget(page); });
    // The new page is last, so removing index 0 until one entry is left takes the old ones: with
    // two old routes the loop runs twice.
    while (routes_.size() > 1) {
        removeEntry(0);
    }
    setCurrentWidget(page);
    emit routesChanged();
    emit routeShown(page);
}

std::vector<Navigator::Route> Navigator::routes() const {
    std::vector<Route> list;
    for (const auto &entry : routes_) {
        list.push_back({entry.widget.data(), entry.popup});
    }
    return list;
}

Navigator::Route Navigator::top() const {
    if (routes_.empty()) {
        return {};
    }
    return {routes_.back().widget.data(), routes_.back().popup};
}

void Navigator::removeEntry(std::size_t index) {
    Entry entry = routes_[index];
    routes_.erase(routes_.begin() + std::ptrdiff_t(index));
    QWidget *widget = entry.widget.data();
    if (widget == nullptr) {
        return;
    }
    // Cut off before the deferred delete, or destroyed would reach forget() for a route that is no
    // longer listed. Deletion is deferred because the call may come from a handler inside the
    // widget itself.
    widget->disconnect(this);
    if (entry.popup) {
        widget->hide();
    } else {
        removeWidget(widget);
        widget->hide();
    }
    widget->deleteLater();
}

void Navigator::showTopPage() {
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        if (!it->popup && it->widget) {
            setCurrentWidget(it->widget);
            return;
        }
    }
}

void Navigator::forget(QWidget *widget) {
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        // When destroyed is emitted, Qt has already cleared the guarded pointer, so the entry is
        // recognised by being null; the address matches in the finished case.
        if (routes_[i].widget == widget || routes_[i].widget.isNull()) {
            routes_.erase(routes_.begin() + std::ptrdiff_t(i));
            showTopPage();
            emit routesChanged();
            return;
        }
    }
}

QCoro::Task<int> waitForRouteLeft(QObject *route, CancellationToken owned) {
    OneShot<int> left;
    const CancellationRegistration ownerGone = left.failOnCancellation(owned, "The waiter's owner went.");
    if (auto *dialog = qobject_cast<QDialog *>(route)) {
        QObject::connect(dialog, &QDialog::finished,
                         [left](int result) mutable { left.setValue(result); });
    }
    // Covers a route that goes without finishing, as one removed by pop() does, and one that is no
    // dialog at all; the wait would otherwise hang.
    QObject::connect(route, &QObject::destroyed,
                     [left]() mutable { left.setValue(QDialog::Rejected); });
    co_return co_await left.wait();
}

bool standsInFront(const QWidget *widget) {
    // The walk stops at the window, whose own visibility does not count.
    for (const QWidget *at = widget; at != nullptr && !at->isWindow(); at = at->parentWidget()) {
        // Only a hide asked for: a widget not yet shown is hidden too until its window shows.
        if (at->isHidden() && at->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            return false;
        }
    }
    return true;
}

namespace {

// Tells the wait when its widget comes to the front; it goes with the widget.
class InFrontWatch : public QObject {
public:
    InFrontWatch(QWidget *widget, OneShot<bool> inFront) : QObject(widget), widget_(widget), inFront_(inFront) {
        widget->installEventFilter(this);
    }
    // The watch is the widget's child, so this runs when the widget is destroyed and lets
    // waitUntilInFront() return false instead of waiting on.
    ~InFrontWatch() override {
        if (!inFront_.isSet()) {
            inFront_.setValue(false);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == widget_ && event->type() == QEvent::Show && !inFront_.isSet() && standsInFront(widget_)) {
            inFront_.setValue(true);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *widget_;
    OneShot<bool> inFront_;
};

} // namespace

QCoro::Task<bool> waitUntilInFront(QWidget *widget) {
    if (widget == nullptr) {
        co_return false;
    }
    if (standsInFront(widget)) {
        co_return true;
    }
    OneShot<bool> inFront;
    new InFrontWatch(widget, inFront);
    co_return co_await inFront.wait();
}

// Starts at `context` itself, so a navigator finds itself. parentWidget() also crosses window
// borders, so a pop-up whose parent is the navigator finds it too.
Navigator *navigatorOf(QWidget *context) {
    for (QWidget *widget = context; widget != nullptr; widget = widget->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(widget)) {
            return navigator;
        }
    }
    return nullptr;
}

} // namespace kavrin
