// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/pcomm/pcomm.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The line speeds the tool offers and the serial layer's index for each: the
// serial library's speed table, Sio::kSpeeds.
namespace Global {

constexpr std::size_t kBaudCount = Sio::kSpeedCount;

// Fills the tables once; later calls return at once. The accessors below fill
// them on first use as well.
void InitTables();

// Speed index of a rate in bits per second, or -1 when the rate is not in the table.
std::int16_t GetBaudIndex(std::int32_t rate);

// Whether the serial layer can set a port to this many bits per second.
bool CanSetSpeed(std::int32_t rate);

// The rates as decimal text ("50" ... "921600"), in index order.
const std::array<std::string, kBaudCount>& BaudTable();

// The speed index of each entry of BaudTable; equal to its position.
const std::array<std::int16_t, kBaudCount>& BaudIndexTable();

} // namespace Global
