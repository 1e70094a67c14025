// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// RTU bytes over Telnet with RFC 2217's COM-PORT-OPTION: the line at the far
// end (speed, data size, parity, stop bits) is set from here, so a finder
// sweeps line settings there and a module's restart onto a new line is
// followed. Telnet's 0xFF is doubled both ways.
//
// A server that refuses or ignores an option is told (SetNotice) and the
// transport goes on where it can: without COM-PORT-OPTION the line stays as
// the server set it. SET-CONTROL (no flow control, DTR and RTS raised) is
// sent but its answer never waited for: ser2net on a pseudo-terminal, which
// has no modem lines, never gives one.

#include "net/rfc2217telnet.h"
#include "net/tcptransport.h"

#include <optional>

namespace net {

class Rfc2217Transport : public SocketTransport {
public:
    explicit Rfc2217Transport(Address address, Timeouts timeouts = {})
        : SocketTransport(std::move(address), timeouts) {}

    // Sets the far end's line and waits, at most the option timeout, for the
    // server to say what it set. SettingRefused when it set another speed,
    // data size or stop bits; with exactParity, ParityNotHeld when it set
    // another parity. Ok when the server cannot set lines (told once).
    PortStatus SetLine(const LineSetting& line, bool exactParity) override;

    // Whether the server took COM-PORT-OPTION, so that SetLine reaches the line.
    bool SetsLine() const { return comPort_ == Agreed::Yes; }

protected:
    PortStatus Started() override;
    void Take(const QByteArray& raw, QByteArray& data) override;
    QByteArray Encode(const ByteArray& data) const override;

private:
    enum class Agreed { Asked, Yes, No };
    // What the server said it set, in answer to SetLine's four commands.
    struct Answered {
        std::optional<std::int32_t> baud;
        std::optional<std::uint8_t> dataSize;
        std::optional<std::uint8_t> parity;
        std::optional<std::uint8_t> stopSize;
        bool All() const { return baud && dataSize && parity && stopSize; }
    };

    void Answer(const telnet::Command& command);
    void OnComPort(const ByteArray& payload);

    telnet::Decoder decoder_;
    Agreed comPort_ = Agreed::Asked;
    Agreed binaryIn_ = Agreed::Asked;  // the server sends binary
    Agreed binaryOut_ = Agreed::Asked; // we send binary
    Answered answered_;
    bool toldNoLine_ = false;
    bool answersIgnored_ = false; // the server let SetLine's commands pass unanswered
};

} // namespace net
