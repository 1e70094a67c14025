// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"

#include <QList>

#include <cstdint>
#include <optional>

// Requests as bytes and replies as registers. A request is a function with
// its data unit, addressed to a station; its frame on the wire is built here
// and nowhere else, so the CRC is appended in one place. A reply, once its
// check has accepted it, is read as the registers it carries: decoding never
// reads a frame's offsets.
namespace protocol {

// Registers from a start address, as a read returns them and a write sends
// them (Qt's QModbusDataUnit holds the same).
struct DataUnit {
    std::uint16_t start = 0;
    QList<quint16> values;

    friend bool operator==(const DataUnit&, const DataUnit&) = default;
};

// The frames of the three functions the module answers, CRC included.
ByteArray ReadFrame(std::uint8_t station, std::uint16_t start, std::uint16_t count);
ByteArray WriteSingleFrame(std::uint8_t station, std::uint16_t address, std::uint16_t value);
// A 10 write of every value of unit; one to 123 values.
ByteArray WriteMultipleFrame(std::uint8_t station, const DataUnit& unit);

// The registers a read's accepted reply carries, starting at the register its
// request asked for first; nullopt for a frame that is no read's reply to it.
// The reply must have passed CheckReply against request.
std::optional<DataUnit> ReadRegisters(const ByteArray& request, const ByteArray& reply);

// The registers a 06 or 10 write request sends; nullopt for any other frame.
std::optional<DataUnit> WrittenRegisters(const ByteArray& request);

} // namespace protocol
