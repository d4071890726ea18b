/*
 * Tries a TCP connection to a loopback port and reports as a coroutine whether it was accepted,
 * with success, socket error and time limit all feeding one answer.
 */
#include "features/import/internal/local_server_probe.h"

#include "base/async/clock.h"
#include "base/async/one_shot.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace kavrin {

QCoro::Task<bool> isPortListening(Clock &clock, int port, std::chrono::milliseconds limit) {
    // The socket is deleted through the event loop: its own signals may still be on the stack.
    const std::unique_ptr<QTcpSocket, void (*)(QTcpSocket *)> socket(new QTcpSocket,
                                                                    [](QTcpSocket *s) { s->deleteLater(); });
    OneShot<bool> answer;
    QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(), [answer]() mutable { answer.setValue(true); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(),
                     [answer](QAbstractSocket::SocketError) mutable { answer.setValue(false); });
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
    // Being a named local, the limit lives across the wait below; it reports false if the socket
    // stays silent.
    const TimeLimit giveUp(clock, limit, [answer]() mutable { answer.setValue(false); });
    const bool listening = co_await answer.wait();
    // Drops an open connection at once and also ends an attempt still under way after the limit.
    socket->abort();
    co_return listening;
}

} // namespace kavrin
