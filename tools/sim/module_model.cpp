// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim/module_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

// Answers register reads and writes as one of five module variants would, from a table that says
// which variant has which register and whether it can be written. A write is checked as a whole
// before anything is stored; a read works out temperatures on the spot from the configured value,
// drift, B value and offset. Line settings are kept twice: writes change the stored set, while the
// active set is what the line uses. The stored set becomes active only in afterReply or restart,
// so the caller must call afterReply once a reply has gone out.
constexpr unsigned bit(Model m) {
    return 1u << static_cast<unsigned>(m);
}
// Bits 0 to 4, from N to K; another model would need this mask widened.
constexpr unsigned AllModels = 0x1F;
constexpr unsigned NDH = bit(Model::N) | bit(Model::D) | bit(Model::H);
constexpr unsigned PK = bit(Model::P) | bit(Model::K);

struct RegisterInfo {
    std::uint16_t address;
    unsigned models;
    bool writable;
};

// A register added here also needs a case in value and, if writable, in write and check. Without
// them it reads as zero, and a write is accepted but stores nothing.
constexpr RegisterInfo registers[] = {
    {reg::Address, AllModels, true},
    {reg::Speed, AllModels, true},
    {reg::ModuleTemp, bit(Model::N) | bit(Model::K), false},
    {reg::HardwareId, AllModels, false},
    {reg::StopBits, AllModels, true},
    {reg::Parity, AllModels, true},
    {reg::Restart, AllModels, true},
    {reg::Temp1, AllModels, false},
    {reg::Temp2, AllModels, false},
    {reg::SensorType, PK, true},
    {reg::CommReset, AllModels, true},
    {reg::UpdateSpeed, bit(Model::D) | bit(Model::H), true},
    {reg::FineOffset1, NDH, true},
    {reg::FineOffset2, NDH, true},
    {reg::BValue1, bit(Model::N), true},
    {reg::BValue2, bit(Model::N), true},
    {reg::FineTemp1, NDH, false},
    {reg::FineTemp2, NDH, false},
    {reg::CoarseOffset1, PK, true},
    {reg::CoarseOffset2, PK, true},
    {reg::Resistance1, bit(Model::N), false},
    {reg::Resistance2, bit(Model::N), false},
};

// Null both for an unknown address and for one that only other models have.
const RegisterInfo* find(Model model, std::uint16_t address) {
    for (const auto& r : registers) {
        if (r.address == address && (r.models & bit(model)))
            return &r;
    }
    return nullptr;
}

// The NTC thermistors fitted to model N: 10 kΩ at 25 °C, B = 3950.
constexpr double KelvinOffset = 273.15;
constexpr double NtcR25 = 10000.0;
constexpr double NtcT25 = 25.0 + KelvinOffset;
constexpr double NtcSensorB = 3950.0;
// Equal to the sensor's own B, so a fresh model N shows the true temperature.
constexpr std::uint16_t DefaultBValue = 3950;
constexpr double ModuleTemperature = 28.5;

constexpr std::uint16_t FirstThermocouple = 16; // type K; then J R S T E B N
constexpr std::uint16_t LastThermocouple = FirstThermocouple + 7;

// Offsets the module accepts: ±10.00 °C in 0.01 °C, or a signed byte of 0.1 °C.
constexpr int FineOffsetLimit = 1000;
constexpr int CoarseOffsetMin = -128;
constexpr int CoarseOffsetMax = 127;

constexpr int MaxAddress = 247;

// Signed values travel as two's complement: -5.5 at scale 10 is -55, sent as 0xFFC9. Clamping
// comes before the cast because converting a double outside the target's range is undefined.
std::uint16_t encode(double value, double scale) {
    const double scaled = std::round(value * scale);
    return static_cast<std::uint16_t>(
        static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0)));
}

// Slow, smooth wander that starts at zero: a sensor in a room, not a noise source.
double wander(double seconds, double a1, double p1, double a2, double p2) {
    constexpr double tau = 2 * std::numbers::pi;
    return a1 * std::sin(tau * seconds / p1) + a2 * std::sin(tau * seconds / p2);
}

} // namespace

// Starts at 1 because slot 0 marks an unsupported speed; a baud of 0 must give -1, not 0. 9600
// gives 5.
int speedIndexOf(int baud) {
    for (std::size_t i = 1; i < speedTable.size(); ++i) {
        if (speedTable[i] == baud)
            return static_cast<int>(i);
    }
    return -1;
}

// The count has no fixed origin, so only differences between two readings mean anything.
Clock steadyClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

// active_ is copied from stored_, which relies on stored_ being declared first. The speed index
// must lie within speedTable, as baud() uses it unchecked.
ModuleModel::ModuleModel(const ModuleConfig& config, Clock clock)
    : model_(config.model), clock_(std::move(clock)),
      config_(config), stored_{config.address, config.speedIndex, config.stopIndex,
                               config.parityIndex},
      active_(stored_), bValue_{DefaultBValue, DefaultBValue},
      sensorType_(config.model == Model::K ? FirstThermocouple : 0) {
    // createdAt_ drives the drift and survives a restart, so temperatures do not jump;
    // poweredUpAt_ is renewed by each restart.
    createdAt_ = clock_();
    poweredUpAt_ = createdAt_;
}

bool ModuleModel::has(std::uint16_t address) const {
    return find(model_, address) != nullptr;
}

// Checks the whole range before reading, so values stays empty on an error. The sum is kept in
// unsigned: 0xFFFF with a count of 2 reaches 0x10000 and is refused instead of wrapping to 0. Four
// registers from 0x001E succeed on model N but fail on D, which lacks 0x0020.
Exception ModuleModel::read(std::uint16_t start, std::uint16_t count,
                            std::vector<std::uint16_t>& values) const {
    values.clear();
    for (unsigned a = start; a < unsigned(start) + count; ++a) {
        if (a > 0xFFFF || !has(static_cast<std::uint16_t>(a)))
            return Exception::IllegalAddress;
    }
    for (unsigned a = start; a < unsigned(start) + count; ++a)
        values.push_back(value(static_cast<std::uint16_t>(a)));
    return Exception::None;
}

// Three passes keep the write all or none: addresses, then values, then storing. Writing 5 and 99
// from 0x001E fails on the speed index 99, and the station address stays as it was.
Exception ModuleModel::write(std::uint16_t start, const std::vector<std::uint16_t>& values) {
    if (unsigned(start) + values.size() > 0x10000)
        return Exception::IllegalAddress;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto* info = find(model_, static_cast<std::uint16_t>(start + i));
        if (!info || !info->writable)
            return Exception::IllegalAddress;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Exception e = check(static_cast<std::uint16_t>(start + i), values[i]);
        if (e != Exception::None)
            return e;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint16_t v = values[i];
        switch (start + i) {
        case reg::Address:
            // Only the stored copy changes, so the module goes on answering at its old address
            // until a restart.
            stored_.address = v;
            break;
        case reg::Speed:
            stored_.speedIndex = v;
            break;
        case reg::StopBits:
            stored_.stopIndex = v;
            break;
        case reg::Parity:
            stored_.parityIndex = v;
            break;
        case reg::Restart:
            // Left for afterReply, so that the echo still goes out under the old settings.
            pending_ = Pending::Restart;
            break;
        case reg::CommReset:
            // Back to station 1, 9600 baud, one stop bit and no parity. Offsets, B values and
            // sensor type are kept.
            stored_ = Line{1, DefaultSpeedIndex, 0, 0};
            pending_ = Pending::ApplyLine;
            break;
        case reg::SensorType:
            sensorType_ = v;
            break;
        case reg::UpdateSpeed:
            updateSpeed_ = v;
            break;
        case reg::FineOffset1:
        case reg::CoarseOffset1:
            // Both offset registers can share this field because no model has both. The raw value
            // is kept and offset() applies the unit: 0xFFCE is -50, which means -0.50 °C on N and
            // -5.0 °C on P.
            offset_[0] = static_cast<std::int16_t>(v);
            break;
        case reg::FineOffset2:
        case reg::CoarseOffset2:
            offset_[1] = static_cast<std::int16_t>(v);
            break;
        case reg::BValue1:
            bValue_[0] = v;
            break;
        case reg::BValue2:
            bValue_[1] = v;
            break;
        }
    }
    return Exception::None;
}

// Expects write to have found the register on this model already, as the address is not looked up
// again. Offsets are judged on s, the signed view of the same 16 bits.
Exception ModuleModel::check(std::uint16_t address, std::uint16_t v) const {
    const auto s = static_cast<std::int16_t>(v);
    bool ok = true;
    switch (address) {
    case reg::Address:
        ok = v >= 1 && v <= MaxAddress;
        break;
    case reg::Speed:
        // 1 to 11: index 0 is refused, which also keeps baud() within the table.
        ok = v >= 1 && v < speedTable.size();
        break;
    case reg::StopBits:
    case reg::Parity:
        ok = v <= 2;
        break;
    case reg::Restart:
        ok = v == RestartCode;
        break;
    case reg::CommReset:
        // A wrong code is an illegal value at any time; the right code fails as a device failure
        // once 2000 ms have passed since power-up.
        if (v != CommResetCode)
            return Exception::IllegalValue;
        return msSincePowerUp() < CommResetWindowMs ? Exception::None : Exception::DeviceFailure;
    case reg::SensorType:
        // K takes 16 to 23, P takes 0 or 1; the other models do not have this register.
        ok = model_ == Model::K ? v >= FirstThermocouple && v <= LastThermocouple : v <= 1;
        break;
    case reg::UpdateSpeed:
        ok = v >= 1;
        break;
    case reg::FineOffset1:
    case reg::FineOffset2:
        ok = s >= -FineOffsetLimit && s <= FineOffsetLimit;
        break;
    case reg::CoarseOffset1:
    case reg::CoarseOffset2:
        ok = s >= CoarseOffsetMin && s <= CoarseOffsetMax;
        break;
    default: // B values: any 16-bit value
        break;
    }
    return ok ? Exception::None : Exception::IllegalValue;
}

// Does nothing when no command is waiting, so it can follow each reply. Applying the reset line
// leaves the power-up time alone, unlike a restart.
void ModuleModel::afterReply() {
    const Pending p = pending_;
    pending_ = Pending::Nothing;
    if (p == Pending::Restart)
        restart();
    else if (p == Pending::ApplyLine)
        active_ = stored_;
}

// Dropping the pending command keeps one accepted earlier from firing after this power-up. The new
// time opens the communication reset window again.
void ModuleModel::restart() {
    pending_ = Pending::Nothing;
    active_ = stored_;
    poweredUpAt_ = clock_();
}

// The true temperature at the sensor, before any B value or offset. The channels wander with
// different periods, by at most 0.75 and 0.62 °C.
double ModuleModel::sensorTemperature(int channel) const {
    double t = config_.temperature[channel];
    if (config_.drift) {
        const double s = double(clock_() - createdAt_) / 1000.0;
        t += channel == 0 ? wander(s, 0.6, 97.0, 0.15, 13.7) : wander(s, 0.5, 83.0, -0.12, 11.3);
    }
    return t;
}

std::optional<double> ModuleModel::measuredTemperature(int channel) const {
    if (config_.sensorError[channel])
        return std::nullopt;
    const double t = sensorTemperature(channel);
    if (model_ != Model::N)
        return t;
    // The module measures the thermistor's resistance and converts it back with
    // the B value it was given, so a wrong B value shows as a wrong temperature.
    const double b = bValue_[channel];
    // B is a divisor below, so zero counts as an unreadable sensor.
    if (b == 0)
        return std::nullopt;
    // The logarithm of the resistance over its 25 °C value, from the sensor's real B; the next
    // line inverts it with the configured one. At 25 °C it is 0 and any B reads true. At 50 °C it
    // is about -1.025: a B of 3950 gives 50 again, 3435 gives about 54.1.
    const double lnRatio = NtcSensorB * (1.0 / (t + KelvinOffset) - 1.0 / NtcT25);
    const double inverse = 1.0 / NtcT25 + lnRatio / b;
    // A very small B can push a hot sensor's inverse to zero or below, which is no temperature.
    // Written as a negation, the test catches NaN too.
    if (!(inverse > 0))
        return std::nullopt;
    const double measured = 1.0 / inverse - KelvinOffset;
    if (!std::isfinite(measured))
        return std::nullopt;
    return measured;
}

// Turns the raw offset into °C: hundredths on N, D and H, tenths on P and K.
double ModuleModel::offset(int channel) const {
    const bool fine = model_ == Model::N || model_ == Model::D || model_ == Model::H;
    return offset_[channel] / (fine ? 100.0 : 10.0);
}

std::uint16_t ModuleModel::resistance(int channel) const {
    if (config_.sensorError[channel])
        return 0xFFFF; // an open sensor
    const double t = sensorTemperature(channel) + KelvinOffset;
    // Follows the real sensor, so neither the B value nor the offset moves it: 10000 ohm at 25 °C,
    // about 3588 at 50 °C. Below roughly -12 °C the result is held at 65535.
    const double r = NtcR25 * std::exp(NtcSensorB * (1.0 / t - 1.0 / NtcT25));
    return static_cast<std::uint16_t>(std::clamp(std::round(r), 0.0, 65535.0));
}

// Settings are read from the stored set, so a new station address reads back at once, before it
// takes effect.
std::uint16_t ModuleModel::value(std::uint16_t address) const {
    const auto temperature = [this](int channel, double scale) -> std::uint16_t {
        const auto m = measuredTemperature(channel);
        if (!m)
            return static_cast<std::uint16_t>(SensorErrorValue);
        // The offset is added before scaling, so both resolutions agree: 25.0 °C with an offset of
        // 0.50 reads 255 at scale 10 and 2550 at scale 100. A sensor error returns above without
        // it.
        return encode(*m + offset(channel), scale);
    };
    switch (address) {
    case reg::Address:
        return stored_.address;
    case reg::Speed:
        return stored_.speedIndex;
    case reg::StopBits:
        return stored_.stopIndex;
    case reg::Parity:
        return stored_.parityIndex;
    case reg::ModuleTemp: {
        double t = ModuleTemperature;
        // The second wave has amplitude 0; its period of 1.0 only keeps the division valid.
        if (config_.drift)
            t += wander(double(clock_() - createdAt_) / 1000.0, 0.3, 240.0, 0.0, 1.0);
        return encode(t, 10);
    }
    case reg::HardwareId:
        return config_.hardwareId;
    case reg::Temp1:
        return temperature(0, 10);
    case reg::Temp2:
        return temperature(1, 10);
    case reg::FineTemp1:
        return temperature(0, 100);
    case reg::FineTemp2:
        return temperature(1, 100);
    case reg::SensorType:
        return sensorType_;
    case reg::UpdateSpeed:
        return updateSpeed_;
    case reg::FineOffset1:
    case reg::CoarseOffset1:
        return static_cast<std::uint16_t>(offset_[0]);
    case reg::FineOffset2:
    case reg::CoarseOffset2:
        return static_cast<std::uint16_t>(offset_[1]);
    case reg::BValue1:
        return bValue_[0];
    case reg::BValue2:
        return bValue_[1];
    case reg::Resistance1:
        return resistance(0);
    case reg::Resistance2:
        return resistance(1);
    default: // the command registers read as zero
        return 0;
    }
}

} // namespace sim
