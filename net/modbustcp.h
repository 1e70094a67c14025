// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Modbus TCP to a gateway or a native device, as a transport under the link.
// The master above keeps framing RTU frames by their expected length and
// checking their CRC; this transport carries them as Modbus TCP:
//  - out: the CRC stripped, the MBAP header put in front: a transaction id of
//    its own, protocol 0, the length, and the station as the unit id;
//  - in: each MBAP frame taken whole, however TCP splits or joins them; a reply
//    to the transaction last written is handed on as the RTU frame it stands
//    for (the unit id as the station, the PDU, its CRC appended), and any
//    other (a late reply to an earlier request, a second reply) is thrown away
//    and counted (TakeDiscarded).
// So a reply that came too late can no longer pass for the answer to the next
// request, which on serial lines only timing keeps out. A reply is never taken
// across a reconnect either: the transaction ids run on through every
// connection of the program, so nothing is left due to the next one.
//
// Station 0 is sent as unit id 0, as it is. A native device (qtm830-sim with
// one module) answers it as the module answers station 0 on its line; what a
// gateway does with it is its own: some pass it to their line as station 0
// (where every module answers at once), some take it as a broadcast and send
// no reply, some answer for themselves.
//
// A gateway answers for the line behind it with exceptions of its own: 0A, no
// path to the station, and 0B, the station did not answer; they reach the
// master as exception frames of that station (protocol::GatewayText words them).

#include "net/tcptransport.h"

#include <cstddef>
#include <cstdint>

namespace net {

class ModbusTcpTransport : public SocketTransport {
public:
    explicit ModbusTcpTransport(Address address, Timeouts timeouts = {})
        : SocketTransport(std::move(address), timeouts) {}

    PortStatus Open() override;
    // The line is the gateway's: SetLine changes nothing.
    PortStatus SetLine(const LineSetting& line, bool exactParity) override;
    // A whole RTU frame with a good CRC goes out as one transaction; false for
    // anything else, which Modbus TCP cannot carry.
    bool Write(const ByteArray& bytes, int timeoutMs) override;
    // Nothing is left due across connections (above).
    void LeaveDue(std::optional<double> untilMs) override;
    std::optional<double> TakeDue() override;
    std::size_t TakeDiscarded() override;

protected:
    void Take(const QByteArray& raw, QByteArray& data) override;
    QByteArray Encode(const ByteArray& data) const override;

private:
    QByteArray pending_;            // the start of an MBAP frame, waiting for its rest
    std::uint16_t transaction_ = 0; // of the last request written
    bool answered_ = true;          // the last transaction has had its reply, or none is out
    std::size_t discarded_ = 0;
};

} // namespace net
