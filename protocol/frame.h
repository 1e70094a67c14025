// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/codec.h"

#include <cstddef>
#include <cstdint>

// The layout of the Modbus RTU frames the module understands: where each field
// stands, how long the frames are. The CRC's size is the codec's kCrcSize.
namespace protocol {

// Function codes the module answers, and the bit a slave sets in an exception reply.
constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::uint8_t kExceptionBit = 0x80;

// Station, function, then the function's own bytes; the CRC closes the frame.
constexpr std::size_t kStationAt = 0;
constexpr std::size_t kFunctionAt = 1;
constexpr std::size_t kByteCountAt = 2;     // of a read's reply
constexpr std::size_t kExceptionCodeAt = 2; // of an exception reply
constexpr std::size_t kAddressAt = 2;       // of a request and of a write's echo
constexpr std::size_t kCountAt = 4;         // registers of a read or of a 10 write
constexpr std::size_t kValueAt = 4;         // of a 06 write and its echo

// A read's reply: its registers from here, high byte first, two bytes each.
constexpr std::size_t kFirstRegister = kByteCountAt + 1;
constexpr std::size_t kRegisterSize = 2;

// Station, function, byte count and the two CRC bytes around a read's registers.
constexpr std::size_t kReadReplyOverhead = 3 + kCrcSize;
// Station, function, code, CRC.
constexpr std::size_t kExceptionReplySize = 3 + kCrcSize;
// 06 echoes its request; 10 answers station, function, address, count, CRC.
constexpr std::size_t kWriteReplySize = 6 + kCrcSize;
// A read request, a 06 request, and a 10 request without its data.
constexpr std::size_t kRequestSize = 6 + kCrcSize;
// 125 registers keep a read's reply within the 256 bytes of an RTU frame, and
// 123 a 10 write with its header.
constexpr std::size_t kMaxReadRegisters = 125;
constexpr std::size_t kMaxWriteRegisters = 123;

// Exception codes a Modbus slave answers with.
constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalDataAddress = 0x02;
constexpr std::uint8_t kIllegalDataValue = 0x03;
constexpr std::uint8_t kSlaveDeviceFailure = 0x04;
// What a Modbus gateway answers for the line behind it: no path to the
// station, and the station did not answer.
constexpr std::uint8_t kGatewayPathUnavailable = 0x0A;
constexpr std::uint8_t kGatewayTargetNoReply = 0x0B;

} // namespace protocol
