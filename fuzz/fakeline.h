// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted serial line in place of the serial library, for driving the port
// object without a device: port 1 always opens, and its reads return what the
// script has put on the line, at most the length asked for.

#include <cstddef>
#include <cstdint>

namespace FakeLine {

// Bytes that have arrived at the port and wait to be read.
void Deliver(const std::uint8_t* bytes, std::size_t count);
std::size_t Waiting();
// Reads of the port while it was not open: the port object must not make any.
std::uint64_t ReadsWhileClosed();
// Forgets everything: nothing waiting, no port open.
void Reset();

} // namespace FakeLine
