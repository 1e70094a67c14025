// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A network port as the user names it: "tcp://HOST:PORT" (RTU frames over a
// raw TCP connection, as a device server in raw mode carries them),
// "rfc2217://HOST:PORT" (RTU over Telnet, the line set at the far end) and
// "modbus-tcp://HOST:PORT" (Modbus TCP to a gateway or a native device). The
// window, qtm830ctl and the settings store all read and write these forms.

#include <QString>

#include <cstdint>
#include <optional>

namespace net {

enum class Kind { RtuOverTcp, Rfc2217, ModbusTcp };

struct Address {
    Kind kind = Kind::RtuOverTcp;
    QString host; // a name, an IPv4 address or an IPv6 address without its brackets
    std::uint16_t port = 0;

    friend bool operator==(const Address&, const Address&) = default;
};

// "tcp", "rfc2217" or "modbus-tcp".
QString SchemeOf(Kind kind);

// Whether text is meant as a network port (it has a scheme and "://"), so that
// a caller tells a mistyped network port as one rather than as a missing
// serial device.
bool IsNetworkName(const QString& text);

// The address text names; nullopt with *error set (when given) to why not, in
// the interface's language. Scheme and host are taken in any case.
std::optional<Address> ParseAddress(const QString& text, QString* error = nullptr);

// The form ParseAddress reads back: lower-case scheme, IPv6 in brackets.
QString AddressName(const Address& address);

} // namespace net
