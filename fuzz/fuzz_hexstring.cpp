// SPDX-License-Identifier: GPL-3.0-or-later
// Command text parser and hex dump. Input: the delimiter, then the text.
//
// Checks the parser against a plain reading of the command text format (spaces
// trimmed at both ends, pieces at every delimiter, each piece one or two
// hexadecimal digits) and that parsing and dumping undo each other.

#include "codec/codec.h"
#include "fuzz/check.h"
#include "tests/support/codec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

int Digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<ByteArray> Reference(std::string_view text, char delimiter) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    ByteArray bytes;
    std::string piece;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != delimiter) {
            piece += text[i];
            continue;
        }
        if (piece.empty() || piece.size() > 2)
            return std::nullopt;
        int value = 0;
        for (char c : piece) {
            if (Digit(c) < 0)
                return std::nullopt;
            value = value * 16 + Digit(c);
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        piece.clear();
    }
    return bytes;
}

bool IsHexDump(const std::string& dump, std::size_t count) {
    if (dump.size() != (count == 0 ? 0 : count * 3 - 1))
        return false;
    for (std::size_t i = 0; i < dump.size(); ++i) {
        const char c = dump[i];
        const bool ok = i % 3 == 2 ? c == ' ' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const char delimiter = static_cast<char>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::optional<ByteArray> bytes = GetByteArrForHexString(text, delimiter);
    const std::optional<ByteArray> expected = Reference(text, delimiter);
    FUZZ_CHECK(bytes.has_value() == expected.has_value());
    if (!bytes)
        return 0;
    FUZZ_CHECK(*bytes == *expected);
    FUZZ_CHECK(!bytes->empty());

    const std::string dump = GetHEXString(*bytes);
    FUZZ_CHECK(IsHexDump(dump, bytes->size()));
    const std::optional<ByteArray> again = GetByteArrForHexString(dump);
    FUZZ_CHECK(again && *again == *bytes);
    return 0;
}
