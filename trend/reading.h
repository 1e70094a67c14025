// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "master/master.h"
#include "protocol/commands.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// One reading of a module's temperatures: CH1, CH2 and, on the models that
// have it, the module's own temperature. The window's trend and qtm830ctl's
// watch take readings the same way: the same requests, the same decoding,
// the same texts, so a value logged and a value plotted never disagree.
namespace trend {

enum Channel { Ch1, Ch2, ModuleTemp };
constexpr int kChannels = 3;

// What a channel of a reading holds.
enum class State : std::uint8_t {
    Value,       // a temperature
    SensorError, // the module reports its sensor broken ("错误")
    NoReply,     // its request got no answer, or no good one: a gap
    NotRead,     // the model has no such channel
};

struct Reading {
    std::int64_t timeMs = 0;              // since the epoch, when the reading was asked for
    std::array<float, kChannels> value{}; // meaningful for State::Value only
    std::array<State, kChannels> state{State::NotRead, State::NotRead, State::NotRead};

    bool Has(Channel c) const { return state[c] == State::Value; }
    // A reading that lacks a channel it should have: a reply missed or a sensor error.
    bool IsGap() const;
    // No channel answered at all.
    bool Missed() const;
};

// "CH1", "CH2", the module temperature: short names for column heads.
QString ChannelName(Channel channel);
// "ch1", "ch2", "module": names for machine-read output.
QString ChannelKey(Channel channel);

// A channel's value as the window shows it: "25.3", "错误"; empty for a gap.
QString ValueText(const Reading& reading, Channel channel);
// Why a reading is a gap: "无应答", "CH1 错误"; empty when it is none.
QString GapText(const Reading& reading);

// The requests one reading takes, with the request-table row each answers.
struct Request {
    const protocol::Command* row = nullptr;
    ByteArray frame;
};
std::vector<Request> ReadingRequests(int model, int station, bool fine);

// A new reading for the model: every channel it has starts as NoReply, until
// its reply is taken.
Reading EmptyReading(int model, bool fine, std::int64_t timeMs);

// Fills the channels a row's accepted reply (frame, CRC included) holds.
void TakeReply(Reading& reading, const protocol::Command& row, const ByteArray& frame, int model,
               bool fine);

// The shortest interval between readings the line can carry: every request
// and its reply on the wire, with the silence Modbus asks for around each
// frame. Whole milliseconds, rounded up.
int ShortestIntervalMs(const master::LineSetting& line, int model);

} // namespace trend

namespace trend {

// A time since the epoch as ISO 8601 local time to the millisecond with its
// offset: "2024-05-06T12:34:56.789+08:00".
QString IsoTime(std::int64_t msSinceEpoch);

} // namespace trend
