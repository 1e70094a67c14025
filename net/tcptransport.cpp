// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/tcptransport.h"

#include "net/modbustcp.h"
#include "net/rfc2217transport.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_LINUX
#include <QHostInfo>

#include <cerrno>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcNet, "qtm830.net", QtWarningMsg)

namespace net {

namespace {

// A connection that went half-open (the far end gone without a word) is found
// by the response timeout while a request is out; keepalive finds it on an idle
// one, as `watch` keeps between readings: first probe after this long idle,
// then one every interval, and lost after that many unanswered.
constexpr int kKeepAliveIdleS = 10;
constexpr int kKeepAliveIntervalS = 5;
constexpr int kKeepAliveProbes = 3;
#ifdef Q_OS_LINUX
// Data left unacknowledged that long ends the connection too, as keepalive
// would once idle: otherwise a request sent into a half-open connection is
// retransmitted for a quarter of an hour, with every reading a gap meanwhile.
constexpr int kUnacknowledgedMs = (kKeepAliveIdleS + kKeepAliveIntervalS * kKeepAliveProbes) * 1000;

// How often a connect in progress asks whether to stop.
constexpr int kStopLookMs = 20;
#endif

// Slots of a socket running on this thread: a socket cannot be deleted inside
// its own signal, and a transport may go in the one it notifies.
thread_local int inSocketSignal = 0;

void DropSocket(QTcpSocket* socket) {
    if (!socket)
        return;
    socket->disconnect();
    socket->abort();
    if (inSocketSignal > 0)
        socket->deleteLater();
    else
        delete socket;
}

#ifndef Q_OS_LINUX
PortStatus StatusOfConnect(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return PortStatus::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return PortStatus::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError:
        return PortStatus::HostNoAnswer;
    default:
        return PortStatus::NetworkFailed;
    }
}
#endif

void KeepAlive(QTcpSocket& socket) {
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    const int fd = static_cast<int>(socket.socketDescriptor());
    for (const auto& [option, value] :
         {std::pair{TCP_KEEPIDLE, kKeepAliveIdleS}, std::pair{TCP_KEEPINTVL, kKeepAliveIntervalS},
          std::pair{TCP_KEEPCNT, kKeepAliveProbes}}) {
        ::setsockopt(fd, IPPROTO_TCP, option, &value, sizeof value);
    }
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedMs, sizeof kUnacknowledgedMs);
#endif
}

// A far end that sends its answers in several small segments (ser2net answers
// each RFC 2217 command on its own) holds each back until the one before is
// acknowledged, and Linux delays that acknowledgement by up to 40 ms: ask it to
// acknowledge at once. It falls back to delaying by itself, so ask again at
// every read.
void QuickAck([[maybe_unused]] QTcpSocket& socket) {
#ifdef Q_OS_LINUX
    const int on = 1;
    ::setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on,
                 sizeof on);
#endif
}

// Runs a socket's slot, counted as in its signal.
template <typename F> auto InSignal(F f) {
    return [f] {
        ++inSocketSignal;
        f();
        --inSocketSignal;
    };
}

} // namespace

SocketTransport::SocketTransport(Address address, Timeouts timeouts)
    : address_(std::move(address)), timeouts_(timeouts), socket_(nullptr, DropSocket) {}

SocketTransport::~SocketTransport() {
    Close();
}

PortStatus SocketTransport::Open() {
    if (socket_)
        return PortStatus::AlreadyOpen;
    data_.clear();
    lost_ = false;
    faultText_.clear();
    socket_.reset(new QTcpSocket);
    QTcpSocket& s = *socket_;
    if (const PortStatus connected = Connect(s); connected != PortStatus::Ok) {
        qCDebug(lcNet) << Name() << "not connected:" << faultText_;
        socket_.reset();
        return connected;
    }
    // A request goes out at once, not held back to be sent with the next.
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    KeepAlive(s);
    QObject::connect(&s, &QIODevice::readyRead, &s, InSignal([this] { OnReadable(); }));
    QObject::connect(&s, &QAbstractSocket::disconnected, &s, InSignal([this] { OnBroken(); }));
    QObject::connect(&s, &QAbstractSocket::errorOccurred, &s,
                     [this](QAbstractSocket::SocketError e) {
                         // A wait of ours that timed out is no fault of the connection.
                         if (e != QAbstractSocket::SocketTimeoutError)
                             InSignal([this] { OnBroken(); })();
                     });
    const PortStatus started = Started();
    if (started != PortStatus::Ok) {
        Close();
        return started;
    }
    return PortStatus::Ok;
}

#ifdef Q_OS_LINUX
// Qt's own wait for a connection cannot be cut short: a wait in slices would
// start the connection again at each. So the connect is made here, in the
// system's terms, looking at the stop between slices, and the socket handed
// to Qt once connected. Each address of the name is tried in turn within
// the one connect timeout.
PortStatus SocketTransport::Connect(QTcpSocket& socket) {
    QElapsedTimer waited;
    waited.start();
    const auto stopped = [this] { return stop_ && stop_(); };
    const auto fail = [this](PortStatus status, const QString& why) {
        faultText_ = why;
        return status;
    };
    if (stopped())
        return fail(PortStatus::NetworkFailed, QStringLiteral("stopped"));
    // Blocking: a name that cannot be resolved fails here.
    const QHostInfo info = QHostInfo::fromName(address_.host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return fail(PortStatus::HostNotFound, info.errorString());
    PortStatus status = PortStatus::NetworkFailed;
    for (const QHostAddress& host : info.addresses()) {
        sockaddr_storage where{};
        socklen_t size = 0;
        if (host.protocol() == QAbstractSocket::IPv4Protocol) {
            auto* a = reinterpret_cast<sockaddr_in*>(&where);
            a->sin_family = AF_INET;
            a->sin_port = htons(address_.port);
            a->sin_addr.s_addr = htonl(host.toIPv4Address());
            size = sizeof *a;
        } else if (host.protocol() == QAbstractSocket::IPv6Protocol) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&where);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(address_.port);
            const Q_IPV6ADDR bytes = host.toIPv6Address();
            std::memcpy(&a->sin6_addr, &bytes, sizeof a->sin6_addr);
            // A link-local address reaches nothing without its interface.
            if (const QString scope = host.scopeId(); !scope.isEmpty()) {
                bool numbered = false;
                a->sin6_scope_id = scope.toUInt(&numbered);
                if (!numbered)
                    a->sin6_scope_id = ::if_nametoindex(scope.toLocal8Bit().constData());
            }
            size = sizeof *a;
        } else {
            continue;
        }
        const int fd = ::socket(where.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            status = fail(PortStatus::NetworkFailed, QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&where), size) == 0 ? 0 : errno;
        bool timedOut = false;
        while (error == EINPROGRESS) {
            if (stopped()) {
                ::close(fd);
                return fail(PortStatus::NetworkFailed, QStringLiteral("stopped"));
            }
            const qint64 left = timeouts_.connectMs - waited.elapsed();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<qint64>(left, kStopLookMs)));
            if (ready < 0 && errno != EINTR) {
                error = errno;
            } else if (ready > 0) {
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (timedOut) {
            ::close(fd);
            return fail(PortStatus::HostNoAnswer, QString::fromLocal8Bit(std::strerror(ETIMEDOUT)));
        }
        if (error != 0) {
            ::close(fd);
            status = fail(error == ECONNREFUSED ? PortStatus::ConnectionRefused
                          : error == ETIMEDOUT  ? PortStatus::HostNoAnswer
                                                : PortStatus::NetworkFailed,
                          QString::fromLocal8Bit(std::strerror(error)));
            continue;
        }
        if (!socket.setSocketDescriptor(fd)) {
            ::close(fd);
            status = fail(PortStatus::NetworkFailed, socket.errorString());
            continue;
        }
        return PortStatus::Ok;
    }
    return status;
}
#else
PortStatus SocketTransport::Connect(QTcpSocket& socket) {
    // Looks the name up too, blocking: a name that cannot be resolved fails here.
    socket.connectToHost(address_.host, address_.port);
    if (socket.waitForConnected(timeouts_.connectMs))
        return PortStatus::Ok;
    faultText_ = socket.errorString();
    return StatusOfConnect(socket.error());
}
#endif

void SocketTransport::Close() {
    socket_.reset();
    data_.clear();
    notify_ = {};
}

QByteArray SocketTransport::Encode(const ByteArray& data) const {
    return QByteArray(reinterpret_cast<const char*>(data.data()),
                      static_cast<qsizetype>(data.size()));
}

// The bytes go to the system's socket at once; once there, TCP delivers them
// or breaks the connection, so there is nothing left to time out or drop.
bool SocketTransport::Write(const ByteArray& bytes, int /*timeoutMs*/) {
    return Send(Encode(bytes));
}

bool SocketTransport::Send(const QByteArray& raw) {
    if (!socket_ || lost_ || socket_->state() != QAbstractSocket::ConnectedState)
        return false;
    if (socket_->write(raw) != raw.size())
        return false;
    socket_->flush();
    return true;
}

int SocketTransport::Read(std::uint8_t* buf, int len) {
    if (data_.isEmpty() && socket_ && !lost_)
        Pull();
    if (!data_.isEmpty()) {
        const int n = std::min<int>(len, static_cast<int>(data_.size()));
        std::memcpy(buf, data_.constData(), static_cast<std::size_t>(n));
        data_.remove(0, n);
        return n;
    }
    return lost_ || !socket_ ? kLost : 0;
}

void SocketTransport::SetNotify(std::function<void()> notify) {
    notify_ = std::move(notify);
    if (notify_ && (!data_.isEmpty() || lost_))
        NotifyLater();
}

void SocketTransport::Drop(Flush what) {
    // What is out is out: only what came can be thrown away.
    if (what == Flush::Output || !socket_)
        return;
    Pull();
    data_.clear();
}

QString SocketTransport::Name() const {
    return AddressName(address_);
}

QString SocketTransport::LostText() const {
    return serial::PortStatusText(PortStatus::ConnectionLost);
}

bool SocketTransport::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    if (!socket_)
        return done();
    QElapsedTimer waited;
    waited.start();
    waiting_ = true;
    Pull();
    while (!done() && !lost_) {
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0)
            break;
        if (!socket_->waitForReadyRead(static_cast<int>(left)) &&
            socket_->state() != QAbstractSocket::ConnectedState) {
            OnBroken();
            break;
        }
        Pull();
    }
    waiting_ = false;
    if (!data_.isEmpty() || lost_)
        NotifyLater();
    return done();
}

void SocketTransport::Notice(const QString& text) const {
    if (notice_)
        notice_(text);
    else
        qCWarning(lcNet).noquote() << text;
}

void SocketTransport::Pull() {
    // A socket that broke is closed: Qt warns of every read from it.
    if (!socket_ || !socket_->isOpen())
        return;
    QuickAck(*socket_);
    const QByteArray raw = socket_->readAll();
    if (!raw.isEmpty())
        Take(raw, data_);
}

void SocketTransport::OnReadable() {
    Pull();
    // The last thing done: the master may close this transport in its call.
    if (!waiting_ && notify_ && !data_.isEmpty())
        notify_();
}

void SocketTransport::OnBroken() {
    if (lost_ || !socket_)
        return;
    Pull();
    lost_ = true;
    faultText_ = socket_->errorString();
    qCDebug(lcNet) << Name() << "connection lost:" << faultText_;
    if (!waiting_ && notify_)
        notify_();
}

void SocketTransport::NotifyLater() {
    if (!socket_)
        return;
    QTimer::singleShot(0, socket_.get(), InSignal([this, alive = std::weak_ptr(alive_)] {
                           if (alive.expired() || waiting_ || !notify_ ||
                               (data_.isEmpty() && !lost_))
                               return;
                           notify_();
                       }));
}

PortStatus TcpTransport::SetLine(const LineSetting&, bool) {
    return PortStatus::Ok;
}

std::unique_ptr<SocketTransport> TransportFor(const Address& address, Timeouts timeouts) {
    switch (address.kind) {
    case Kind::Rfc2217:
        return std::make_unique<Rfc2217Transport>(address, timeouts);
    case Kind::ModbusTcp:
        return std::make_unique<ModbusTcpTransport>(address, timeouts);
    case Kind::RtuOverTcp:
        break;
    }
    return std::make_unique<TcpTransport>(address, timeouts);
}

} // namespace net
