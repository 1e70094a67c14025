// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/pcomm/pcomm.h"

#include "serial/seriallog.h"

#include <QDeadlineTimer>
#include <QSerialPortInfo>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#ifdef Q_OS_UNIX
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <termios.h>
#include <unistd.h>
#endif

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
#ifdef Q_OS_WIN
    // Starts QSerialPort's next read where the system does not say that bytes
    // arrived (see KickReadsWithoutNotice).
    QTimer readKick;
#endif
    // Set at the device's first read or resource error; the device is then released.
    bool lost = false;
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

#ifndef Q_OS_WIN
struct PortTable {
    bool built = false;
    bool fromEnvironment = false;
    std::vector<QString> paths; // port n is paths[n - 1]
};

PortTable& Table() {
    static PortTable table;
    return table;
}

void AddHostDevices(PortTable& table) {
    std::vector<QString> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString path = info.systemLocation();
        if (std::find(table.paths.begin(), table.paths.end(), path) == table.paths.end()) {
            found.push_back(path);
        }
    }
    std::sort(found.begin(), found.end());
    table.paths.insert(table.paths.end(), found.begin(), found.end());
}

// "COM1 (/dev/pts/3), COM2 (/dev/ttyUSB0)", or "none".
QString PortNames(const std::vector<QString>& paths) {
    QStringList names;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        names << QStringLiteral("COM%1 (%2)").arg(i + 1).arg(paths[i]);
    }
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

PortTable& BuiltTable() {
    PortTable& table = Table();
    if (table.built) {
        return table;
    }
    table.built = true;
    table.paths.clear();
    table.fromEnvironment = qEnvironmentVariableIsSet("QTM830_PORTS");
    if (table.fromEnvironment) {
        const QString list = qEnvironmentVariable("QTM830_PORTS");
        if (!list.isEmpty()) {
            for (const QString& path : list.split(u':')) {
                table.paths.push_back(path);
            }
        }
        qCDebug(lcSerial).noquote() << "ports named by QTM830_PORTS:" << PortNames(table.paths);
    } else {
        AddHostDevices(table);
        qCDebug(lcSerial).noquote() << "serial devices of this machine:" << PortNames(table.paths);
    }
    return table;
}
#endif

bool IsPseudoTerminal(const QSerialPort& dev) {
#ifdef Q_OS_LINUX
    struct stat st {};
    if (::fstat(dev.handle(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return false;
    }
    // Character majors of the Unix98 pseudo-terminal slaves.
    const unsigned int m = major(st.st_rdev);
    return m >= 136 && m <= 143;
#else
    Q_UNUSED(dev);
    return false;
#endif
}

#ifdef Q_OS_WIN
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
#endif

// One QSerialPort setting, tried again once the state is set whole where Wine
// could not read it (see SetLineState).
template <typename Step> bool SetOnPort([[maybe_unused]] OpenPort& p, Step step) {
    if (step()) {
        return true;
    }
#ifdef Q_OS_WIN
    if (p.dev.error() == QSerialPort::UnsupportedOperationError &&
        SetLineState(p.dev.handle(), p.settings)) {
        qCDebug(lcSerial).nospace().noquote()
            << "port " << p.number << " (" << p.path << "): state unreadable ("
            << p.dev.errorString() << "), set whole";
        p.dev.clearError();
        return step();
    }
#endif
    return false;
}

bool HasModemLines(QSerialPort& dev) {
#ifdef Q_OS_WIN
    DWORD status = 0;
    return ::GetCommModemStatus(dev.handle(), &status) != 0 ||
           ::GetLastError() != ERROR_NOT_SUPPORTED;
#else
    Q_UNUSED(dev);
    return true;
#endif
}

#ifdef Q_OS_WIN
// QSerialPort on Windows reads only once the system reports arriving bytes
// (WaitCommEvent, EV_RXCHAR), or when asked for bytes it does not hold. Windows'
// serial drivers report them; Wine, for a device without modem lines (a
// pseudo-terminal behind a COM port), does not: it counts arriving bytes through
// the serial driver's interrupt counters, which a pseudo-terminal lacks. There a
// read of the empty buffer every few milliseconds starts the next one, well
// within the inter-character allowance of the master (the frame gap plus 16 ms).
// (sio_flush keeps such a read going.) The read asks for no bytes, so it takes
// none: a one-byte peek started reads only until the first burst had been read,
// after which replies waited in the device unread (Qt 6.4.2, Wine 8.0).
constexpr int kReadKickMs = 2;

void KickReadsWithoutNotice(OpenPort* p) {
    if (p->modemLines) {
        return;
    }
    p->readKick.setInterval(kReadKickMs);
    QObject::connect(&p->readKick, &QTimer::timeout, &p->readKick, [p] {
        if (!p->lost && p->dev.isOpen() && p->dev.bytesAvailable() == 0) {
            char none = 0;
            p->dev.read(&none, 0);
        }
    });
    p->readKick.start();
}
#endif

// Qt reports a held lock file, a device in exclusive use and a device the user may
// not open all as PermissionError; only the last is a matter of the device's rights.
int OpenFailure(const QSerialPort& dev, const QString& path) {
    switch (dev.error()) {
    case QSerialPort::DeviceNotFoundError:
        return Sio::NoDevice;
    case QSerialPort::PermissionError:
#ifdef Q_OS_UNIX
        if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES) {
            return Sio::AccessDenied;
        }
#else
        Q_UNUSED(path);
#endif
        return Sio::Busy;
    default:
        return Sio::OpenFailed;
    }
}

// Why an open failed, in the log's words.
const char* FailureText(int failure) {
    switch (failure) {
    case Sio::NoDevice:
        return "no such device";
    case Sio::Busy:
        return "busy: another program or port holds it";
    case Sio::AccessDenied:
        return "no permission to open it";
    default:
        return "the device cannot be opened";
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

// An open port whose device is still there.
OpenPort* Usable(int port, int& result) {
    OpenPort* p = Find(port);
    if (!p) {
        result = Sio::NotOpen;
        return nullptr;
    }
    if (p->lost || !p->dev.isOpen()) {
        result = Sio::DeviceLost;
        return nullptr;
    }
    result = Sio::Ok;
    return p;
}

int Refused(OpenPort& p, const char* what) {
    qCWarning(lcSerial).nospace().noquote() << "port " << p.number << " (" << p.path
                                            << "): " << what << " refused: " << p.dev.errorString();
    p.dev.clearError();
    return Sio::SettingRefused;
}

// A pseudo-terminal carries no parity bit: a parity it cannot hold is nothing
// to do there, while a real port must take it.
int ToleratedOnPseudoTerminal(OpenPort& p, const char* what) {
    if (!p.pseudoTerminal) {
        return Refused(p, what);
    }
    qCDebug(lcSerial).nospace().noquote()
        << "port " << p.number << " (" << p.path << "): " << what
        << " not held by a pseudo-terminal: " << p.dev.errorString();
    p.dev.clearError();
    return Sio::Ok;
}

// Setting a modem line where there is none is nothing to do.
int ToleratedWithoutModemLines(OpenPort& p, const char* what) {
    if (p.modemLines) {
        return Refused(p, what);
    }
    qCDebug(lcSerial).nospace().noquote() << "port " << p.number << " (" << p.path << "): no "
                                          << what << " line: " << p.dev.errorString();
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
            << "port " << p->number << " (" << p->path << "): write timeout, "
            << p->dev.bytesToWrite() << " unsent bytes dropped";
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
        << "port " << p->number << " (" << p->path << "): device lost: " << p->dev.errorString();
    p->writeDeadline.stop();
    QMetaObject::invokeMethod(
        &p->writeDeadline, [p] { p->dev.close(); }, Qt::QueuedConnection);
    QueueNotify(p->number);
}

} // namespace

namespace {

// Under the guard.
QString PortPathLocked(int port) {
    if (port < 1) {
        return {};
    }
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    const PortTable& table = BuiltTable();
    if (static_cast<std::size_t>(port) > table.paths.size()) {
        return {};
    }
    return table.paths[port - 1];
#endif
}

} // namespace

QString sio_PortPath(int port) {
    const std::lock_guard lock(Guard());
    return PortPathLocked(port);
}

std::vector<int> sio_PortNumbers() {
    std::vector<int> numbers;
#ifdef Q_OS_WIN
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString name = info.portName();
        bool whole = false;
        const int n = name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)
                          ? name.mid(3).toInt(&whole)
                          : 0;
        if (whole && n > 0) {
            numbers.push_back(n);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
#else
    std::size_t count = 0;
    {
        const std::lock_guard lock(Guard());
        count = BuiltTable().paths.size();
    }
    for (std::size_t n = 1; n <= count; ++n) {
        numbers.push_back(static_cast<int>(n));
    }
#endif
    return numbers;
}

void sio_RescanPorts() {
#ifndef Q_OS_WIN
    const std::lock_guard lock(Guard());
    PortTable& table = Table();
    if (!table.built) {
        BuiltTable();
    } else if (!table.fromEnvironment) {
        AddHostDevices(table);
    }
#endif
}

int sio_PortOf(const QString& path) {
    if (path.isEmpty()) {
        return 0;
    }
#ifdef Q_OS_WIN
    const QString name = path.startsWith(QLatin1String("\\\\.\\")) ? path.mid(4) : path;
    bool whole = false;
    const int number =
        name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? name.mid(3).toInt(&whole) : 0;
    return whole && number > 0 ? number : 0;
#else
    const std::lock_guard lock(Guard());
    PortTable& table = BuiltTable();
    const auto canonical = [](const QString& p) {
        const QString resolved = QFileInfo(p).canonicalFilePath();
        return resolved.isEmpty() ? p : resolved;
    };
    // The name as listed first: resolving every listed path for every name
    // looked up made a long list cost its square in file-system calls.
    for (std::size_t i = 0; i < table.paths.size(); ++i) {
        if (table.paths[i] == path) {
            return static_cast<int>(i + 1);
        }
    }
    const QString wanted = canonical(path);
    for (std::size_t i = 0; i < table.paths.size(); ++i) {
        if (canonical(table.paths[i]) == wanted) {
            return static_cast<int>(i + 1);
        }
    }
    table.paths.push_back(path);
    qCDebug(lcSerial) << "port" << table.paths.size() << "is" << path;
    return static_cast<int>(table.paths.size());
#endif
}

void sio_SetPortList(const std::vector<QString>& paths) {
#ifdef Q_OS_WIN
    Q_UNUSED(paths);
#else
    const std::lock_guard lock(Guard());
    PortTable& table = Table();
    table.built = true;
    table.fromEnvironment = true;
    table.paths = paths;
#endif
}

void sio_ResetPortTable() {
#ifndef Q_OS_WIN
    const std::lock_guard lock(Guard());
    Table() = PortTable{};
#endif
}

int sio_open(int port) {
    QString path;
    {
        const std::lock_guard lock(Guard());
        if (OpenPorts().count(port) != 0) {
            qCDebug(lcSerial) << "port" << port << "is already open";
            return Sio::AlreadyOpen;
        }
        path = PortPathLocked(port);
        if (path.isEmpty()) {
            return Sio::NoDevice;
        }
#ifdef Q_OS_UNIX
        // QSerialPort writes and syncs a lock file before it finds no device
        // there: milliseconds a port when many are named.
        if (path.startsWith(QLatin1Char('/')) && !QFileInfo::exists(path)) {
            return Sio::NoDevice;
        }
#endif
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
#ifdef Q_OS_WIN
    if (!opened && p->dev.error() == QSerialPort::UnsupportedOperationError &&
        ResetLineState(path)) {
        qCDebug(lcSerial).nospace().noquote()
            << "port " << port << " (" << path << "): state unreadable (" << p->dev.errorString()
            << "), set afresh";
        p->dev.clearError();
        opened = p->dev.open(QIODevice::ReadWrite);
    }
#endif
    if (!opened) {
        const int failure = OpenFailure(p->dev, path);
        qCDebug(lcSerial).nospace().noquote()
            << "port " << port << " (" << path << "): not opened, " << FailureText(failure) << " ("
            << p->dev.errorString() << ")";
        const std::lock_guard lock(Guard());
        OpenPorts().erase(port);
        return failure;
    }
    // Whatever the device buffered before the open belongs to no request of ours.
    p->dev.clear();
    p->dev.setReadBufferSize(Sio::kInputQueueSize);
    p->pseudoTerminal = IsPseudoTerminal(p->dev);
    p->modemLines = !p->pseudoTerminal && HasModemLines(p->dev);
    p->settings.baudRate = p->dev.baudRate();
    p->settings.dataBits = p->dev.dataBits();
    p->settings.parity = p->dev.parity();
    p->settings.stopBits = p->dev.stopBits();
    p->settings.flowControl = p->dev.flowControl();

    OpenPort* raw = p.get();
#ifdef Q_OS_WIN
    KickReadsWithoutNotice(raw);
#endif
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
    qCDebug(lcSerial).nospace().noquote() << "port " << port << " (" << path << "): opened"
                                          << (raw->pseudoTerminal ? " (pseudo-terminal)" : "");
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
    qCDebug(lcSerial).nospace().noquote() << "port " << port << " (" << p->path << "): closed";
    return Sio::Ok;
}

int sio_ioctl(int port, int speedIndex, int mode) {
    int result = Sio::Ok;
    OpenPort* p = Usable(port, result);
    if (!p) {
        return result;
    }
    if (speedIndex < 0 || static_cast<std::size_t>(speedIndex) >= Sio::kSpeedCount ||
        (mode & ~(Sio::kDataMask | Sio::kStopMask | Sio::kParityMask)) != 0) {
        return Sio::BadParameter;
    }
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (mode & Sio::kParityMask) {
    case Sio::kParityNone:
        parity = QSerialPort::NoParity;
        break;
    case Sio::kParityOdd:
        parity = QSerialPort::OddParity;
        break;
    case Sio::kParityEven:
        parity = QSerialPort::EvenParity;
        break;
    default:
        return Sio::BadParameter;
    }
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
        return ToleratedOnPseudoTerminal(*p, "parity");
    }
#ifdef Q_OS_UNIX
    // QSerialPort leaves the odd flag of an earlier odd parity set under no parity; a
    // peer reading the line's flags (a pseudo-terminal's other end) would see odd.
    termios t{};
    if (parity == QSerialPort::NoParity && ::tcgetattr(p->dev.handle(), &t) == 0 &&
        (t.c_cflag & PARODD) != 0) {
        t.c_cflag &= ~tcflag_t(PARODD);
        ::tcsetattr(p->dev.handle(), TCSANOW, &t);
    }
#endif
    return Sio::Ok;
}

int sio_ParityHeld(int port) {
    int result = Sio::Ok;
    OpenPort* p = Usable(port, result);
    if (!p) {
        return result;
    }
    if (p->settings.parity == QSerialPort::NoParity) {
        return 1;
    }
    if (p->pseudoTerminal) {
        return 0;
    }
#ifdef Q_OS_UNIX
    termios t{};
    if (::tcgetattr(p->dev.handle(), &t) == 0) {
        return (t.c_cflag & PARENB) != 0 ? 1 : 0;
    }
#endif
    return 1;
}

int sio_flowctrl(int port, int mode) {
    int result = Sio::Ok;
    OpenPort* p = Usable(port, result);
    if (!p) {
        return result;
    }
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    switch (mode) {
    case Sio::kFlowNone:
        flow = QSerialPort::NoFlowControl;
        break;
    case Sio::kFlowHardware:
        flow = QSerialPort::HardwareControl;
        break;
    case Sio::kFlowSoftware:
        flow = QSerialPort::SoftwareControl;
        break;
    default:
        // QSerialPort has no single-direction handshakes and no RTS/CTS with XON/XOFF.
        return Sio::BadParameter;
    }
    p->settings.flowControl = flow;
    if (!SetOnPort(*p, [p, flow] { return p->dev.setFlowControl(flow); })) {
        return Refused(*p, "flow control");
    }
    return Sio::Ok;
}

int sio_DTR(int port, int state) {
    int result = Sio::Ok;
    OpenPort* p = Usable(port, result);
    if (!p) {
        return result;
    }
    if (!p->dev.setDataTerminalReady(state != 0)) {
        return ToleratedWithoutModemLines(*p, "DTR");
    }
    return Sio::Ok;
}

int sio_RTS(int port, int state) {
    int result = Sio::Ok;
    OpenPort* p = Usable(port, result);
    if (!p) {
        return result;
    }
    if (!p->dev.setRequestToSend(state != 0)) {
        return ToleratedWithoutModemLines(*p, "RTS");
    }
    return Sio::Ok;
}

int sio_read(int port, std::uint8_t* buf, int len) {
    int result = Sio::Ok;
    OpenPort* p = Usable(port, result);
    if (!p) {
        return result;
    }
    if (!buf || len < 0) {
        return Sio::BadParameter;
    }
    // Takes only what the port has already received: QSerialPort fills its buffer
    // from the event loop.
    const qint64 n = p->dev.read(reinterpret_cast<char*>(buf), len);
    return n < 0 ? Sio::DeviceLost : static_cast<int>(n);
}

int sio_write(int port, const std::uint8_t* buf, int len) {
    int result = Sio::Ok;
    OpenPort* p = Usable(port, result);
    if (!p) {
        return result;
    }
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
            << "port " << port << " (" << p->path << "): write refused: " << p->dev.errorString();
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
}

int sio_flush(int port, int func) {
    int result = Sio::Ok;
    OpenPort* p = Usable(port, result);
    if (!p) {
        return result;
    }
    QSerialPort::Directions directions;
    switch (func) {
    case Sio::kFlushInput:
        directions = QSerialPort::Input;
        break;
    case Sio::kFlushOutput:
        directions = QSerialPort::Output;
        break;
    case Sio::kFlushBoth:
        directions = QSerialPort::AllDirections;
        break;
    default:
        return Sio::BadParameter;
    }
    if (directions & QSerialPort::Output) {
        p->pendingWrites.clear();
        p->writeDeadline.stop();
    }
#ifdef Q_OS_WIN
    // QSerialPort drops received bytes with PurgeComm(PURGE_RXABORT), which also
    // ends its pending read. Under Wine, on a device without modem lines, that
    // read then never completes and the port hears nothing more; dropping the
    // bytes without ending the read keeps it going.
    if (!p->modemLines && (directions & QSerialPort::Input)) {
        p->dev.skip(p->dev.bytesAvailable());
        if (!::PurgeComm(p->dev.handle(), PURGE_RXCLEAR)) {
            return Refused(*p, "flush");
        }
        if (!(directions & QSerialPort::Output)) {
            return Sio::Ok;
        }
        directions = QSerialPort::Output;
    }
#endif
    // QSerialPort's own buffer and the device's both.
    return p->dev.clear(directions) ? Sio::Ok : Refused(*p, "flush");
}

int sio_SetReadNotify(int port, std::function<void()> notify) {
    OpenPort* p = Find(port);
    if (!p) {
        return Sio::NotOpen;
    }
    p->readNotify = std::move(notify);
    return Sio::Ok;
}

std::int32_t sio_getbaud(int port) {
    const OpenPort* p = Find(port);
    return p ? p->settings.baudRate : Sio::NotOpen;
}

int sio_SetWriteTimeouts(int port, std::int32_t ms) {
    OpenPort* p = Find(port);
    if (!p) {
        return Sio::NotOpen;
    }
    p->writeTimeoutMs = std::max<std::int32_t>(ms, 0);
    return Sio::Ok;
}

int sio_GetWriteTimeouts(int port, std::int32_t& ms) {
    const OpenPort* p = Find(port);
    if (!p) {
        return Sio::NotOpen;
    }
    ms = p->writeTimeoutMs;
    return Sio::Ok;
}

std::optional<Sio::LineSettings> sio_LineSettings(int port) {
    const OpenPort* p = Find(port);
    if (!p) {
        return std::nullopt;
    }
    return p->settings;
}
