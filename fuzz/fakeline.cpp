// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/fakeline.h"

#include "serial/pcomm/pcomm.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Implements the sio_ calls over one in-memory line that only port 1 reaches. Deliver appends
// bytes, sio_read takes them off in the same order, and both share a single static Line with the
// open flag and the write timeout. That state outlives a fuzz input, so Reset has to run before
// each new one.
constexpr int kPort = 1;
constexpr std::int32_t kBaud = 9600;

struct Line {
    // Bytes not yet read are waiting[head] onwards.
    std::vector<std::uint8_t> waiting;
    // Reads advance this instead of erasing, and it must never pass waiting.size(), or the
    // unsigned difference in Waiting would wrap.
    std::size_t head = 0;
    bool open = false;
    std::int32_t writeTimeoutMs = 0;
    std::uint64_t readsWhileClosed = 0;
};

Line& TheLine() {
    static Line line;
    return line;
}

} // namespace

namespace FakeLine {

void Deliver(const std::uint8_t* bytes, std::size_t count) {
    TheLine().waiting.insert(TheLine().waiting.end(), bytes, bytes + count);
}

std::size_t Waiting() {
    return TheLine().waiting.size() - TheLine().head;
}

std::uint64_t ReadsWhileClosed() {
    return TheLine().readsWhileClosed;
}

void Reset() {
    TheLine() = Line{};
}

} // namespace FakeLine

int sio_open(int port) {
    if (port != kPort)
        return Sio::NoDevice;
    // Returns before the clearing below, so a second open keeps the unread bytes.
    if (TheLine().open)
        return Sio::AlreadyOpen;
    // Like the real layer: what arrived before the open belongs to no request.
    TheLine().waiting.clear();
    TheLine().head = 0;
    TheLine().open = true;
    return Sio::Ok;
}

int sio_close(int port) {
    if (port != kPort || !TheLine().open)
        return Sio::NotOpen;
    // Unread bytes stay and still count in Waiting until the next successful open.
    TheLine().open = false;
    return Sio::Ok;
}

int sio_ioctl(int port, int, int) {
    return port == kPort && TheLine().open ? Sio::Ok : Sio::NotOpen;
}

int sio_flowctrl(int port, int) {
    return port == kPort && TheLine().open ? Sio::Ok : Sio::NotOpen;
}

int sio_DTR(int port, int) {
    return port == kPort && TheLine().open ? Sio::Ok : Sio::NotOpen;
}

int sio_RTS(int port, int) {
    return port == kPort && TheLine().open ? Sio::Ok : Sio::NotOpen;
}

int sio_read(int port, std::uint8_t* buf, int len) {
    Line& line = TheLine();
    if (port != kPort || !line.open) {
        // Counts a read of a wrong port number too.
        ++line.readsWhileClosed;
        return Sio::NotOpen;
    }
    // With 1500 bytes waiting and len 1024, successive reads return 1024, 476 and then 0.
    const auto n = std::min(line.waiting.size() - line.head, static_cast<std::size_t>(len));
    if (n > 0)
        std::memcpy(buf, line.waiting.data() + line.head, n);
    line.head += n;
    return static_cast<int>(n);
}

// Reports the full length as written and discards the bytes.
int sio_write(int port, const std::uint8_t*, int len) {
    return port == kPort && TheLine().open ? len : Sio::NotOpen;
}

std::int32_t sio_getbaud(int port) {
    // Stays at kBaud whatever sio_ioctl was given.
    return port == kPort && TheLine().open ? kBaud : Sio::NotOpen;
}

int sio_SetWriteTimeouts(int port, std::int32_t ms) {
    if (port != kPort || !TheLine().open)
        return Sio::NotOpen;
    // Only stored for reading back; it survives a close and reopen.
    TheLine().writeTimeoutMs = ms;
    return Sio::Ok;
}

int sio_GetWriteTimeouts(int port, std::int32_t& ms) {
    if (port != kPort || !TheLine().open)
        return Sio::NotOpen;
    ms = TheLine().writeTimeoutMs;
    return Sio::Ok;
}

QString sio_PortPath(int port) {
    return port == kPort ? QStringLiteral("fake") : QString();
}

std::vector<int> sio_PortNumbers() {
    return {kPort};
}

void sio_RescanPorts() {}

void sio_ResetPortTable() {}

std::optional<Sio::LineSettings> sio_LineSettings(int port) {
    if (port != kPort || !TheLine().open)
        return std::nullopt;
    return Sio::LineSettings{};
}
