// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted module on a fake clock that holds what it is written and answers
// each request after answerMs, as told: for tests of what a batch of writes
// and read backs ends in.

#include "frames.h"
#include "protocol/frame.h"
#include "scriptedline.h"

#include <QStringList>

#include <cstdint>
#include <map>

struct HoldingBehaviour {
    int refuse = -1;     // the register whose write it answers with exception 02
    int keep = -1;       // the register whose write it answers and does not take
    int silentFrom = -1; // the index of the first request it no longer answers
    int refuseRead = -1; // the register whose read it answers with exception 02
    // Where given, the register of each write it hears, answered or not.
    QStringList* heard = nullptr;
};

inline ScriptedLine::Script HoldingModule(const HoldingBehaviour& how, double answerMs) {
    constexpr std::uint8_t kIllegalAddress = 0x02;
    constexpr std::uint8_t kExceptionBit = 0x80;
    const auto word = [](const ByteArray& frame, std::size_t at) {
        return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
    };
    return [how, answerMs, word, held = std::map<std::uint16_t, std::uint16_t>{}](
               const ByteArray& request, int index) mutable -> std::vector<ScriptedLine::Chunk> {
        const std::uint8_t function = request[protocol::kFunctionAt];
        const std::uint16_t address = word(request, protocol::kAddressAt);
        if (how.heard && function == protocol::kWriteSingle)
            how.heard->append(QString::number(address));
        if (how.silentFrom >= 0 && index >= how.silentFrom)
            return {};
        if ((function == protocol::kWriteSingle && address == how.refuse) ||
            (function == protocol::kReadHolding && address == how.refuseRead))
            return {{answerMs, WithCrc({request[0], std::uint8_t(function | kExceptionBit),
                                        kIllegalAddress})}};
        if (function == protocol::kWriteSingle) {
            if (address != how.keep)
                held[address] = word(request, protocol::kValueAt);
            return {{answerMs, request}};
        }
        const std::uint16_t count = word(request, protocol::kValueAt);
        ByteArray reply{request[0], function, std::uint8_t(2 * count)};
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t value = held[std::uint16_t(address + i)];
            reply.push_back(std::uint8_t(value >> 8));
            reply.push_back(std::uint8_t(value & 0xFF));
        }
        return {{answerMs, WithCrc(reply)}};
    };
}
