// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim/modbustcp_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

// The MBAP header: transaction id, protocol id, the length of what follows
// it, the unit id; the PDU comes after.
constexpr int TransactionAt = 0;
// Also the number of bytes send copies from a request: both ids, offsets 0 to 3.
constexpr int LengthAt = 4;
constexpr int UnitAt = 6;
constexpr int HeaderSize = 7;
constexpr int CrcSize = 2;
// Clients waiting to be accepted.
constexpr int Backlog = 8;
// The highest station an RS-485 line can carry; beyond it a gateway has no path.
constexpr int MaxStation = 247;
// Set on the function code of a refusal: a refused 03 goes back as 83 with the exception code
// after it.
constexpr std::uint8_t ExceptionBit = 0x80;

} // namespace

// The bus is held by reference and must outlive this server; the faults are copied.
ModbusTcpServer::ModbusTcpServer(PtyServer& bus, const Faults& faults, Role role)
    : bus_(bus), faults_(faults), role_(role) {}

// modbus_free does not close these sockets, so they are closed here. The guards let this run after
// an open that failed halfway.
ModbusTcpServer::~ModbusTcpServer() {
    for (int fd : clients_)
        ::close(fd);
    if (listen_ >= 0)
        ::close(listen_);
    if (ctx_)
        modbus_free(ctx_);
}

// On failure, whatever was already made stays in the members for the destructor to release.
bool ModbusTcpServer::open(const std::string& host, int port, std::string& error) {
    ctx_ = modbus_new_tcp(host.c_str(), port);
    if (!ctx_) {
        error = std::string("cannot set up libmodbus: ") + modbus_strerror(errno);
        return false;
    }
    listen_ = modbus_tcp_listen(ctx_, Backlog);
    if (listen_ < 0) {
        error =
            "cannot listen on " + host + ":" + std::to_string(port) + ": " + modbus_strerror(errno);
        return false;
    }
    // With port 0 the system picks the port, so the bound address is read back and address() names
    // the real one.
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        error = std::string("cannot name the listening socket: ") + std::strerror(errno);
        return false;
    }
    address_ = host + ":" + std::to_string(ntohs(bound.sin_port));
    return true;
}

// One thread serves everyone. The poll list is rebuilt each round: slot 0 is the stop descriptor,
// slot 1 the listener, and clients start at slot 2.
bool ModbusTcpServer::serve(int stopFd, std::string& error) {
    stopFd_ = stopFd;
    stopping_ = false;
    while (!stopping_) {
        std::vector<pollfd> fds{{stopFd, POLLIN, 0}, {listen_, POLLIN, 0}};
        for (int client : clients_)
            fds.push_back({client, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            // A stop signal can interrupt poll itself; the next round then finds the byte in the
            // pipe.
            if (errno == EINTR)
                continue;
            error = std::string("waiting for clients failed: ") + std::strerror(errno);
            return false;
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents & (POLLERR | POLLNVAL)) {
            error = "the listening socket failed";
            return false;
        }
        if (fds[1].revents & POLLIN)
            accept();
        // Walks this round's list, not clients_, so erasing is harmless and a client accepted just
        // above waits for the next round. A hang-up also leads to handle, where the receive fails
        // and the client is closed.
        for (std::size_t i = 2; i < fds.size() && !stopping_; ++i) {
            if (!fds[i].revents || handle(fds[i].fd))
                continue;
            ::close(fds[i].fd);
            clients_.erase(std::find(clients_.begin(), clients_.end(), fds[i].fd));
        }
    }
    return true;
}

void ModbusTcpServer::accept() {
    // libmodbus takes a pointer to the descriptor; a copy keeps listen_ out of its reach.
    int listening = listen_;
    const int client = modbus_tcp_accept(ctx_, &listening);
    if (client < 0) {
        trace(std::string("accept failed: ") + modbus_strerror(errno));
        return;
    }
    clients_.push_back(client);
    trace("client " + std::to_string(client) + " connected");
}

// All clients share one libmodbus context, so it must be pointed at this client before the
// receive.
bool ModbusTcpServer::handle(int client) {
    std::uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
    modbus_set_socket(ctx_, client);
    const int length = modbus_receive(ctx_, request);
    if (length <= 0) {
        trace("client " + std::to_string(client) +
              " gone: " + (length < 0 ? modbus_strerror(errno) : "no request"));
        return false;
    }
    trace("heard", Bytes(request, request + length));
    // A bare header has no function code, which reply reads first. The client stays connected.
    if (length <= HeaderSize)
        return true;
    // Starts as the unit asked for, so refusals carry it back; reply overwrites it when a module
    // answers.
    std::uint8_t station = request[UnitAt];
    const Bytes pdu = reply(request[UnitAt], request + HeaderSize, length - HeaderSize, station);
    return pdu.empty() || send(client, request, station, pdu);
}

// Turns the PDU into an RTU frame, asks the bus and strips the answer again. Unit 1 with 03 00 28
// 00 02 becomes an 8-byte frame; the 9-byte answer with two registers comes back as a 6-byte PDU.
ModbusTcpServer::Bytes ModbusTcpServer::reply(std::uint8_t unit, const std::uint8_t* pdu,
                                              int length, std::uint8_t& station) {
    const std::uint8_t function = pdu[0];
    const auto refused = [&](std::uint8_t code) {
        trace("gateway answers exception " + hex({code}));
        return Bytes{static_cast<std::uint8_t>(function | ExceptionBit), code};
    };
    if (role_ == Role::Gateway && unit > MaxStation)
        return refused(MODBUS_EXCEPTION_GATEWAY_PATH);

    // The frame the gateway puts on its line.
    Bytes frame;
    frame.reserve(1 + length + CrcSize);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu, pdu + length);
    // RTU sends the CRC low byte first: 0x1234 would go out as 34 12.
    const std::uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    const Bytes answer = bus_.answer(frame);
    // An answer needs at least 4 bytes: station, function and CRC. The length is tested first so
    // that an empty answer is never indexed.
    const std::size_t n = answer.size();
    // What several modules sent at once fails its check, as it does on the line.
    const bool whole = n > 1 + CrcSize &&
                       crc16(answer.data(), n - CrcSize) == (answer[n - 2] | answer[n - 1] << 8);
    // A device stays silent as a module on a line would, while a gateway reports the missing
    // target.
    if (!whole)
        return role_ == Role::Gateway ? refused(MODBUS_EXCEPTION_GATEWAY_TARGET) : Bytes{};
    // Only good answers are delayed. A stop during the wait gives an empty PDU, so nothing is
    // sent.
    if (faults_.delayMs > 0 && !pause(faults_.delayMs))
        return {};
    // A request to station 0 thus goes back under the number of the module that answered.
    station = answer.front();
    return Bytes(answer.begin() + 1, answer.end() - CrcSize);
}

bool ModbusTcpServer::send(int client, const std::uint8_t* header, std::uint8_t station,
                           const Bytes& pdu) {
    // The request's transaction and protocol ids, the length of the unit id and
    // PDU that follow, and the station that answered.
    Bytes adu(header, header + LengthAt);
    // A 6-byte PDU gives 7, written as 00 07, high byte first.
    const std::size_t following = 1 + pdu.size();
    adu.push_back(static_cast<std::uint8_t>(following >> 8));
    adu.push_back(static_cast<std::uint8_t>(following & 0xFF));
    adu.push_back(station);
    adu.insert(adu.end(), pdu.begin(), pdu.end());
    static_assert(TransactionAt == 0, "the header is copied from its start");
    // Cuts inside the message, so the client has to join the parts: 13 bytes go as 6, then 7. A
    // stop between them returns false and the client is closed.
    if (faults_.splitMs > 0) {
        const std::size_t half = adu.size() / 2;
        trace("sent first part", Bytes(adu.begin(), adu.begin() + half));
        if (!writeAll(client, adu.data(), half) || !pause(faults_.splitMs))
            return false;
        trace("sent second part", Bytes(adu.begin() + half, adu.end()));
        return writeAll(client, adu.data() + half, adu.size() - half);
    }
    trace("sent", adu);
    return writeAll(client, adu.data(), adu.size());
}

// send may take only part of the data, so it is repeated from where it left off. MSG_NOSIGNAL
// turns a closed peer into an error return.
bool ModbusTcpServer::writeAll(int client, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(client, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            trace(std::string("client gone while sending: ") + std::strerror(errno));
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// An empty PDU or a false from the caller looks like silence or a lost client, so the stop is also
// kept in stopping_, which ends both loops in serve.
bool ModbusTcpServer::pause(int ms) {
    if (pauseUnlessStopped(stopFd_, ms, clock_))
        return true;
    stopping_ = true;
    return false;
}

void ModbusTcpServer::trace(const std::string& what, const Bytes& bytes) const {
    if (!log_)
        return;
    log_("tcp " + (bytes.empty() ? what : what + ": " + hex(bytes)));
}

} // namespace sim
