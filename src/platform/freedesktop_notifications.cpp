/*
 * Sends each notification as an asynchronous D-Bus Notify call and keeps the id from the answer,
 * which later calls use to replace or close it. The handle and the pending answer share one state
 * object, so an answer still finds its state after the handle is dropped. A notification has at
 * most one Notify call in flight: while it waits, show and close only record what is wanted, and
 * the answer's handler carries that out.
 */
#include "platform/freedesktop_notifications.h"

#include "base/utils/log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace kavrin {

using namespace Qt::StringLiterals;

// Held jointly by the centre and each notification's state, so the bus connection outlives the
// centre while answers are pending. The flag is shared too, which limits the missing-service log
// to one line for all notifications.
struct FreedesktopNotifications::Shared {
    QDBusConnection bus;
    QString appName;
    bool reportedMissing = false;
};

namespace {

constexpr auto kService = "org.freedesktop.Notifications";
constexpr auto kPath = "/org/freedesktop/Notifications";
// The service's urgency hint: 2 is critical, which stays until dismissed.
constexpr uchar kCritical = 2;

// What one notification needs after its handle is gone: answers still arrive, and a close asked
// for before the first answer goes out once that answer names the notification.
struct NoticeState {
    std::shared_ptr<FreedesktopNotifications::Shared> shared;
    QString title;
    bool lasting = false;
    uint id = 0;  // the service's name for it; 0 until it answered
    bool waiting = false;
    // Only the latest body is kept: showing "1", "2" and "3" before the first answer sends "1",
    // then "3".
    std::optional<QString> nextBody;
    // Never set together with nextBody: show clears this flag and close clears the body, so the
    // last request wins.
    bool closeWanted = false;
};

QDBusMessage serviceCall(const QString &method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                          QString::fromLatin1(kService), method);
}

void closeNow(NoticeState &state) {
    if (state.id == 0) {
        return;
    }
    QDBusMessage call = serviceCall(u"CloseNotification"_s);
    // Zeroing the id makes a second close do nothing and lets a later show open a new notification
    // instead of replacing a closed one.
    call << std::exchange(state.id, 0u);
    state.shared->bus.send(call);
}

// Sends the current id as the one to replace: 0 asks for a new notification, while 7 would update
// notification 7 in place. The argument order and types form the D-Bus signature, so they must
// stay as they are.
void notify(const std::shared_ptr<NoticeState> &state, const QString &body) {
    QDBusMessage call = serviceCall(u"Notify"_s);
    QVariantMap hints;
    if (state->lasting) {
        // The specification wants this hint as a byte; a plain int would be marshalled as a 32-bit
        // integer.
        hints.insert(u"urgency"_s, QVariant::fromValue(kCritical));
    }
    // Expiry -1 leaves it to the service; 0 never expires.
    call << state->shared->appName << state->id << QString() << state->title << body << QStringList() << hints
         << (state->lasting ? 0 : -1);
    state->waiting = true;
    auto *watcher = new QDBusPendingCallWatcher(state->shared->bus.asyncCall(call));
    // The captured pointer keeps the state alive until the answer comes, even without a handle.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [state](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        state->waiting = false;
        const QDBusPendingReply<uint> reply = *answer;
        // What was queued is dropped, since it would meet the same missing service. The next show
        // tries again.
        if (reply.isError()) {
            state->nextBody.reset();
            state->closeWanted = false;
            if (!std::exchange(state->shared->reportedMissing, true)) {
                logInfo(u"Desktop notifications are not available: no notification service answers ("_s +
                        reply.error().message() + u"; \""_s + state->title + u"\" not shown)"_s);
            }
            return;
        }
        state->id = reply.value();
        if (std::optional<QString> next = std::exchange(state->nextBody, std::nullopt)) {
            notify(state, *next);
        } else if (std::exchange(state->closeWanted, false)) {
            closeNow(*state);
        }
    });
}

class FreedesktopNotification final : public DesktopNotification {
public:
    explicit FreedesktopNotification(std::shared_ptr<NoticeState> state) : state_(std::move(state)) {}

    void show(const QString &body) override {
        state_->closeWanted = false;
        if (state_->waiting) {
            state_->nextBody = body;
            return;
        }
        notify(state_, body);
    }

    void close() override {
        state_->nextBody.reset();
        if (state_->waiting) {
            state_->closeWanted = true;
            return;
        }
        closeNow(*state_);
    }

private:
    std::shared_ptr<NoticeState> state_;
};

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString appName)
    : shared_(std::make_shared<Shared>(Shared{std::move(bus), std::move(appName)})) {}

FreedesktopNotifications::~FreedesktopNotifications() = default;

// Read at each Notify call, so existing notifications carry the new name from their next show on.
void FreedesktopNotifications::setAppName(const QString &appName) { shared_->appName = appName; }

std::unique_ptr<DesktopNotification> FreedesktopNotifications::create(const QString &title) {
    return std::make_unique<FreedesktopNotification>(
        std::make_shared<NoticeState>(NoticeState{.shared = shared_, .title = title}));
}

std::unique_ptr<DesktopNotification> FreedesktopNotifications::createLasting(const QString &title) {
    return std::make_unique<FreedesktopNotification>(
        std::make_shared<NoticeState>(NoticeState{.shared = shared_, .title = title, .lasting = true}));
}

} // namespace kavrin
