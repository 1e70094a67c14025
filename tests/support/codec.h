// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests, fuzzers and benchmarks hold the codec against: frames typed
// as the design's command texts, and the CRC by its bit-by-bit definition.
// The product only shows hex text; it never parses it.

#include "codec/codec.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace support_detail {

// One or two hexadecimal digits, either case, and nothing else.
inline std::optional<std::uint8_t> ParseToken(std::string_view token) {
    unsigned value = 0;
    const char* end = token.data() + token.size();
    const auto parsed = std::from_chars(token.data(), end, value, 16);
    if (token.empty() || token.size() > 2 || parsed.ec != std::errc() || parsed.ptr != end)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

} // namespace support_detail

// Splits a command text such as "00 03 02 58 00 02" at every Delimiter and turns
// each token (one or two hexadecimal digits, either case) into one byte. Spaces
// at both ends of the whole text are ignored. Any malformed token (empty, not
// hexadecimal, more than two digits) rejects the whole text: nullopt, no bytes.
inline std::optional<ByteArray> GetByteArrForHexString(std::string_view inHexString,
                                                       char Delimiter = ' ') {
    const auto first = inHexString.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto last = inHexString.find_last_not_of(' ');
    std::string_view text = inHexString.substr(first, last - first + 1);
    ByteArray bytes;
    bytes.reserve(text.size() / 3 + 1);
    while (true) {
        const auto cut = text.find(Delimiter);
        const auto byte = support_detail::ParseToken(text.substr(0, cut));
        if (!byte)
            return std::nullopt;
        bytes.push_back(*byte);
        if (cut == std::string_view::npos)
            break;
        text.remove_prefix(cut + 1);
    }
    return bytes;
}

// Bit by bit CRC-16/MODBUS, the definition GetCRC's tables are checked against.
inline CrcBytes GetCRCBitwise(const ByteArray& Data, std::size_t count) {
    constexpr std::uint16_t kInit = 0xFFFF;
    constexpr std::uint16_t kPolyReflected = 0xA001;
    count = std::min(count, Data.size());
    std::uint16_t crc = kInit;
    for (std::size_t i = 0; i < count; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ Data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1U) ? static_cast<std::uint16_t>((crc >> 1) ^ kPolyReflected)
                             : static_cast<std::uint16_t>(crc >> 1);
    }
    return {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)};
}
