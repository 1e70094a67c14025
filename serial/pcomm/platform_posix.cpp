// SPDX-License-Identifier: GPL-3.0-or-later
// Port n is the n-th device path of a table: QTM830_PORTS's list, or the host's
// serial devices sorted, with paths asked for later added at the end.
#include "serial/pcomm/platform.h"

#include "serial/seriallog.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <termios.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {

struct PortTable {
    bool built = false;
    bool fromEnvironment = false;
    std::vector<QString> paths; // port n is paths[n - 1]
};

// Apart from the open ports' guard: looking a number up never waits for an open.
std::mutex& TableGuard() {
    static std::mutex guard;
    return guard;
}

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

// Under the guard.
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

} // namespace

QString sio_PortPath(int port) {
    if (port < 1) {
        return {};
    }
    const std::lock_guard lock(TableGuard());
    const PortTable& table = BuiltTable();
    if (static_cast<std::size_t>(port) > table.paths.size()) {
        return {};
    }
    return table.paths[port - 1];
}

int sio_PortOf(const QString& path) {
    if (path.isEmpty()) {
        return 0;
    }
    const std::lock_guard lock(TableGuard());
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
}

std::vector<int> sio_PortNumbers() {
    std::size_t count = 0;
    {
        const std::lock_guard lock(TableGuard());
        count = BuiltTable().paths.size();
    }
    std::vector<int> numbers;
    for (std::size_t n = 1; n <= count; ++n) {
        numbers.push_back(static_cast<int>(n));
    }
    return numbers;
}

void sio_RescanPorts() {
    const std::lock_guard lock(TableGuard());
    PortTable& table = Table();
    if (!table.built) {
        BuiltTable();
    } else if (!table.fromEnvironment) {
        AddHostDevices(table);
    }
}

void sio_SetPortList(const std::vector<QString>& paths) {
    const std::lock_guard lock(TableGuard());
    PortTable& table = Table();
    table.built = true;
    table.fromEnvironment = true;
    table.paths = paths;
}

void sio_ResetPortTable() {
    const std::lock_guard lock(TableGuard());
    Table() = PortTable{};
}

namespace Sio::platform {

bool MayExist(const QString& path) {
    // QSerialPort writes and syncs a lock file before it finds no device
    // there: milliseconds a port when many are named.
    return !path.startsWith(QLatin1Char('/')) || QFileInfo::exists(path);
}

bool SetStateWhole(QSerialPort&, const QString&, const LineSettings&) {
    return false;
}

bool AccessDenied(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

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

bool HasModemLines(QSerialPort&) {
    return true;
}

std::unique_ptr<QObject> KeepReading(QSerialPort&, bool, const bool&) {
    return nullptr;
}

void ParitySet(QSerialPort& dev, QSerialPort::Parity parity) {
    // QSerialPort leaves the odd flag of an earlier odd parity set under no parity; a
    // peer reading the line's flags (a pseudo-terminal's other end) would see odd.
    termios t{};
    if (parity == QSerialPort::NoParity && ::tcgetattr(dev.handle(), &t) == 0 &&
        (t.c_cflag & PARODD) != 0) {
        t.c_cflag &= ~tcflag_t(PARODD);
        ::tcsetattr(dev.handle(), TCSANOW, &t);
    }
}

bool ParityEnabled(const QSerialPort& dev) {
    termios t{};
    return ::tcgetattr(dev.handle(), &t) != 0 || (t.c_cflag & PARENB) != 0;
}

std::optional<QSerialPort::Directions> DropBuffered(QSerialPort&, bool,
                                                    QSerialPort::Directions directions) {
    return directions;
}

} // namespace Sio::platform
