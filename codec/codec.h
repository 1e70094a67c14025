// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Modbus RTU frames as bytes and as text: bytes to the monitor's hex dump, and
// the CRC-16/MODBUS that ends every frame.

#include "codec/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Two CRC bytes that follow a frame's data on the wire, low byte first.
constexpr std::size_t kCrcSize = 2;

// Every byte as two upper-case hexadecimal digits, joined by single spaces.
std::string GetHEXString(const ByteArray& bData);

struct CrcBytes {
    std::uint8_t crcL;
    std::uint8_t crcH;
};

// CRC-16/MODBUS of the first count bytes of Data (all of them when count is larger).
CrcBytes GetCRC(const ByteArray& Data, std::size_t count);

// Appends the CRC of every byte of frame, low byte first: the frame as it goes on the wire.
void AppendCRC(ByteArray& frame);

// The 16-bit big-endian word at bytes at and at + 1, as Modbus carries registers
// and addresses; the caller makes sure both bytes are there.
constexpr std::uint16_t GetWord(const ByteArray& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Appends word big-endian, high byte first.
inline void PutWord(ByteArray& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

// True when the last two of the first count bytes are the CRC of the bytes before
// them. Fewer than three bytes, or count beyond the end of Data, never pass.
bool CheckCRC(const ByteArray& Data, std::size_t count);
