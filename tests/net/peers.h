// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Loopback peers for the network transports: a free port, a listener whose
// queue is full (a host that does not answer), a scripted peer on a thread of
// its own, and Debian's ser2net in front of a pseudo-terminal. A transport
// waits for its connection and its options without an event loop, so a peer
// must never need the test's thread.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace peers {

inline sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A socket listening on loopback at a port the system picks; -1 when none.
inline int Listen(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// A port nothing listens on, for the moment: another program may take it,
// which a caller that starts a server on it retries.
inline int FreePort() {
    int port = 0;
    const int fd = Listen(1, port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// A listener that never accepts, its queue filled: the kernel drops further
// connection requests unanswered, as from a host that is not there.
class FullListener {
public:
    FullListener() {
        listen_ = Listen(0, port_);
        for (int i = 0; i < kFillers && listen_ >= 0; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            const sockaddr_in a = Loopback(port_);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
            fillers_.push_back(fd);
        }
        // Let the fillers' handshakes complete, so that the queue is full.
        QThread::msleep(kSettleMs);
    }
    ~FullListener() {
        for (const int fd : fillers_)
            ::close(fd);
        if (listen_ >= 0)
            ::close(listen_);
    }
    int Port() const { return port_; }

private:
    static constexpr int kFillers = 4;
    static constexpr int kSettleMs = 100;
    int listen_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// A TCP peer that runs script on each connection it accepts, one at a time,
// on a thread of its own; the connection is closed when the script returns.
class ScriptedPeer {
public:
    using Script = std::function<void(ScriptedPeer&, int fd)>;

    explicit ScriptedPeer(Script script) : script_(std::move(script)) {
        listen_ = Listen(4, port_);
        if (listen_ < 0 || ::pipe2(quit_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedPeer() {
        stopping_ = true;
        if (thread_.joinable()) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(quit_[1], &byte, 1);
            thread_.join();
        }
        for (const int fd : {listen_, quit_[0], quit_[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    int Port() const { return port_; }
    int Connections() const { return connections_; }
    // Every byte received, over every connection.
    QByteArray Received() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }

    // For scripts: what arrives within ms (less once some came and the line is
    // quiet for quietMs), kept in Received too; *closed set when the other end closed.
    QByteArray ReadFor(int fd, int ms, bool* closed = nullptr, int quietMs = 50) {
        QByteArray got;
        QElapsedTimer waited;
        waited.start();
        while (!stopping_) {
            const qint64 left = ms - waited.elapsed();
            if (left <= 0)
                break;
            pollfd p[2] = {{fd, POLLIN, 0}, {quit_[0], POLLIN, 0}};
            if (::poll(p, 2,
                       static_cast<int>(got.isEmpty() ? left : std::min<qint64>(left, quietMs))) <=
                0)
                break;
            if (p[1].revents)
                break;
            char buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                break;
            }
            got.append(buf, n);
        }
        const std::lock_guard lock(mutex_);
        received_ += got;
        return got;
    }
    bool Send(int fd, const QByteArray& bytes) {
        return ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }
    // Until the peer goes, or ms passed.
    void Hold(int ms) {
        pollfd p{quit_[0], POLLIN, 0};
        ::poll(&p, 1, ms);
    }
    bool Stopping() const { return stopping_; }

private:
    void Serve() {
        while (!stopping_) {
            pollfd p[2] = {{listen_, POLLIN, 0}, {quit_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) <= 0 || p[1].revents)
                return;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++connections_;
            script_(*this, fd);
            ::close(fd);
        }
    }

    Script script_;
    int listen_ = -1;
    int port_ = 0;
    int quit_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    QByteArray received_;
    std::thread thread_;
};

// Debian's ser2net, in the foreground, in front of device opened at line
// (ser2net's form, as "9600n81"), with one accepter on loopback: "tcp" (raw)
// or "telnet(rfc2217),tcp", and options beside kickolduser (YAML lines, as
// "    chardelay: false\n"). Port() is 0 when it did not come up.
class Ser2net {
public:
    Ser2net(const QString& accepter, const QString& device,
            const QString& line = QStringLiteral("9600n81"), const QString& options = {}) {
        const QString program =
            QStandardPaths::findExecutable(QStringLiteral("ser2net"), {"/usr/sbin", "/usr/bin"});
        if (program.isEmpty() || !dir_.isValid())
            return;
        // A port taken by another program between the look and the start: another one.
        for (int attempt = 0; attempt < kAttempts && port_ == 0; ++attempt) {
            const int port = FreePort();
            const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
            QFile file(config);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
            file.write(QStringLiteral("connection: &line\n"
                                      "  accepter: %1,127.0.0.1,%2\n"
                                      "  connector: serialdev,%3,%4,local\n"
                                      "  options:\n"
                                      "    kickolduser: true\n%5")
                           .arg(accepter)
                           .arg(port)
                           .arg(device, line, options)
                           .toUtf8());
            file.close();
            process_.setProgram(program);
            process_.setArguments({"-n", "-d", "-c", config});
            process_.setProcessChannelMode(QProcess::MergedChannels);
            process_.start();
            if (process_.waitForStarted(kWaitMs) && Listening(port))
                port_ = port;
            else
                Stop();
        }
    }
    ~Ser2net() { Stop(); }
    int Port() const { return port_; }
    QByteArray Output() { return process_.readAll(); }

private:
    static constexpr int kAttempts = 3;
    static constexpr int kWaitMs = 10000;
    static constexpr int kPollMs = 20;

    // ser2net listens once it has read its configuration; until then, or
    // when it ended, a connection is refused. A look opens the device and
    // closes it again, changing nothing on the line.
    bool Listening(int port) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kWaitMs && process_.state() == QProcess::Running) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in a = Loopback(port);
            const bool up = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (up)
                return true;
            QThread::msleep(kPollMs);
        }
        return false;
    }
    void Stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000))
                process_.kill();
            process_.waitForFinished(1000);
        }
    }

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

} // namespace peers
