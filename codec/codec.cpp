// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/codec.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint16_t kCrcInit = 0xFFFF;
constexpr std::uint16_t kCrcPolyReflected = 0xA001;

constexpr std::uint16_t CrcStepBits(std::uint16_t crc) {
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1U) ? static_cast<std::uint16_t>((crc >> 1) ^ kCrcPolyReflected)
                         : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// One entry per value of the low byte after the XOR: the effect of its eight shifts.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (std::uint16_t i = 0; i < 256; ++i) {
        table[i] = CrcStepBits(i);
    }
    return table;
}

// Slicing by eight: kCrcTables[k][b] is the effect of byte b followed by k zero
// bytes. Eight bytes then take eight independent lookups, where a byte at a
// time makes each lookup wait for the one before.
constexpr std::size_t kCrcSlice = 8;
using CrcTables = std::array<std::array<std::uint16_t, 256>, kCrcSlice>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    tables[0] = MakeCrcTable();
    for (std::size_t k = 1; k < kCrcSlice; ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint16_t prev = tables[k - 1][i];
            tables[k][i] = static_cast<std::uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();
constexpr const std::array<std::uint16_t, 256>& kCrcTable = kCrcTables[0];

CrcBytes Split(std::uint16_t crc) {
    return {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)};
}

} // namespace

std::string GetHEXString(const ByteArray& bData) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (bData.empty()) {
        return text;
    }
    text.reserve(bData.size() * 3 - 1);
    for (std::size_t i = 0; i < bData.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += kDigits[bData[i] >> 4];
        text += kDigits[bData[i] & 0x0F];
    }
    return text;
}

CrcBytes GetCRC(const ByteArray& Data, std::size_t count) {
    count = std::min(count, Data.size());
    const std::uint8_t* p = Data.data();
    const auto& t = kCrcTables;
    std::uint16_t crc = kCrcInit;
    for (; count >= kCrcSlice; count -= kCrcSlice, p += kCrcSlice) {
        // The register's two bytes meet the first two data bytes.
        const unsigned first = (crc ^ p[0]) & 0xFFU;
        const unsigned second = ((crc >> 8) ^ p[1]) & 0xFFU;
        crc = static_cast<std::uint16_t>(t[7][first] ^ t[6][second] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                         t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; count > 0; --count, ++p) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ *p) & 0xFF]);
    }
    return Split(crc);
}

void AppendCRC(ByteArray& frame) {
    const CrcBytes crc = GetCRC(frame, frame.size());
    frame.push_back(crc.crcL);
    frame.push_back(crc.crcH);
}

bool CheckCRC(const ByteArray& Data, std::size_t count) {
    if (count < kCrcSize + 1 || count > Data.size()) {
        return false;
    }
    const CrcBytes crc = GetCRC(Data, count - kCrcSize);
    return crc.crcL == Data[count - 2] && crc.crcH == Data[count - 1];
}
