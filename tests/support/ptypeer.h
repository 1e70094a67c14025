// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted device on a pseudo-terminal's far side: every request the port
// sends gets the answer a script gives, as chunks of bytes with pauses between
// them, and the script sees the line settings the port set (speed, stop bits,
// the odd flag) as a device at another setting would notice them.

#include "../support/pty.h"
#include "codec/codec.h"

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <vector>

struct Chunk {
    int afterMs = 0; // pause before these bytes
    ByteArray bytes;
};

class PtyPeer : public QObject {
public:
    using Script = std::function<std::vector<Chunk>(const ByteArray& request, const termios& line)>;

    explicit PtyPeer(Script script) : script_(std::move(script)) {
        if (pty_.Ok()) {
            notifier_ = new QSocketNotifier(pty_.MasterFd(), QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, [this] { OnRequest(); });
        }
    }

    bool Ok() const { return pty_.Ok(); }
    const QString& Path() const { return pty_.Path(); }
    Pty& Line() { return pty_; }
    const std::vector<ByteArray>& Requests() const { return requests_; }

    // A frame with its CRC appended.
    static ByteArray Frame(ByteArray bytes) {
        const CrcBytes crc = GetCRC(bytes, bytes.size());
        bytes.push_back(crc.crcL);
        bytes.push_back(crc.crcH);
        return bytes;
    }
    // The reply to a read of one register.
    static ByteArray ReadReply(std::uint8_t station, std::uint16_t value) {
        return Frame({station, 0x03, 0x02, static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value & 0xFF)});
    }
    static ByteArray ExceptionReply(std::uint8_t station, std::uint8_t function,
                                    std::uint8_t code) {
        return Frame({station, static_cast<std::uint8_t>(function | 0x80), code});
    }
    static std::uint16_t Address(const ByteArray& request) {
        return request.size() >= 4 ? static_cast<std::uint16_t>(request[2] << 8 | request[3]) : 0;
    }

private:
    void OnRequest() {
        const ByteArray request = pty_.ReadNow();
        if (request.empty()) {
            return;
        }
        requests_.push_back(request);
        int at = 0;
        for (const Chunk& chunk : script_(request, pty_.Attr())) {
            at += chunk.afterMs;
            QTimer::singleShot(at, Qt::PreciseTimer, this,
                               [this, bytes = chunk.bytes] { pty_.Write(bytes); });
        }
    }

    Pty pty_;
    Script script_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<ByteArray> requests_;
};
