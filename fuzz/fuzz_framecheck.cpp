// SPDX-License-Identifier: GPL-3.0-or-later
// CRC and frame check. Input: the bytes of a frame, CRC included or not.
//
// Checks the table CRC against the bit by bit definition, that a frame with its
// own CRC appended always passes while one changed bit or a count beyond the
// data never does, and that a frame survives the monitor's hex dump unchanged.

#include "codec/codec.h"
#include "fuzz/check.h"
#include "tests/support/codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

bool ReferenceCheck(const ByteArray& data, std::size_t count) {
    if (count < 3 || count > data.size())
        return false;
    const CrcBytes crc = GetCRCBitwise(data, count - 2);
    return data[count - 2] == crc.crcL && data[count - 1] == crc.crcH;
}

bool Same(CrcBytes a, CrcBytes b) {
    return a.crcL == b.crcL && a.crcH == b.crcH;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteArray frame(data, data + size);

    // Every short count, and the counts around the end of the data.
    const std::size_t shortCounts = std::min<std::size_t>(size, 16);
    for (std::size_t count = 0; count <= shortCounts; ++count) {
        FUZZ_CHECK(Same(GetCRC(frame, count), GetCRCBitwise(frame, count)));
        FUZZ_CHECK(CheckCRC(frame, count) == ReferenceCheck(frame, count));
    }
    for (std::size_t count : {size > 0 ? size - 1 : 0, size, size + 1, size + 2, SIZE_MAX}) {
        FUZZ_CHECK(Same(GetCRC(frame, count), GetCRCBitwise(frame, count)));
        FUZZ_CHECK(CheckCRC(frame, count) == ReferenceCheck(frame, count));
    }

    // The frame as sent: data, CRC low byte, CRC high byte.
    ByteArray sent = frame;
    const CrcBytes crc = GetCRC(frame, frame.size());
    sent.push_back(crc.crcL);
    sent.push_back(crc.crcH);
    FUZZ_CHECK(CheckCRC(sent, sent.size()) == (sent.size() >= 3));
    FUZZ_CHECK(!CheckCRC(sent, sent.size() + 1));
    if (sent.size() >= 3) {
        // CRC-16 detects every single-bit error; which bit is chosen by the data.
        const std::size_t bit = (size > 0 ? frame[0] * 131u + size : 0) % (sent.size() * 8);
        ByteArray hit = sent;
        hit[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        FUZZ_CHECK(!CheckCRC(hit, hit.size()));
    }

    const std::optional<ByteArray> parsed = GetByteArrForHexString(GetHEXString(sent));
    FUZZ_CHECK(parsed && *parsed == sent);
    return 0;
}
