// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/tickcount.h"

#include <QElapsedTimer>

namespace {

// Keeps one process-wide clock, read either as elapsed time plus an offset or as a frozen value.
struct TickSource {
    QElapsedTimer clock;
    std::uint32_t offset = 0;
    bool held = false;
    std::uint32_t heldAt = 0;
    TickSource() { clock.start(); }
    std::uint32_t Elapsed() const { return static_cast<std::uint32_t>(clock.elapsed()); }
};

TickSource& Source() {
    static TickSource source;
    return source;
}

} // namespace

namespace Tick {

std::uint32_t GetTickCount() {
    const TickSource& s = Source();
    return s.held ? s.heldAt : s.Elapsed() + s.offset;
}

void SetTickCount(std::uint32_t now, bool running) {
    TickSource& s = Source();
    // Unsigned wrap makes any target reachable: now 100 at elapsed 5000 stores 2^32 - 4900, and at
    // elapsed 5020 the sum wraps to 120.
    s.offset = now - s.Elapsed();
    s.held = !running;
    s.heldAt = now;
}

} // namespace Tick
