// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

// A frame on the wire and every other run of raw bytes: zero-based, unsigned.
using ByteArray = std::vector<std::uint8_t>;
