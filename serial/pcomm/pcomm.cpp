// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/pcomm/pcomm.h"

#include "serial/pcomm/platform.h"
#include "serial/portstatus.h"
#include "serial/seriallog.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

// One open port number and the device behind it.
struct OpenPort {
    int number = 0;
    QString path;
    QSerialPort dev;
    // Each write's bytes may wait for the line at most the write timeout of its time.
    struct PendingWrite {
        qint64 end; // handedOver when the write's last byte was handed over
        QDeadlineTimer deadline;
    };
    std::deque<PendingWrite> pendingWrites;
    qint64 handedOver = 0;
    QTimer writeDeadline;
    std::int32_t writeTimeoutMs = 0;
    Sio::LineSettings settings;
    bool pseudoTerminal = false;
    // DTR and RTS: a pseudo-terminal has none, nor, on Windows, a device whose
    // driver says so (Wine's, for a pseudo-terminal behind a COM port).
    bool modemLines = true;
    // Set at the device's first read or resource error; the device is then released.
    bool lost = false;
    // Where the system does not tell QSerialPort that bytes arrived (see
    // platform::KeepReading).
    std::unique_ptr<QObject> readKeeper;
    std::function<void()> readNotify;
};

// Threads may each open ports of their own (the window's, a module finder's);
// a port then belongs to the thread that opened it, which alone uses it. What
// they share, the table of open ports and the numbering, is guarded, while a
// device opens and closes outside the guard: one thread's slow open (a lock
// file synced to disk) never holds up another's reads.
std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

// A number being opened is held by an empty entry.
std::map<int, std::unique_ptr<OpenPort>>& OpenPorts() {
    static std::map<int, std::unique_ptr<OpenPort>> ports;
    return ports;
}

OpenPort* Find(int port) {
    const std::lock_guard lock(Guard());
    auto& ports = OpenPorts();
    const auto it = ports.find(port);
    return it == ports.end() ? nullptr : it->second.get();
}

// "port 3 (/dev/ttyUSB0)", as the log names a port.
QString Name(int number, const QString& path) {
    return QStringLiteral("port %1 (%2)").arg(number).arg(path);
}

QString Name(const OpenPort& p) {
    return Name(p.number, p.path);
}

// One QSerialPort setting, tried again once the state is set whole where Wine
// could not read it (see platform::SetStateWhole).
template <typename Step> bool SetOnPort(OpenPort& p, Step step) {
    if (step()) {
        return true;
    }
    if (Sio::platform::SetStateWhole(p.dev, p.path, p.settings)) {
        qCDebug(lcSerial).nospace().noquote()
            << Name(p) << ": state unreadable (" << p.dev.errorString() << "), set whole";
        p.dev.clearError();
        return step();
    }
    return false;
}

// Qt reports a held lock file, a device in exclusive use and a device the user may
// not open all as PermissionError; only the last is a matter of the device's rights.
int OpenFailure(const QSerialPort& dev, const QString& path) {
    switch (dev.error()) {
    case QSerialPort::DeviceNotFoundError:
        return Sio::NoDevice;
    case QSerialPort::PermissionError:
        return Sio::platform::AccessDenied(path) ? Sio::AccessDenied : Sio::Busy;
    default:
        return Sio::OpenFailed;
    }
}

// Receives the queued calls that tell readers about their ports, in the ports'
// own thread. It belongs to no port, so that a reader may close its port from
// such a call; a call that finds the port closed, or open anew, does nothing
// harmful: its reader reads nothing.
QObject& NotifyContext() {
    thread_local QObject context;
    return context;
}

void NotifyReader(int port) {
    const OpenPort* p = Find(port);
    if (p && p->readNotify) {
        // A copy: the reader may close the port, and with it this function.
        const std::function<void()> notify = p->readNotify;
        notify();
    }
}

void QueueNotify(int port) {
    QMetaObject::invokeMethod(
        &NotifyContext(), [port] { NotifyReader(port); }, Qt::QueuedConnection);
}

// Runs use on the open port, NotOpen when it is not.
template <typename Use> int OnOpen(int port, Use use) {
    OpenPort* p = Find(port);
    return p ? use(p) : Sio::NotOpen;
}

// The same, while the port's device is still there; DeviceLost otherwise.
template <typename Use> int OnUsable(int port, Use use) {
    return OnOpen(port, [&use](OpenPort* p) -> int {
        return p->lost || !p->dev.isOpen() ? Sio::DeviceLost : use(p);
    });
}

// What QSerialPort makes of a code of this layer; nullopt for a code it does not take.
template <typename T>
std::optional<T> Lookup(std::initializer_list<std::pair<int, T>> table, int code) {
    for (const auto& [c, value] : table) {
        if (c == code) {
            return value;
        }
    }
    return std::nullopt;
}

int Refused(OpenPort& p, const char* what) {
    qCWarning(lcSerial).nospace().noquote()
        << Name(p) << ": " << what << " refused: " << p.dev.errorString();
    p.dev.clearError();
    return Sio::SettingRefused;
}

// A setting the device cannot carry at all (a parity bit on a pseudo-terminal, a
// modem line where there is none) is nothing to do there; elsewhere a refusal.
int Tolerated(OpenPort& p, bool cannotCarry, const char* what, const QString& why) {
    if (!cannotCarry) {
        return Refused(p, what);
    }
    qCDebug(lcSerial).nospace().noquote() << Name(p) << ": " << why << ": " << p.dev.errorString();
    p.dev.clearError();
    return Sio::Ok;
}

// Forgets writes whose bytes have left, drops everything unsent once the oldest
// waiting write has waited its time, and sets the timer for the next deadline.
void CheckWriteDeadlines(OpenPort* p) {
    const qint64 sent = p->handedOver - p->dev.bytesToWrite();
    while (!p->pendingWrites.empty() && p->pendingWrites.front().end <= sent) {
        p->pendingWrites.pop_front();
    }
    if (!p->pendingWrites.empty() && p->pendingWrites.front().deadline.hasExpired()) {
        // QSerialPort can only drop all it holds; later bytes wait behind these anyway.
        qCWarning(lcSerial).nospace().noquote()
            << Name(*p) << ": write timeout, " << p->dev.bytesToWrite() << " unsent bytes dropped";
        p->dev.clear(QSerialPort::Output);
        p->pendingWrites.clear();
    }
    if (p->pendingWrites.empty()) {
        p->writeDeadline.stop();
    } else {
        p->writeDeadline.start(static_cast<int>(
            std::max<qint64>(p->pendingWrites.front().deadline.remainingTime(), 0)));
    }
}

void OnDeviceError(OpenPort* p, QSerialPort::SerialPortError error) {
    if (p->lost || (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)) {
        return;
    }
    // A hung-up line reports read errors without end, so let go of the device at the
    // first one. Closing waits for the event loop: the error comes from inside the
    // port's own read notification.
    p->lost = true;
    p->pendingWrites.clear();
    qCWarning(lcSerial).nospace().noquote()
        << Name(*p) << ": device lost: " << p->dev.errorString();
    p->writeDeadline.stop();
    QMetaObject::invokeMethod(
        &p->writeDeadline, [p] { p->dev.close(); }, Qt::QueuedConnection);
    QueueNotify(p->number);
}

} // namespace

int sio_open(int port) {
    QString path;
    {
        const std::lock_guard lock(Guard());
        if (OpenPorts().count(port) != 0) {
            qCDebug(lcSerial) << "port" << port << "is already open";
            return Sio::AlreadyOpen;
        }
        path = sio_PortPath(port);
        if (path.isEmpty() || !Sio::platform::MayExist(path)) {
            return Sio::NoDevice;
        }
        OpenPorts()[port] = nullptr;
    }
    auto p = std::make_unique<OpenPort>();
    p->number = port;
    p->path = path;
    p->writeDeadline.setSingleShot(true);
    // A name starting with '/' is taken as a path, which also reaches pseudo-terminals
    // and links that the host's device list does not show.
    p->dev.setPortName(path);
    bool opened = p->dev.open(QIODevice::ReadWrite);
    if (!opened && Sio::platform::SetStateWhole(p->dev, path, Sio::LineSettings{})) {
        qCDebug(lcSerial).nospace().noquote() << Name(port, path) << ": state unreadable ("
                                              << p->dev.errorString() << "), set afresh";
        p->dev.clearError();
        opened = p->dev.open(QIODevice::ReadWrite);
    }
    if (!opened) {
        const int failure = OpenFailure(p->dev, path);
        qCDebug(lcSerial).nospace().noquote()
            << Name(port, path) << ": not opened, "
            << serial::PortStatusLogText(serial::StatusOfSio(failure)) << " ("
            << p->dev.errorString() << ")";
        const std::lock_guard lock(Guard());
        OpenPorts().erase(port);
        return failure;
    }
    // Whatever the device buffered before the open belongs to no request of ours.
    p->dev.clear();
    p->dev.setReadBufferSize(Sio::kInputQueueSize);
    p->pseudoTerminal = Sio::platform::IsPseudoTerminal(p->dev);
    p->modemLines = !p->pseudoTerminal && Sio::platform::HasModemLines(p->dev);
    p->settings.baudRate = p->dev.baudRate();
    p->settings.dataBits = p->dev.dataBits();
    p->settings.parity = p->dev.parity();
    p->settings.stopBits = p->dev.stopBits();
    p->settings.flowControl = p->dev.flowControl();

    OpenPort* raw = p.get();
    raw->readKeeper = Sio::platform::KeepReading(raw->dev, raw->modemLines, raw->lost);
    QObject::connect(&raw->dev, &QSerialPort::errorOccurred, &raw->writeDeadline,
                     [raw](QSerialPort::SerialPortError error) { OnDeviceError(raw, error); });
    QObject::connect(&raw->writeDeadline, &QTimer::timeout, &raw->writeDeadline,
                     [raw] { CheckWriteDeadlines(raw); });
    // Queued, so that a reader closing the port does not destroy it inside its own signal.
    QObject::connect(&raw->dev, &QSerialPort::readyRead, &raw->writeDeadline, [raw, port] {
        if (raw->readNotify) {
            QueueNotify(port);
        }
    });
    qCDebug(lcSerial).nospace().noquote()
        << Name(port, path) << ": opened" << (raw->pseudoTerminal ? " (pseudo-terminal)" : "");
    const std::lock_guard lock(Guard());
    OpenPorts()[port] = std::move(p);
    return Sio::Ok;
}

int sio_close(int port) {
    std::unique_ptr<OpenPort> p;
    {
        const std::lock_guard lock(Guard());
        auto& ports = OpenPorts();
        const auto it = ports.find(port);
        if (it == ports.end() || !it->second) {
            return Sio::NotOpen;
        }
        p = std::move(it->second);
        ports.erase(it);
    }
    qCDebug(lcSerial).nospace().noquote() << Name(*p) << ": closed";
    return Sio::Ok;
}

int sio_ioctl(int port, int speedIndex, int mode) {
    return OnUsable(port, [&](OpenPort* p) -> int {
        if (speedIndex < 0 || static_cast<std::size_t>(speedIndex) >= Sio::kSpeedCount ||
            (mode & ~(Sio::kDataMask | Sio::kStopMask | Sio::kParityMask)) != 0) {
            return Sio::BadParameter;
        }
        const auto found =
            Lookup<QSerialPort::Parity>({{Sio::kParityNone, QSerialPort::NoParity},
                                         {Sio::kParityOdd, QSerialPort::OddParity},
                                         {Sio::kParityEven, QSerialPort::EvenParity}},
                                        mode & Sio::kParityMask);
        if (!found) {
            return Sio::BadParameter;
        }
        const QSerialPort::Parity parity = *found;
        const auto dataBits = static_cast<QSerialPort::DataBits>(5 + (mode & Sio::kDataMask));
        const auto stopBits = (mode & Sio::kStopMask) ? QSerialPort::TwoStop : QSerialPort::OneStop;
        const qint32 rate = Sio::kSpeeds[static_cast<std::size_t>(speedIndex)];

        p->settings.baudRate = rate;
        if (!SetOnPort(*p, [p, rate] { return p->dev.setBaudRate(rate); })) {
            return Refused(*p, "speed");
        }
        p->settings.dataBits = dataBits;
        if (!SetOnPort(*p, [p, dataBits] { return p->dev.setDataBits(dataBits); })) {
            return Refused(*p, "data bits");
        }
        p->settings.stopBits = stopBits;
        if (!SetOnPort(*p, [p, stopBits] { return p->dev.setStopBits(stopBits); })) {
            return Refused(*p, "stop bits");
        }
        p->settings.parity = parity;
        if (!SetOnPort(*p, [p, parity] { return p->dev.setParity(parity); })) {
            return Tolerated(*p, p->pseudoTerminal, "parity",
                             QStringLiteral("parity not held by a pseudo-terminal"));
        }
        Sio::platform::ParitySet(p->dev, parity);
        return Sio::Ok;
    });
}

int sio_ParityHeld(int port) {
    return OnUsable(port, [&](OpenPort* p) -> int {
        if (p->settings.parity == QSerialPort::NoParity) {
            return 1;
        }
        if (p->pseudoTerminal) {
            return 0;
        }
        return Sio::platform::ParityEnabled(p->dev) ? 1 : 0;
    });
}

int sio_flowctrl(int port, int mode) {
    return OnUsable(port, [&](OpenPort* p) -> int {
        // QSerialPort has no single-direction handshakes and no RTS/CTS with XON/XOFF.
        const auto found =
            Lookup<QSerialPort::FlowControl>({{Sio::kFlowNone, QSerialPort::NoFlowControl},
                                              {Sio::kFlowHardware, QSerialPort::HardwareControl},
                                              {Sio::kFlowSoftware, QSerialPort::SoftwareControl}},
                                             mode);
        if (!found) {
            return Sio::BadParameter;
        }
        const QSerialPort::FlowControl flow = *found;
        p->settings.flowControl = flow;
        if (!SetOnPort(*p, [p, flow] { return p->dev.setFlowControl(flow); })) {
            return Refused(*p, "flow control");
        }
        return Sio::Ok;
    });
}

namespace {

int SetModemLine(int port, bool (QSerialPort::*set)(bool), int state, const char* what) {
    return OnUsable(port, [=](OpenPort* p) -> int {
        if ((p->dev.*set)(state != 0)) {
            return Sio::Ok;
        }
        return Tolerated(*p, !p->modemLines, what, QStringLiteral("no %1 line").arg(what));
    });
}

} // namespace

int sio_DTR(int port, int state) {
    return SetModemLine(port, &QSerialPort::setDataTerminalReady, state, "DTR");
}

int sio_RTS(int port, int state) {
    return SetModemLine(port, &QSerialPort::setRequestToSend, state, "RTS");
}

int sio_read(int port, std::uint8_t* buf, int len) {
    return OnUsable(port, [&](OpenPort* p) -> int {
        if (!buf || len < 0) {
            return Sio::BadParameter;
        }
        // Takes only what the port has already received: QSerialPort fills its buffer
        // from the event loop.
        const qint64 n = p->dev.read(reinterpret_cast<char*>(buf), len);
        return n < 0 ? Sio::DeviceLost : static_cast<int>(n);
    });
}

int sio_write(int port, const std::uint8_t* buf, int len) {
    return OnUsable(port, [&](OpenPort* p) -> int {
        if (len < 0 || (len > 0 && !buf)) {
            return Sio::BadParameter;
        }
        if (len == 0) {
            return 0;
        }
        CheckWriteDeadlines(p);
        const qint64 n = p->dev.write(reinterpret_cast<const char*>(buf), len);
        if (n != len) {
            qCWarning(lcSerial).nospace().noquote()
                << Name(*p) << ": write refused: " << p->dev.errorString();
            return Sio::WriteRefused;
        }
        // QSerialPort sends from the event loop once the line takes bytes. (Pushing them
        // now with flush() would meet a full line with EAGAIN, which QSerialPort reports
        // as a resource error, the same as a device that went away.)
        p->handedOver += len;
        if (p->writeTimeoutMs > 0) {
            p->pendingWrites.push_back({p->handedOver, QDeadlineTimer(p->writeTimeoutMs)});
            CheckWriteDeadlines(p);
        }
        return len;
    });
}

int sio_flush(int port, int func) {
    return OnUsable(port, [&](OpenPort* p) -> int {
        const auto found =
            Lookup<QSerialPort::Directions>({{Sio::kFlushInput, QSerialPort::Input},
                                             {Sio::kFlushOutput, QSerialPort::Output},
                                             {Sio::kFlushBoth, QSerialPort::AllDirections}},
                                            func);
        if (!found) {
            return Sio::BadParameter;
        }
        const QSerialPort::Directions directions = *found;
        if (directions & QSerialPort::Output) {
            p->pendingWrites.clear();
            p->writeDeadline.stop();
        }
        const auto rest = Sio::platform::DropBuffered(p->dev, p->modemLines, directions);
        if (!rest) {
            return Refused(*p, "flush");
        }
        if (!*rest) {
            return Sio::Ok;
        }
        // QSerialPort's own buffer and the device's both.
        return p->dev.clear(*rest) ? Sio::Ok : Refused(*p, "flush");
    });
}

int sio_SetReadNotify(int port, std::function<void()> notify) {
    return OnOpen(port, [&notify](OpenPort* p) -> int {
        p->readNotify = std::move(notify);
        return Sio::Ok;
    });
}

std::int32_t sio_getbaud(int port) {
    return OnOpen(port, [](const OpenPort* p) { return p->settings.baudRate; });
}

int sio_SetWriteTimeouts(int port, std::int32_t ms) {
    return OnOpen(port, [ms](OpenPort* p) -> int {
        p->writeTimeoutMs = std::max<std::int32_t>(ms, 0);
        return Sio::Ok;
    });
}

int sio_GetWriteTimeouts(int port, std::int32_t& ms) {
    return OnOpen(port, [&ms](const OpenPort* p) -> int {
        ms = p->writeTimeoutMs;
        return Sio::Ok;
    });
}

std::optional<Sio::LineSettings> sio_LineSettings(int port) {
    const OpenPort* p = Find(port);
    if (!p) {
        return std::nullopt;
    }
    return p->settings;
}
