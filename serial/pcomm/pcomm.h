// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tool's serial library: numbered ports with the speed indexes and mode codes
// the port object is written against, on top of QSerialPort.
//
// Port numbers: on Windows port n is COMn. Elsewhere, when QTM830_PORTS is set it
// lists device paths separated by ':' and port n is the n-th of them; otherwise
// ports 1, 2, ... are the host's serial devices sorted by device path, numbered
// once per run (devices that appear later get the next free numbers).
//
// An opened port is held exclusively, starts with nothing buffered, never blocks
// a read or a write, and lets go of a device that disappears at its first read or
// resource error; from then on reads and writes of that port number fail until it
// is closed and opened again. A reader either polls sio_read or is told from the
// event loop when bytes arrive (sio_SetReadNotify).
//
// A port belongs to the thread that opened it: only that thread reads, writes,
// sets or closes it, and its notices come on that thread's event loop. Threads
// may open ports of their own side by side; the numbering is shared.

#include <QSerialPort>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Sio {

// Results: Ok or a negative code.
enum Result : int {
    Ok = 0,
    NoDevice = -1,       // no device behind this port number, or its path leads nowhere
    NotOpen = -2,        // the port number is not open
    OpenFailed = -3,     // a device is there but cannot be opened (not a tty, ...)
    AlreadyOpen = -4,    // this port number is already open
    BadParameter = -5,   // a speed index, mode, flow code or buffer this layer does not take
    SettingRefused = -6, // the device refused a line setting
    WriteRefused = -7,   // the device did not take the bytes
    DeviceLost = -8,     // the device went away while open; close the port
    Busy = -9,           // another program, or another port number, holds the device
    AccessDenied = -10,  // the user may not open the device (not in its group)
};

// Received bytes an open port holds until they are read. A device that sends faster
// than they are read fills this, then the system's own buffer of the device, and
// then loses bytes, as with any serial driver (a pseudo-terminal makes its writer
// wait instead): memory stays bounded, and so does what is left to read once the
// device stops. It exceeds the port object's whole receive buffer, so that no burst
// that buffer could keep is lost here.
constexpr qint64 kInputQueueSize = 32 * 1024;

// Speed index i selects kSpeeds[i] bits per second.
constexpr std::size_t kSpeedCount = 20;
constexpr std::array<std::int32_t, kSpeedCount> kSpeeds = {
    50,   75,   110,  134,   150,   300,   600,    1200,   1800,   2400,
    4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// Mode word: data bits (5 + the code) OR stop bits OR parity.
constexpr int kData8 = 0x03;
constexpr int kDataMask = 0x03;
constexpr int kStop1 = 0x00;
constexpr int kStop2 = 0x04;
constexpr int kStopMask = 0x04;
constexpr int kParityNone = 0x00;
constexpr int kParityOdd = 0x08;
constexpr int kParityEven = 0x18;
constexpr int kParityMask = 0x38;
// The codes of the PC's stop-bit list ("1", "2") and parity list ("None",
// "Odd", "Even"), by entry: the one way from the lists to a mode word.
constexpr std::array<int, 2> kStopCodes = {kStop1, kStop2};
constexpr std::array<int, 3> kParityCodes = {kParityNone, kParityOdd, kParityEven};

// What sio_flush drops.
constexpr int kFlushInput = 0;  // received bytes not yet read
constexpr int kFlushOutput = 1; // bytes handed over but not yet sent
constexpr int kFlushBoth = 2;

// Flow control: one bit per direction of each handshake, so only the pairs count.
constexpr int kFlowNone = 0x00;
constexpr int kFlowHardware = 0x03; // RTS/CTS
constexpr int kFlowSoftware = 0x0C; // XON/XOFF

// The settings this layer last handed to the port's QSerialPort.
struct LineSettings {
    qint32 baudRate = 0;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
};

} // namespace Sio

// Ok, or why not: NoDevice, Busy, AccessDenied, AlreadyOpen, OpenFailed.
int sio_open(int port);
int sio_close(int port);
// Speed index and mode word (Sio::kData8 | Sio::kStop1 | Sio::kParityNone ...).
// A pseudo-terminal takes a parity it cannot carry as nothing to do: see sio_ParityHeld.
int sio_ioctl(int port, int speedIndex, int mode);
// 1 when the line carries the parity it was last set to (no parity always counts),
// 0 when the device dropped it, as a pseudo-terminal does; negative when not open.
int sio_ParityHeld(int port);
int sio_flowctrl(int port, int mode);
// state 1 raises the line, 0 drops it. A pseudo-terminal has no modem lines: Ok.
int sio_DTR(int port, int state);
int sio_RTS(int port, int state);
// Bytes taken, at most len, 0 when none are waiting; never waits. Negative on error.
int sio_read(int port, std::uint8_t* buf, int len);
// Hands len bytes to the port and returns len at once; the event loop sends them.
// Once a write's bytes have waited the write timeout without being sent, all unsent
// bytes are dropped. Negative when the port refuses the bytes (device gone, not open).
int sio_write(int port, const std::uint8_t* buf, int len);
// Drops what func names (Sio::kFlushInput, kFlushOutput, kFlushBoth). Dropping unsent
// bytes before sio_close lets a slow line go at once instead of draining first.
int sio_flush(int port, int func);
// Calls notify from the event loop, after the port's own handling, whenever bytes have
// arrived on the open port, and once when its device goes away (sio_read then tells
// which). The port may be read, written or closed from notify. An empty function, or
// closing the port, ends the calls.
int sio_SetReadNotify(int port, std::function<void()> notify);
// Current line speed in bits per second, negative when the port is not open.
std::int32_t sio_getbaud(int port);
// Write timeout in ms for the writes that follow; 0 lets their bytes wait without limit.
int sio_SetWriteTimeouts(int port, std::int32_t ms);
int sio_GetWriteTimeouts(int port, std::int32_t& ms);

// Device path behind a port number ("/dev/ttyUSB0", "COM3"), empty when there is none.
QString sio_PortPath(int port);
// The port number of a device path: the number the path, or the device a link
// leads to (a /dev/serial/by-id name), already has, or else the next free number,
// so that a device the host's list does not show (a pseudo-terminal) can be
// opened by number too. On Windows "COMn" is port n. 0 for an empty path.
int sio_PortOf(const QString& path);
// Numbers exactly these devices, 1 to n, as QTM830_PORTS does, without looking
// for the host's (which takes tens of milliseconds): for a program told its
// devices by path, to which the window's numbering means nothing.
void sio_SetPortList(const std::vector<QString>& paths);
// The port numbers that may have a device behind them, ascending: on Windows the
// COM numbers the system lists (so that listing ports does not try COM1 to
// COM100 one by one), elsewhere every number of the numbering.
std::vector<int> sio_PortNumbers();
// Looks for host serial devices that appeared since the last look and numbers them.
void sio_RescanPorts();
// Forgets the numbering so that the next use builds it afresh (for instance after
// a test changed QTM830_PORTS). Ports still open keep their devices.
void sio_ResetPortTable();
// What was handed to QSerialPort for an open port; nullopt when it is not open.
std::optional<Sio::LineSettings> sio_LineSettings(int port);
