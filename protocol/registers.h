// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The module's registers and what their values mean. The request table's
// frame texts name the same registers as the window has always sent them.
namespace protocol::reg {

constexpr std::uint16_t Station = 0x001E;           // station address
constexpr std::uint16_t Speed = 0x001F;             // line speed, an index of kModuleSpeeds
constexpr std::uint16_t ModuleTemperature = 0x0020; // 0.1 °C
constexpr std::uint16_t HardwareId = 0x0021;
constexpr std::uint16_t StopBits = 0x0022;     // an entry of the stop bits list
constexpr std::uint16_t Parity = 0x0023;       // an entry of the parity list
constexpr std::uint16_t Restart = 0x0025;      // written with RestartValue
constexpr std::uint16_t Temperature1 = 0x0028; // CH1, 0.1 °C; CH2 follows
constexpr std::uint16_t SensorType = 0x00DC;   // P: the entry; K: the entry + 16
constexpr std::uint16_t CommReset = 0x0109;    // written with CommResetValue
constexpr std::uint16_t UpdateSpeed = 0x0111;
constexpr std::uint16_t OffsetNDH1 = 0x01F4;       // N, D, H: CH1 offset, 0.01 °C; CH2 follows
constexpr std::uint16_t BValue1 = 0x0258;          // CH1; CH2 follows
constexpr std::uint16_t FineTemperature1 = 0x02A8; // CH1, 0.01 °C; CH2 follows
constexpr std::uint16_t OffsetPK1 = 0x02F8;        // P, K: CH1 offset, 0.1 °C; CH2 follows
constexpr std::uint16_t Resistance1 = 0x0668;      // CH1 NTC resistance; CH2 follows

// Values the module acts on rather than stores.
constexpr std::uint16_t RestartValue = 0x55AA;
constexpr std::uint16_t CommResetValue = 0x1234;

} // namespace protocol::reg

namespace protocol {

// Line speeds in bit/s by the index the module keeps in reg::Speed; index 0
// names no speed (the module does not support it).
constexpr std::array<std::int32_t, 12> kModuleSpeeds = {0,     600,   1200,  2400,  4800,  9600,
                                                        19200, 38400, 43000, 56000, 57600, 115200};

// The port's speed list starts below the module's: a module being commissioned
// may still be at 300 bit/s.
constexpr std::int32_t kLowestPortSpeed = 300;

// The bit/s of a speed register value; 0 for index 0 and for values beyond the list.
constexpr std::int32_t ModuleSpeed(std::uint16_t index) {
    return index < kModuleSpeeds.size() ? kModuleSpeeds[index] : 0;
}

// The index of a speed in kModuleSpeeds, -1 when the module has none such.
constexpr int ModuleSpeedEntry(std::int32_t baud) {
    for (std::size_t i = 1; i < kModuleSpeeds.size(); ++i) {
        if (kModuleSpeeds[i] == baud)
            return static_cast<int>(i);
    }
    return -1;
}

// The speeds offered for the PC's port, entry by entry beside the module's:
// the lowest port speed in place of the module's index 0, then the module's.
constexpr std::array<std::int32_t, kModuleSpeeds.size()> kPortSpeeds = [] {
    std::array<std::int32_t, kModuleSpeeds.size()> speeds = kModuleSpeeds;
    speeds[0] = kLowestPortSpeed;
    return speeds;
}();

} // namespace protocol
