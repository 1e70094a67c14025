// SPDX-License-Identifier: GPL-3.0-or-later
// Port n is COMn. The rest works around what Wine's serial driver does for a
// Unix device behind a COM port (a pseudo-terminal), while a Windows driver
// never needs it.
#include "serial/pcomm/platform.h"

#include <QSerialPortInfo>
#include <QTimer>

#include <algorithm>

#include <qt_windows.h>

namespace {

// n for "COMn" (any case), else 0.
int ComNumber(const QString& name) {
    bool whole = false;
    const int n =
        name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? name.mid(3).toInt(&whole) : 0;
    return whole && n > 0 ? n : 0;
}

// QSerialPort reads a port's whole state (GetCommState) before it opens it and
// before each setting it changes, and fails with "invalid parameter"
// (UnsupportedOperationError) when it cannot be read. A Windows serial driver
// always answers; Wine refuses for a Unix device whose speed is not one of the
// classic Bnnn codes, as on a pseudo-terminal whose other end set its exact
// speed (the simulated module does, at start and at every restart), while it
// takes a whole new state. So on that error the state is set whole, from what
// this layer last handed over, and the step is tried once more.
bool SetLineState(HANDLE handle, const Sio::LineSettings& settings) {
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    dcb.fBinary = TRUE;
    dcb.BaudRate = static_cast<DWORD>(settings.baudRate > 0 ? settings.baudRate : CBR_9600);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    switch (settings.parity) {
    case QSerialPort::OddParity:
        dcb.Parity = ODDPARITY;
        break;
    case QSerialPort::EvenParity:
        dcb.Parity = EVENPARITY;
        break;
    default:
        dcb.Parity = NOPARITY;
        break;
    }
    dcb.fParity = dcb.Parity != NOPARITY;
    dcb.StopBits = settings.stopBits == QSerialPort::TwoStop ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (settings.flowControl == QSerialPort::HardwareControl) {
        dcb.fOutxCtsFlow = TRUE;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    } else if (settings.flowControl == QSerialPort::SoftwareControl) {
        dcb.fInX = TRUE;
        dcb.fOutX = TRUE;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
    }
    return ::SetCommState(handle, &dcb) != 0;
}

// Before QSerialPort holds the port, through a handle of its own.
bool ResetLineState(const QString& path) {
    const QString location = QStringLiteral("\\\\.\\") + path;
    const HANDLE handle =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(location.utf16()),
                      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool set = SetLineState(handle, Sio::LineSettings{});
    ::CloseHandle(handle);
    return set;
}

// QSerialPort on Windows reads only once the system reports arriving bytes
// (WaitCommEvent, EV_RXCHAR), or when asked for bytes it does not hold. Windows'
// serial drivers report them; Wine, for a device without modem lines (a
// pseudo-terminal behind a COM port), does not: it counts arriving bytes through
// the serial driver's interrupt counters, which a pseudo-terminal lacks. There a
// read of the empty buffer every few milliseconds starts the next one, well
// within the inter-character allowance of the master (the frame gap plus 16 ms).
// (DropBuffered keeps such a read going.) The read asks for no bytes, so it takes
// none: a one-byte peek started reads only until the first burst had been read,
// after which replies waited in the device unread (Qt 6.4.2, Wine 8.0).
constexpr int kReadKickMs = 2;

} // namespace

QString sio_PortPath(int port) {
    return port < 1 ? QString() : QStringLiteral("COM%1").arg(port);
}

int sio_PortOf(const QString& path) {
    return path.startsWith(QLatin1String("\\\\.\\")) ? ComNumber(path.mid(4)) : ComNumber(path);
}

std::vector<int> sio_PortNumbers() {
    std::vector<int> numbers;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (const int n = ComNumber(info.portName()); n > 0) {
            numbers.push_back(n);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

void sio_RescanPorts() {}

void sio_SetPortList(const std::vector<QString>&) {}

void sio_ResetPortTable() {}

namespace Sio::platform {

bool MayExist(const QString&) {
    return true;
}

bool SetStateWhole(QSerialPort& dev, const QString& path, const LineSettings& settings) {
    if (dev.error() != QSerialPort::UnsupportedOperationError) {
        return false;
    }
    return dev.isOpen() ? SetLineState(dev.handle(), settings) : ResetLineState(path);
}

bool AccessDenied(const QString&) {
    return false;
}

bool IsPseudoTerminal(const QSerialPort&) {
    return false;
}

bool HasModemLines(QSerialPort& dev) {
    DWORD status = 0;
    return ::GetCommModemStatus(dev.handle(), &status) != 0 ||
           ::GetLastError() != ERROR_NOT_SUPPORTED;
}

std::unique_ptr<QObject> KeepReading(QSerialPort& dev, bool modemLines, const bool& lost) {
    if (modemLines) {
        return nullptr;
    }
    auto kick = std::make_unique<QTimer>();
    kick->setInterval(kReadKickMs);
    QObject::connect(kick.get(), &QTimer::timeout, kick.get(), [&dev, &lost] {
        if (!lost && dev.isOpen() && dev.bytesAvailable() == 0) {
            char none = 0;
            dev.read(&none, 0);
        }
    });
    kick->start();
    return kick;
}

void ParitySet(QSerialPort&, QSerialPort::Parity) {}

bool ParityEnabled(const QSerialPort&) {
    return true;
}

std::optional<QSerialPort::Directions> DropBuffered(QSerialPort& dev, bool modemLines,
                                                    QSerialPort::Directions directions) {
    // QSerialPort drops received bytes with PurgeComm(PURGE_RXABORT), which also
    // ends its pending read. Under Wine, on a device without modem lines, that
    // read then never completes and the port hears nothing more; dropping the
    // bytes without ending the read keeps it going.
    if (modemLines || !(directions & QSerialPort::Input)) {
        return directions;
    }
    dev.skip(dev.bytesAvailable());
    if (!::PurgeComm(dev.handle(), PURGE_RXCLEAR)) {
        return std::nullopt;
    }
    directions.setFlag(QSerialPort::Input, false);
    return directions;
}

} // namespace Sio::platform
