// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/rfc2217telnet.h"

namespace net::telnet {

// Turns the server's byte stream into plain data and commands, and builds the byte sequences sent
// back. Feed walks a state machine one byte at a time; state_ and pending_ outlive the call, so a
// chunk may end anywhere, even between an IAC and its verb. Data and commands land in separate
// outputs, so their order relative to each other is not kept. Outgoing values pass through Escape,
// the inverse of the IAC IAC case here.
void Decoder::Feed(const QByteArray& bytes, QByteArray& data, std::vector<Command>& commands) {
    // The byte after an IAC, in data or where a subnegotiation ended without IAC SE.
    const auto afterIac = [this, &data](std::uint8_t b) {
        if (b == kIac) {
            data.append(static_cast<char>(b));
            state_ = State::Data;
        } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
            pending_ = Command{Command::Kind::Negotiation, b, 0, {}};
            state_ = State::Verb;
        } else if (b == kSb) {
            state_ = State::Sb;
        } else {
            // A command of no concern here (NOP, GA, a stray SE): dropped.
            state_ = State::Data;
        }
    };
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (state_) {
        case State::Data:
            if (b == kIac)
                state_ = State::Iac;
            else
                data.append(c);
            break;
        case State::Iac:
            afterIac(b);
            break;
        case State::Verb:
            pending_.option = b;
            commands.push_back(pending_);
            state_ = State::Data;
            break;
        case State::Sb:
            // A fresh Command, so no payload bytes of an earlier subnegotiation carry over.
            pending_ = Command{Command::Kind::Subnegotiation, 0, b, {}};
            state_ = State::SbData;
            break;
        case State::SbData:
            // IAC is looked for even when the payload is full, so an overlong subnegotiation still
            // ends properly and is delivered cut to kMaxPayload bytes.
            if (b == kIac)
                state_ = State::SbIac;
            else if (pending_.payload.size() < kMaxPayload)
                pending_.payload.push_back(b);
            break;
        case State::SbIac:
            if (b == kIac) {
                if (pending_.payload.size() < kMaxPayload)
                    pending_.payload.push_back(b);
                state_ = State::SbData;
                break;
            }
            // RFC 855 ends a subnegotiation at IAC SE; a server that sends
            // another command there has ended it without one.
            commands.push_back(pending_);
            // pending_ must be queued before this, as afterIac may overwrite it: in FF FA 2C 65 FF
            // FB 00 the FB ends the subnegotiation and starts a WILL.
            if (b == kSe)
                state_ = State::Data;
            else
                afterIac(b);
            break;
        }
    }
}

QByteArray Escape(const ByteArray& data) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(data.size()) + 2);
    for (const std::uint8_t b : data) {
        out.append(static_cast<char>(b));
        if (b == kIac)
            out.append(static_cast<char>(kIac));
    }
    return out;
}

QByteArray Negotiation(std::uint8_t verb, std::uint8_t option) {
    QByteArray out;
    out.append(static_cast<char>(kIac));
    out.append(static_cast<char>(verb));
    out.append(static_cast<char>(option));
    return out;
}

// With kSetDataSize and {8} this gives FF FA 2C 02 08 FF F0. Only the value is escaped, so the
// closing IAC SE stays recognisable.
QByteArray ComPortCommand(std::uint8_t command, const ByteArray& value) {
    QByteArray out;
    out.append(static_cast<char>(kIac));
    out.append(static_cast<char>(kSb));
    out.append(static_cast<char>(kOptionComPort));
    out.append(static_cast<char>(command));
    out.append(Escape(value));
    out.append(static_cast<char>(kIac));
    out.append(static_cast<char>(kSe));
    return out;
}

} // namespace net::telnet
