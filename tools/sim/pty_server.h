// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tools/sim/module_model.h"

struct _modbus;
struct _modbus_mapping_t;

// Serves simulated modules over a pseudo-terminal it creates itself, as an
// independent Modbus RTU peer: libmodbus checks and builds every frame. Several
// modules share the line as on an RS-485 bus.
namespace sim {

// A register whose writes are refused, and the exception code they draw.
struct RefusedWrite {
    std::uint16_t address = 0;
    std::uint8_t code = 0;
};

// Faults injected on the line to test the other side, on whatever the line carries.
struct Faults {
    int delayMs = 0;         // before each reply
    int dropEvery = 0;       // ignore every N-th request; 0: none
    int silentAfter = 0;     // answer only the first N requests, then none; 0: no limit
    int badCrcEvery = 0;     // corrupt the CRC of every N-th reply; 0: none
    int splitMs = 0;         // send each reply in two parts this far apart; 0: in one
    bool noise = false;      // occasional garbage bytes while the line is idle
    bool ownAddress = false; // station 0 is answered from the module's address, not 00
    // A write that touches one of these registers is answered with its exception
    // and changes nothing, as a module does whose register is locked or failing.
    std::vector<RefusedWrite> refusedWrites;
};

// The CRC of a Modbus RTU frame, for a server that carries frames without one.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size);
// Bytes as the trace shows them: "01 03 00 2A".
std::string hex(const std::vector<std::uint8_t>& bytes);
// Waits ms on clock; false as soon as stopFd becomes readable.
bool pauseUnlessStopped(int stopFd, int ms, const Clock& clock);

class PtyServer {
public:
    using Log = std::function<void(const std::string&)>;
    using Bytes = std::vector<std::uint8_t>;

    PtyServer(ModuleModel& model, const Faults& faults);
    // Modules on one bus; at least one, none of them null.
    PtyServer(std::vector<ModuleModel*> modules, const Faults& faults);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal and the Modbus context; false with `error` set on failure.
    bool open(std::string& error);
    // The Modbus context alone, for a server that carries the bus's requests
    // another way than the pseudo-terminal (Modbus TCP): every module then
    // listens, whatever its line settings.
    bool openBus(std::string& error);
    // What the bus answers to one RTU request: the reply as the wire carries it
    // (the overlap where several modules answer), empty when none does. The
    // request's faults apply (drop, silent-after); those of the line do not
    // (delay, split, bad CRC, noise).
    Bytes answer(const Bytes& request);
    // The device the tool opens.
    const std::string& devicePath() const { return devicePath_; }
    // Frame-by-frame trace; none by default.
    void setLog(Log log) { log_ = std::move(log); }

    // Serves requests until `stopFd` becomes readable. False with `error` set
    // when the line fails.
    bool serve(int stopFd, std::string& error);

private:
    Bytes readBurst();
    void handleBurst(const Bytes& burst);
    bool lineMatches(const ModuleModel& module, std::string& why) const;
    Bytes buildReply(ModuleModel& module, std::uint8_t* request, int length);
    Exception refusal(std::uint16_t start, std::size_t count) const;
    int lineBaud() const;
    Bytes takeModbusOutput();
    void drainModbusInput();
    void sendReply(Bytes reply);
    bool writeLine(const std::uint8_t* data, std::size_t size);
    bool pause(int ms); // false when asked to stop meanwhile
    void sendNoise();
    void scheduleNoise();
    void trace(const std::string& what, const Bytes& bytes = {}) const;
    void trace(const ModuleModel& module, const std::string& what) const;

    std::vector<ModuleModel*> modules_;
    Faults faults_;
    Log log_;
    std::string devicePath_;
    int master_ = -1;
    int slave_ = -1;      // held open so that the line stays up between the tool's sessions
    int modbusSide_ = -1; // libmodbus reads requests from and writes replies to this end
    int ourSide_ = -1;    // the other end of that socket pair
    int stopFd_ = -1;
    bool stopping_ = false;
    _modbus* ctx_ = nullptr;
    _modbus_mapping_t* mapping_ = nullptr;
    std::uint64_t requests_ = 0;
    std::uint64_t replies_ = 0;
    std::int64_t lastActivity_ = 0;
    std::int64_t lastRequest_ = -1;
    std::int64_t nextNoise_ = 0;
    std::mt19937 random_;
    Clock clock_ = steadyClock();
};

} // namespace sim
