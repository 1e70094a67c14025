// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/sim/pty_server.h"

struct _modbus;

// Serves the simulated bus as Modbus TCP: libmodbus's TCP backend listens,
// accepts and reads each request (its MBAP header and PDU); the request goes to
// the bus as the RTU frame a gateway would put on its line, and the bus's reply
// goes back under the request's MBAP header.
//
// Two roles. A native device (one module): the unit id is taken as the station
// on the module's own line, so the module answers its own station and station
// 0, and nothing else, as on RS-485. A gateway (a --module list): the unit id
// picks the module; a station no module answers draws exception 0B (the target
// did not respond), a unit id that can name no RS-485 station (248 to 255)
// exception 0A (no path), as gateways tell them.
namespace sim {

class ModbusTcpServer {
public:
    using Log = std::function<void(const std::string&)>;
    enum class Role { Device, Gateway };

    // The bus must have been opened (openBus or open).
    ModbusTcpServer(PtyServer& bus, const Faults& faults, Role role);
    ~ModbusTcpServer();
    ModbusTcpServer(const ModbusTcpServer&) = delete;
    ModbusTcpServer& operator=(const ModbusTcpServer&) = delete;

    // Listens on host (an IPv4 address) and port (0: one the system picks);
    // false with `error` set on failure.
    bool open(const std::string& host, int port, std::string& error);
    // "127.0.0.1:50200": where it listens, the port picked included.
    const std::string& address() const { return address_; }
    void setLog(Log log) { log_ = std::move(log); }

    // Serves clients, several at once, until `stopFd` becomes readable. False
    // with `error` set when listening fails.
    bool serve(int stopFd, std::string& error);

private:
    using Bytes = PtyServer::Bytes;

    void accept();
    // False when the client is to be let go (it closed, or sent no request).
    bool handle(int client);
    // The PDU the bus answers to unit's PDU, with the station that answered;
    // empty when no reply is to go back.
    Bytes reply(std::uint8_t unit, const std::uint8_t* pdu, int length, std::uint8_t& station);
    bool send(int client, const std::uint8_t* header, std::uint8_t station, const Bytes& pdu);
    bool writeAll(int client, const std::uint8_t* data, std::size_t size);
    bool pause(int ms); // false when asked to stop meanwhile
    void trace(const std::string& what, const Bytes& bytes = {}) const;

    PtyServer& bus_;
    Faults faults_;
    Role role_;
    Log log_;
    std::string address_;
    _modbus* ctx_ = nullptr;
    int listen_ = -1;
    std::vector<int> clients_;
    int stopFd_ = -1;
    bool stopping_ = false;
    Clock clock_ = steadyClock();
};

} // namespace sim
