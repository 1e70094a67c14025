// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "master/master.h"
#include "protocol/commands.h"
#include "protocol/dataunit.h"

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
    NoReply,     // its request got no answer, or no good one: a gap, Gap says why
    NotRead,     // the model has no such channel
};

// Why a channel without a value has none: the verdict of the request that
// should have brought it, or of the reading's slot.
enum class Cause : std::uint8_t {
    NoReply,    // nothing came within the timeout
    Crc,        // bytes came, but no frame that passes its CRC
    Exception,  // the module refused the request: Gap::exception says why
    WrongReply, // another damaged or mismatched reply: another station, too few bytes
    PortClosed, // the port was closed, went away or took no more
    LineBusy,   // bytes kept coming that made no frame
    Cancelled,  // the request was dropped from the queue while the port stayed open
    Overdue,    // the slot fell due while the reading before was still out
};

struct Gap {
    Cause cause = Cause::NoReply;
    std::uint8_t exception = 0; // Cause::Exception: the module's code

    bool operator==(const Gap&) const = default;
};

struct Reading {
    std::int64_t timeMs = 0;              // since the epoch, when the reading was asked for
    std::array<float, kChannels> value{}; // meaningful for State::Value only
    std::array<State, kChannels> state{State::NotRead, State::NotRead, State::NotRead};
    std::array<Gap, kChannels> why{}; // meaningful for State::NoReply only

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

// A gap's reason for machines, never translated: "no-reply", "crc",
// "exception-02", "wrong-reply", "port-closed", "line-busy", "cancelled",
// "overdue".
QString GapKey(const Gap& gap);
// The same for people, translated: "无应答", "异常 02 非法数据地址".
QString GapText(const Gap& gap);
// Why a reading is a gap, for machines: the key of each channel's reason
// ("sensor-error" for a sensor the module reports broken), each once, in
// channel order and separated by spaces; empty when it is none.
QString GapKey(const Reading& reading);
// Why a reading is a gap, for people: "无应答" when every channel missed for
// the same reason, otherwise by channel ("CH1: 错误", "模块温度: 校验错误");
// empty when it is none.
QString GapText(const Reading& reading);

// The requests one reading takes, with the request-table row each answers.
struct Request {
    const protocol::Command* row = nullptr;
    ByteArray frame;
};
std::vector<Request> ReadingRequests(int model, int station, bool fine);

// A new reading for the model: every channel it has starts as a gap for
// why, until its reply is taken.
Reading EmptyReading(int model, std::int64_t timeMs, Gap why = {});

// Fills the channels a row's accepted reply holds, from its registers
// (ReplyCheck::registers); one the reply holds no value for is a wrong reply.
void TakeReply(Reading& reading, const protocol::Command& row, const protocol::DataUnit& registers,
               int model, bool fine);
// Marks the channels row reads, those the reading has, as gaps for why.
void MarkGap(Reading& reading, const protocol::Command& row, Gap why);

// The shortest interval between readings the line can carry: every request
// and its reply on the wire, with the silence Modbus asks for around each
// frame. Whole milliseconds, rounded up.
int ShortestIntervalMs(const master::LineSetting& line, int model);

// A time since the epoch as ISO 8601 local time to the millisecond with its
// offset, so that a log kept over a change of daylight saving time still reads
// right: "2024-05-06T12:34:56.789+08:00".
QString IsoTime(std::int64_t msSinceEpoch);

} // namespace trend
