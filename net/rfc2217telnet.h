// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Telnet side of RFC 2217, with no socket: what comes from the server is
// split into data bytes, option negotiations and subnegotiations, in any
// chunks the network cuts it into; what goes to it is escaped. The transport
// (net/rfc2217transport.h) decides what to answer.

#include "codec/bytes.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace net::telnet {

// Telnet's commands (RFC 854) and the options this client speaks of.
inline constexpr std::uint8_t kIac = 0xFF;
inline constexpr std::uint8_t kDont = 0xFE;
inline constexpr std::uint8_t kDo = 0xFD;
inline constexpr std::uint8_t kWont = 0xFC;
inline constexpr std::uint8_t kWill = 0xFB;
inline constexpr std::uint8_t kSb = 0xFA;
inline constexpr std::uint8_t kSe = 0xF0;
inline constexpr std::uint8_t kOptionBinary = 0;          // RFC 856
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3; // RFC 858
inline constexpr std::uint8_t kOptionComPort = 44;        // RFC 2217

// COM-PORT-OPTION's commands, client to server; the server answers each with
// its code plus kServerOffset and the value it has set.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kServerOffset = 100;
// SET-PARITY's and SET-STOPSIZE's values.
inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kParityOdd = 2;
inline constexpr std::uint8_t kParityEven = 3;
inline constexpr std::uint8_t kStopOne = 1;
inline constexpr std::uint8_t kStopTwo = 2;
inline constexpr std::uint8_t kStopOneAndHalf = 3;
// SET-CONTROL's values.
inline constexpr std::uint8_t kControlNoFlow = 1;
inline constexpr std::uint8_t kControlDtrOn = 8;
inline constexpr std::uint8_t kControlRtsOn = 11;
// SET-BAUDRATE's value is four bytes, most significant first.
inline constexpr int kBaudRateBytes = 4;

// One thing the server said besides data.
struct Command {
    enum class Kind { Negotiation, Subnegotiation };
    Kind kind = Kind::Negotiation;
    std::uint8_t verb = 0;   // Negotiation: kDo, kDont, kWill or kWont
    std::uint8_t option = 0; // the option negotiated, or the subnegotiation's
    ByteArray payload;       // Subnegotiation: what follows the option, unescaped
};

class Decoder {
public:
    // Takes the next bytes from the server: data is appended to data, the rest
    // to commands, in order. A command cut across two calls completes in the second.
    void Feed(const QByteArray& bytes, QByteArray& data, std::vector<Command>& commands);

private:
    enum class State { Data, Iac, Verb, Sb, SbData, SbIac };
    State state_ = State::Data;
    Command pending_;
    // A subnegotiation longer than any COM-PORT-OPTION answer is no answer:
    // its bytes are dropped rather than kept without bound.
    static constexpr std::size_t kMaxPayload = 64;
};

// Data for the server, each 0xFF doubled.
QByteArray Escape(const ByteArray& data);
// The three bytes IAC verb option.
QByteArray Negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION command value... IAC SE, the value escaped.
QByteArray ComPortCommand(std::uint8_t command, const ByteArray& value);

} // namespace net::telnet
