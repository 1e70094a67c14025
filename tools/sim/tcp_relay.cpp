// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim/tcp_relay.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// Copies raw bytes both ways between a terminal device and at most one TCP client, using a single
// poll loop on its own thread. open() has to succeed before start(), because the loop works on the
// descriptors it sets up; a logger belongs before start() too, since the loop calls it from that
// thread. Once the loop runs, client_ is changed only there, so it has no lock. The destructor
// wakes the loop, joins the thread and only then closes the descriptors.
constexpr int ListenBacklog = 4;
// A client that takes no bytes for this long is dropped rather than let the line stall.
constexpr int SendTimeoutMs = 1000;
constexpr std::size_t ChunkBytes = 4096;

// Numeric host and port, without a name lookup; an IPv6 host is bracketed so that the port's colon
// stands apart, as in [::1]:502. A failed conversion gives "?".
std::string endpointText(const sockaddr* address) {
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    const socklen_t size =
        address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::getnameinfo(address, size, host, sizeof host, port, sizeof port,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    const std::string h = address->sa_family == AF_INET6 ? "[" + std::string(host) + "]" : host;
    return h + ":" + port;
}

} // namespace

TcpRelay::TcpRelay(std::string host, int port) : host_(std::move(host)), port_(port) {}

TcpRelay::~TcpRelay() {
    if (thread_.joinable()) {
        const char byte = 1;
        // The byte is never read back: its arrival makes quit_[0] readable, which ends serve()
        // even if stopFd stays quiet.
        [[maybe_unused]] const ssize_t n = ::write(quit_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : {listen_, device_, client_, quit_[0], quit_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool TcpRelay::open(const std::string& device, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(port_);
    const int looked = ::getaddrinfo(host_.c_str(), port.c_str(), &hints, &found);
    if (looked != 0) {
        error = "cannot listen on " + host_ + ": " + ::gai_strerror(looked);
        return false;
    }
    int why = 0;
    // Addresses are tried in the resolver's order until one both binds and listens; why keeps the
    // last failure for the message.
    for (addrinfo* a = found; a && listen_ < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = errno;
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, ListenBacklog) == 0) {
            listen_ = fd;
        } else {
            why = errno;
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (listen_ < 0) {
        error = "cannot listen on " + host_ + ":" + port + ": " + std::strerror(why);
        return false;
    }
    // Asked back from the socket because port 0 lets the system choose; address_ then shows the
    // real port.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &size);
    address_ = "tcp://" + endpointText(reinterpret_cast<sockaddr*>(&bound));

    // Non-blocking, so that a full device makes write() report EAGAIN and sendAll() can wait with
    // a time limit.
    device_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device_ < 0 || ::pipe2(quit_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot open " + device + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void TcpRelay::start(int stopFd) {
    thread_ = std::thread([this, stopFd] { serve(stopFd); });
}

void TcpRelay::serve(int stopFd) {
    char buf[ChunkBytes];
    for (;;) {
        pollfd fds[5] = {{stopFd, POLLIN, 0},
                         {quit_[0], POLLIN, 0},
                         {listen_, POLLIN, 0},
                         {device_, POLLIN, 0},
                         {client_, POLLIN, 0}};
        const nfds_t count = client_ >= 0 ? 5 : 4;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            trace("tcp: waiting failed: " + std::string(std::strerror(errno)));
            return;
        }
        if (fds[0].revents || fds[1].revents)
            return;
        if (fds[2].revents & POLLIN)
            accept();
        // Read even without a client, so that the bytes are discarded instead of piling up for the
        // next one.
        if (fds[3].revents & POLLIN) {
            const ssize_t n = ::read(device_, buf, sizeof buf);
            if (n > 0 && client_ >= 0 && !sendAll(client_, buf, n, true))
                dropClient("takes no bytes");
        }
        // The client may have changed earlier in this pass: count shows that one was polled,
        // client_ that one is still there. If accept() swapped it, the event was the old client's,
        // and recv() on the new one may just give EAGAIN, which is ignored.
        if (count == 5 && fds[4].revents && client_ >= 0) {
            const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
            if (n > 0)
                sendAll(device_, buf, n, false);
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                dropClient("closed the connection");
        }
    }
}

void TcpRelay::accept() {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    const int fd =
        ::accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    // The old client goes only after the new one is accepted, so a failed accept4() leaves it
    // connected.
    if (client_ >= 0)
        dropClient("replaced by a new connection");
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_ = fd;
    // What the line brought before is no concern of the new client.
    ::tcflush(device_, TCIOFLUSH);
    trace("tcp: client " + endpointText(reinterpret_cast<sockaddr*>(&peer)) + " connected");
}

void TcpRelay::dropClient(const char* why) {
    ::close(client_);
    client_ = -1;
    trace(std::string("tcp: client ") + why + ", disconnected");
}

bool TcpRelay::sendAll(int fd, const char* data, std::size_t size, bool socket) {
    while (size > 0) {
        // MSG_NOSIGNAL turns sending to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process; the device is no socket and needs write().
        const ssize_t n = socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // The limit covers one wait, not the whole transfer: a slow receiver that takes some bytes
        // within each second is kept.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, SendTimeoutMs) <= 0)
            return false;
    }
    return true;
}

void TcpRelay::trace(const std::string& what) const {
    if (log_)
        log_(what);
}

} // namespace sim
