// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The register model of one simulated QTM830 module: what it answers to
// reads and writes of its holding registers, with no I/O of its own.
namespace sim {

enum class Model { N, D, H, P, K };

// Holding registers (Modbus addresses); values are 16-bit, big-endian on the wire.
namespace reg {
constexpr std::uint16_t Address = 0x001E;    // station address 1..247
constexpr std::uint16_t Speed = 0x001F;      // line speed, index into speedTable
constexpr std::uint16_t ModuleTemp = 0x0020; // module temperature, 0.1 °C, signed
constexpr std::uint16_t HardwareId = 0x0021; // random hardware number
constexpr std::uint16_t StopBits = 0x0022;   // 0: 1, 1: 1.5, 2: 2 stop bits
constexpr std::uint16_t Parity = 0x0023;     // 0 none, 1 odd, 2 even
constexpr std::uint16_t Restart = 0x0025;    // write RestartCode to restart
constexpr std::uint16_t Temp1 = 0x0028;      // CH1, CH2 temperature, 0.1 °C, signed
constexpr std::uint16_t Temp2 = 0x0029;
constexpr std::uint16_t SensorType = 0x00DC;  // P: 0 PT100, 1 PT1000; K: 16 + K J R S T E B N
constexpr std::uint16_t CommReset = 0x0109;   // write CommResetCode soon after power-up
constexpr std::uint16_t UpdateSpeed = 0x0111; // sensor update speed
constexpr std::uint16_t FineOffset1 = 0x01F4; // CH1, CH2 zero offset, 0.01 °C (N, D, H)
constexpr std::uint16_t FineOffset2 = 0x01F5;
constexpr std::uint16_t BValue1 = 0x0258; // CH1, CH2 NTC B value (N)
constexpr std::uint16_t BValue2 = 0x0259;
constexpr std::uint16_t FineTemp1 = 0x02A8; // CH1, CH2 temperature, 0.01 °C, signed
constexpr std::uint16_t FineTemp2 = 0x02A9;
constexpr std::uint16_t CoarseOffset1 = 0x02F8; // CH1, CH2 zero offset, 0.1 °C (P, K)
constexpr std::uint16_t CoarseOffset2 = 0x02F9;
constexpr std::uint16_t Resistance1 = 0x0668; // CH1, CH2 NTC resistance, ohm (N)
constexpr std::uint16_t Resistance2 = 0x0669;
} // namespace reg

constexpr std::uint16_t RestartCode = 0x55AA;
constexpr std::uint16_t CommResetCode = 0x1234;
// How long after power-up the communication reset is accepted.
constexpr std::int64_t CommResetWindowMs = 2000;
// What a temperature register holds when its sensor cannot be read.
constexpr std::int16_t SensorErrorValue = -2048;

// Line speeds by the index the module stores in reg::Speed; 0 is not supported.
constexpr std::array<int, 12> speedTable = {0,     600,   1200,  2400,  4800,  9600,
                                            19200, 38400, 43000, 56000, 57600, 115200};
constexpr int DefaultSpeedIndex = 5; // 9600
// Index of a speed in speedTable, or -1 when the module does not support it.
int speedIndexOf(int baud);

// Modbus exception codes the module answers with; None means a normal reply.
enum class Exception : std::uint8_t {
    None = 0,
    IllegalFunction = 1,
    IllegalAddress = 2,
    IllegalValue = 3,
    DeviceFailure = 4,
};

// Monotonic time in milliseconds.
using Clock = std::function<std::int64_t()>;
Clock steadyClock();

struct ModuleConfig {
    Model model = Model::N;
    int address = 1;
    int speedIndex = DefaultSpeedIndex;
    int stopIndex = 0;                                // as in reg::StopBits
    int parityIndex = 0;                              // as in reg::Parity
    std::array<double, 2> temperature = {25.0, 25.0}; // °C, what the sensors sit at
    std::array<bool, 2> sensorError = {false, false};
    bool drift = false;
    std::uint16_t hardwareId = 0x3A7C;
};

class ModuleModel {
public:
    explicit ModuleModel(const ModuleConfig& config, Clock clock = steadyClock());

    Model model() const { return model_; }
    bool has(std::uint16_t address) const;

    // Reads `count` registers from `start`: IllegalAddress when any of them is missing.
    Exception read(std::uint16_t start, std::uint16_t count,
                   std::vector<std::uint16_t>& values) const;
    // Writes consecutive registers from `start`, all or none.
    Exception write(std::uint16_t start, const std::vector<std::uint16_t>& values);

    // Carries out what the last accepted write asked for once its echo is on the
    // line: a restart, or the reset line settings.
    void afterReply();
    // Power-up again: the stored station address and line settings take effect.
    void restart();

    // Settings in effect on the line, as of the last power-up or communication reset.
    int address() const { return active_.address; }
    int baud() const { return speedTable[active_.speedIndex]; }
    int stopIndex() const { return active_.stopIndex; }
    int parityIndex() const { return active_.parityIndex; }
    std::uint16_t hardwareId() const { return config_.hardwareId; }
    std::int64_t msSincePowerUp() const { return clock_() - poweredUpAt_; }

private:
    struct Line {
        int address;
        int speedIndex;
        int stopIndex;
        int parityIndex;
    };
    enum class Pending { Nothing, Restart, ApplyLine };

    Exception check(std::uint16_t address, std::uint16_t value) const;
    std::uint16_t value(std::uint16_t address) const;
    double sensorTemperature(int channel) const;
    std::optional<double> measuredTemperature(int channel) const;
    double offset(int channel) const;
    std::uint16_t resistance(int channel) const;

    Model model_;
    Clock clock_;
    std::int64_t createdAt_;
    std::int64_t poweredUpAt_;
    ModuleConfig config_;
    Line stored_;
    Line active_;
    Pending pending_ = Pending::Nothing;
    std::array<std::int16_t, 2> offset_ = {0, 0};
    std::array<std::uint16_t, 2> bValue_;
    std::uint16_t sensorType_;
    std::uint16_t updateSpeed_ = 1;
};

} // namespace sim
