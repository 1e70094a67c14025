// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The byte stream a master talks on: a serial port, a test's scripted line, a
// network connection. It frames nothing and times nothing: that is the
// master's, on the master's clock.

#include "codec/bytes.h"
#include "serial/portstatus.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace master {

enum class Parity { None, Odd, Even };

// A line setting: speed in bit/s, parity and stop bits (1 or 2); always 8 data bits.
struct LineSetting {
    std::int32_t baud = 9600;
    Parity parity = Parity::None;
    int stopBits = 1;

    friend bool operator==(const LineSetting&, const LineSetting&) = default;
};

using serial::PortStatus;

class Transport {
public:
    virtual ~Transport() = default;

    // Opens the device, held by this transport alone, with nothing left of
    // what it buffered before, no handshake and the modem lines raised; Ok, or
    // why not (then it is closed).
    virtual PortStatus Open() = 0;
    virtual void Close() = 0;
    // With exact parity a parity the device does not carry counts as refused.
    virtual PortStatus SetLine(const LineSetting& line, bool exactParity) = 0;
    // Hands the bytes over to be sent; those still unsent after timeoutMs are
    // dropped. False when the device refused them.
    virtual bool Write(const ByteArray& bytes, int timeoutMs) = 0;
    // Bytes taken, at most len, 0 when none are waiting, never waiting; kLost
    // when the device has gone away (close it then).
    static constexpr int kLost = -1;
    virtual int Read(std::uint8_t* buf, int len) = 0;
    // Called from the event loop when bytes have arrived, and once when the
    // device goes away; an empty function ends the calls.
    virtual void SetNotify(std::function<void()> notify) = 0;
    enum class Flush { Input, Output, Both };
    virtual void Drop(Flush what) = 0;

    // A reply may still come after a master let the device go at once: until
    // when (on the master's clock), for the next master that opens the same
    // device in this program; nullopt when none is due. Kept by the device's
    // Name(), on whatever thread the next master runs.
    virtual void LeaveDue(std::optional<double> untilMs);
    // What the last master left due, forgotten once taken.
    virtual std::optional<double> TakeDue();
    // Bytes the transport itself threw away since last asked: replies to
    // another request than the last one written, where its protocol tells
    // them apart (Modbus TCP's transaction id); none on a plain byte stream.
    virtual std::size_t TakeDiscarded() { return 0; }

    // How the log names the device.
    virtual QString Name() const = 0;
    // Its going away in its own words (a network connection dropped), as the
    // user is told it; empty for the link's own.
    virtual QString LostText() const { return {}; }
    // The serial layer's port number; 0 for a device that has none.
    virtual int Port() const { return 0; }
};

// Ports that are no serial port (the network ports qtm830ctl was given),
// numbered above any number the serial layer gives, so that whatever opens a
// port by its number (a job, the finder, watch, raw) opens these as well.
// Added before the first is opened; opened from any thread.
inline constexpr int kFirstAddedPort = 100001;
using TransportMaker = std::function<std::unique_ptr<Transport>()>;
// The number port name now has; make gives a new transport for each open.
int AddPort(const QString& name, TransportMaker make);
// What opens port: the transport of an added port, or else the serial port.
std::unique_ptr<Transport> MakeTransport(int port);
// How an added port is named; empty for any other number.
QString AddedPortName(int port);

} // namespace master
