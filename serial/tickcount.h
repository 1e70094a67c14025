// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Millisecond tick count for timing received bursts. It is monotonic and wraps
// at 2^32 like the Windows tick count; callers take differences in 32-bit
// unsigned arithmetic, so the wrap does no harm.
namespace Tick {

std::uint32_t GetTickCount();

// For tests: makes the counter read `now` at this moment. Running, it counts on
// from there; held, it stays at `now` until the next call.
void SetTickCount(std::uint32_t now, bool running = true);

} // namespace Tick
