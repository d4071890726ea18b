/*
 * Runs FreedesktopNotifications against a fake notification service on a private session bus.
 * Application and service each have their own connection, so calls and answers cross the bus, and
 * the tests spin until the expected number of calls has come in. The service keeps what is on
 * screen by id and can hold its replies back, which puts the client in the time between a call and
 * its answer.
 */
#include "platform/freedesktop_notifications.h"

#include "log_capture.h"
#include "private_session_bus.h"
#include "run_task.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;

// What the desktop's notification service does with the calls it gets: it keeps what is on screen
// and can hold its answers back, as a busy service does.
class NotificationService final : public QDBusVirtualObject {
public:
    struct OnScreen {
        QString app;
        QString title;
        QString body;
        // -1 leaves the expiry to the service, while 0 keeps the notification until it is
        // dismissed.
        int expireTimeout = -1;
        // Normal urgency, also assumed when a call sends no such hint.
        int urgency = 1;
    };

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        // Returning false leaves a call on another interface to Qt D-Bus; true means it was dealt
        // with here.
        if (message.interface() != kService) {
            return false;
        }
        const QList<QVariant> args = message.arguments();
        // Noted before the member is looked at, so a call the service doesn't know is listed too.
        calls << message.member();
        if (message.member() == u"Notify"_s) {
            const uint replaces = args.value(1).toUInt();
            // An id is reused only while its notification is still on screen; otherwise the next
            // number is taken, starting at 1. With id 1 shown, a call replacing 1 keeps id 1, and
            // a call replacing 0, which means none, gets 2.
            const uint id = replaces != 0 && onScreen.contains(replaces) ? replaces : ++lastId_;
            // The hints arrive in D-Bus form inside the variant and have to be converted to a map
            // before one can be looked up.
            const auto hints = qdbus_cast<QVariantMap>(args.value(6));
            onScreen[id] = {args.value(0).toString(), args.value(3).toString(), args.value(4).toString(),
                            args.value(7).toInt(), hints.value(u"urgency"_s, 1).toInt()};
            held_.push_back(message.createReply(QVariant::fromValue(id)));
        } else if (message.member() == u"CloseNotification"_s) {
            onScreen.erase(args.value(0).toUInt());
            held_.push_back(message.createReply());
        } else {
            // An unknown call is refused at once, even while the other replies are held back.
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
            return true;
        }
        // Kept so that answerHeld can send the replies later, after this call has returned.
        connection_ = connection;
        if (answering) {
            answerHeld();
        }
        return true;
    }

    void answerHeld() {
        // The list is emptied before anything is sent, so no reply goes out twice. Replies leave
        // in the order their calls came.
        for (const QDBusMessage &reply : std::exchange(held_, {})) {
            connection_.send(reply);
        }
    }

    // When false, replies pile up until answerHeld is called; the calls still change onScreen
    // right away.
    bool answering = true;
    QStringList calls;
    std::map<uint, OnScreen> onScreen;

private:
    uint lastId_ = 0;
    std::vector<QDBusMessage> held_;
    QDBusConnection connection_{QString()};
};

class DesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running without a bus.
        if (bus.address().isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
    }

    // The service starts answering on the bus.
    void startService() {
        // Called by the tests and not by SetUp, so that one of them can show notifications before
        // there is a service.
        QDBusConnection connection = bus.connect(u"service"_s);
        ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString() << " "
                                              << bus.address().toStdString();
        // The object comes before the name, so a caller that finds the service finds the object as
        // well.
        ASSERT_TRUE(connection.registerVirtualObject(kPath, &service));
        ASSERT_TRUE(connection.registerService(kService));
    }

    FreedesktopNotifications notifications() { return FreedesktopNotifications(bus.connect(u"app"_s), u"app.zelta.Kavrin"_s); }

    test::PrivateSessionBus bus;
    NotificationService service;
};

TEST_F(DesktopNotificationsTest, ShowsReplacesAndClosesOneNotificationInPlace) {
    startService();
    FreedesktopNotifications centre = notifications();
    const auto progress = centre.create(u"Zelta! is"_s);
    progress->show(u"Importing your audio files into Pro Tools"_s);
    ASSERT_TRUE(test::spinUntil([&] { return service.calls.size() == 1; }));
    ASSERT_EQ(service.onScreen.size(), 1u);
    const auto &[id, shown] = *service.onScreen.begin();
    EXPECT_EQ(shown.app, u"app.zelta.Kavrin"_s);
    EXPECT_EQ(shown.title, u"Zelta! is"_s);
    EXPECT_EQ(shown.body, u"Importing your audio files into Pro Tools"_s);
    EXPECT_EQ(shown.expireTimeout, -1) << "the service's own expiry";
    EXPECT_EQ(shown.urgency, 1);

    progress->show(u"Stripping silence"_s);
    ASSERT_TRUE(test::spinUntil([&] { return service.calls.size() == 2; }));
    // One entry means the second call carried the id given to the first; without it the service
    // would have counted up to a second one.
    ASSERT_EQ(service.onScreen.size(), 1u) << "shown again in its place";
    EXPECT_EQ(service.onScreen.begin()->second.body, u"Stripping silence"_s);

    progress->close();
    ASSERT_TRUE(test::spinUntil([&] { return service.calls.size() == 3; }));
    EXPECT_EQ(service.calls.back(), u"CloseNotification"_s);
    EXPECT_TRUE(service.onScreen.empty());
}

// A busy service answers late: what was shown meanwhile still lands on the one notification.
TEST_F(DesktopNotificationsTest, ShowsAndClosesBeforeTheFirstAnswerActOnTheSameNotification) {
    startService();
    service.answering = false;
    FreedesktopNotifications centre = notifications();
    const auto shown = centre.create(u"Zelta! is"_s);
    shown->show(u"first"_s);
    shown->show(u"second"_s);
    shown->show(u"third"_s);
    const auto closed = centre.create(u"Zelta! is"_s);
    closed->show(u"routing"_s);
    closed->close();
    // One call for each handle: the later shows and the close need the id, which comes only with
    // the answer.
    ASSERT_TRUE(test::spinUntil([&] { return service.calls.size() == 2; }));
    service.answering = true;
    service.answerHeld();

    ASSERT_TRUE(test::spinUntil([&] { return service.calls.size() == 4; })) << service.calls.join(u", "_s).toStdString();
    // Just the newest waiting text goes out, so "second" is skipped: the three Notify calls carry
    // "first", "routing" and "third", and the close is for "routing".
    EXPECT_EQ(service.calls, (QStringList{u"Notify"_s, u"Notify"_s, u"Notify"_s, u"CloseNotification"_s}));
    ASSERT_EQ(service.onScreen.size(), 1u);
    EXPECT_EQ(service.onScreen.begin()->second.body, u"third"_s);
}

TEST_F(DesktopNotificationsTest, TheFailureNoticeStaysUntilDismissed) {
    startService();
    FreedesktopNotifications centre = notifications();
    // The handle is a temporary that ends with this statement, before the test waits for the call
    // to arrive.
    centre.createLasting(u"Zelta! import failed"_s)->show(u"Track already exists"_s);
    ASSERT_TRUE(test::spinUntil([&] { return service.calls.size() == 1; }));
    ASSERT_EQ(service.onScreen.size(), 1u) << "dropping the handle leaves it on screen";
    EXPECT_EQ(service.onScreen.begin()->second.title, u"Zelta! import failed"_s);
    EXPECT_EQ(service.onScreen.begin()->second.expireTimeout, 0) << "never expires";
    EXPECT_EQ(service.onScreen.begin()->second.urgency, 2) << "critical: stays until dismissed";
}

TEST_F(DesktopNotificationsTest, WithoutAServiceSaysSoOnceAndShowsWhenOneAppears) {
    test::LogCapture log;
    FreedesktopNotifications centre = notifications();
    const auto first = centre.create(u"Zelta! is"_s);
    first->show(u"Importing"_s);
    const auto second = centre.create(u"Grouped tracks print created"_s);
    second->show(u"Drums: 4 - tracks"_s);
    first->close();
    ASSERT_TRUE(test::spinUntil([&] { return log.contains(u"Desktop notifications are not available"_s); }));

    // Calls on one connection are answered in order: once the late service has named the third
    // notification, the refusals of the first two have been handled.
    startService();
    const auto third = centre.create(u"Zelta! is"_s);
    third->show(u"one"_s);
    third->show(u"two"_s);
    // Both calls come from the third handle. The two refused notifications aren't sent again, and
    // the closed one, which never got an id, sends no close.
    ASSERT_TRUE(test::spinUntil([&] { return service.calls.size() == 2; }));
    EXPECT_EQ(service.onScreen.size(), 1u);
    EXPECT_EQ(log.messages().filter(u"Desktop notifications are not available"_s).size(), 1)
        << log.messages().join(u"\n"_s).toStdString();
    // The one line carries the first title, because the refusal of the second notification is not
    // logged again.
    EXPECT_TRUE(log.messages().filter(u"not available"_s).front().contains(u"\"Zelta! is\" not shown"_s));
}

} // namespace
} // namespace kavrin
