// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/ports.h"
#include "ctl/tr.h"

#include "ctl/interrupt.h"
#include "ctl/output.h"
#include "i18n/store.h"
#include "master/transport.h"
#include "net/address.h"
#include "net/tcptransport.h"
#include "serial/pcomm/pcomm.h"
#include "serial/portstatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <memory>

namespace ctl {

namespace {

const QString kPortPrefix = QStringLiteral("COM");
// Longer paths, or longer names within them, reach no file on Linux (PATH_MAX,
// NAME_MAX); opening one fails in a way the serial library reports as a busy port.
constexpr qsizetype kMaxPathBytes = 4095;
constexpr qsizetype kMaxNameBytes = 255;

// Why a path can lead to no device whatever is there, or empty.
QString PathProblem(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    qsizetype longest = 0;
    for (const QByteArray& name : bytes.split('/'))
        longest = std::max(longest, name.size());
    if (bytes.size() <= kMaxPathBytes && longest <= kMaxNameBytes)
        return {};
    return Text::tr("the path of port %1... is too long: %2 bytes, a name in it %3; a path "
                    "has at most %4 bytes, a name in it %5")
        .arg(path.left(40))
        .arg(bytes.size())
        .arg(longest)
        .arg(kMaxPathBytes)
        .arg(kMaxNameBytes);
}

QString Canonical(const QString& path) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// The number a name like "COM3" gives, or 0.
int ComNumber(const QString& name) {
    static const QRegularExpression com(QStringLiteral("^COM([0-9]+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = com.match(name.trimmed());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The window's network ports, in its settings store, as the window keeps them.
const QString kWindowStore = QStringLiteral("qtm830-config");
const QString kNetworkPortsKey = QStringLiteral("Config/NetworkPorts");
// The window takes no more entries than these, and shows no longer names; a
// store may hold anything.
constexpr qsizetype kMaxKept = 32;
constexpr qsizetype kMaxShownName = 60;

// The far end's notices (an option it refused or ignored), told as they come
// and from the main thread: a finder opens its ports on a thread of its own.
void Tell(const QString& text) {
    const auto put = [text] { Put(stderr, QStringLiteral("qtm830ctl: ") + text + u'\n'); };
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        put();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), put, Qt::QueuedConnection);
}

std::unique_ptr<master::Transport> Connection(const net::Address& address) {
    std::unique_ptr<net::SocketTransport> transport = net::TransportFor(address);
    transport->SetNotice(Tell);
    // An interrupt ends a connect at once, not at its timeout.
    transport->SetStop(&Interrupt::Signalled);
    return transport;
}

// Each address numbered once in a run, however often its ports are resolved.
QHash<QString, int>& NetworkNumbers() {
    static QHash<QString, int> numbers;
    return numbers;
}
QSet<int>& FixedLines() {
    static QSet<int> ports;
    return ports;
}

int NetworkPort(const net::Address& address) {
    const QString name = net::AddressName(address);
    if (const int number = NetworkNumbers().value(name); number > 0)
        return number;
    const int number = master::AddPort(name, [address] { return Connection(address); });
    NetworkNumbers().insert(name, number);
    if (address.kind != net::Kind::Rfc2217)
        FixedLines().insert(number);
    return number;
}

} // namespace

bool SetsLine(int port) {
    return !FixedLines().contains(port);
}

std::vector<Target> ResolvePorts(const QStringList& names, QStringList& errors) {
    const bool byPathOnly =
        !qEnvironmentVariableIsSet("QTM830_PORTS") &&
        std::none_of(names.begin(), names.end(), [](const QString& n) { return ComNumber(n) > 0; });
    if (byPathOnly) {
        std::vector<QString> paths;
        std::copy_if(names.begin(), names.end(), std::back_inserter(paths),
                     [](const QString& n) { return !net::IsNetworkName(n); });
        sio_SetPortList(paths);
    }
    std::vector<Target> targets;
    QHash<int, QString> byNumber;
    QHash<QString, QString> byDevice;
    for (const QString& name : names) {
        Target target;
        target.name = name;
        if (const int number = ComNumber(name); number > 0) {
            target.port = number;
            target.device = sio_PortPath(number);
            if (target.device.isEmpty())
                target.port = 0;
        } else if (net::IsNetworkName(name)) {
            QString why;
            if (const std::optional<net::Address> address = net::ParseAddress(name, &why)) {
                target.device = net::AddressName(*address);
                target.port = NetworkPort(*address);
            } else {
                errors << why;
            }
        } else if (const QString problem = PathProblem(name); !problem.isEmpty()) {
            errors << problem;
            target.device = name;
        } else {
            target.port = sio_PortOf(name);
            target.device = name;
        }
        // Each name looked at once, against those before it by hash: a long list
        // of ports costs its length, not its square.
        const QString canonical = Canonical(target.device);
        QString earlier = target.port > 0 ? byNumber.value(target.port) : QString();
        if (earlier.isEmpty())
            earlier = byDevice.value(canonical);
        if (!earlier.isEmpty())
            errors << Text::tr("port %1 is named twice (also as %2)").arg(name, earlier);
        if (target.port > 0 && !byNumber.contains(target.port))
            byNumber.insert(target.port, name);
        if (!byDevice.contains(canonical))
            byDevice.insert(canonical, name);
        targets.push_back(target);
    }
    return targets;
}

std::vector<PortInfo> ListPorts() {
    sio_RescanPorts();
    QMap<QString, QStringList> links;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link :
         byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        links[Canonical(link.absoluteFilePath())] << link.absoluteFilePath();

    std::vector<PortInfo> ports;
    for (const int number : AllPorts()) {
        PortInfo info;
        info.number = number;
        info.name = kPortPrefix + QString::number(number);
        info.device = sio_PortPath(number);
        info.byId = links.value(Canonical(info.device));
        const int opened = sio_open(number);
        if (opened != Sio::Ok)
            info.status = serial::PortStatusText(serial::StatusOfSio(opened));
        if (opened == Sio::Ok)
            sio_close(number);
        ports.push_back(info);
    }
    QSettings store = store::OpenSettings(kWindowStore);
    const QStringList kept = store.value(kNetworkPortsKey).toStringList();
    QSet<QString> listed;
    for (const QString& entry : kept.mid(0, kMaxKept)) {
        PortInfo info;
        QString why;
        if (const std::optional<net::Address> address = net::ParseAddress(entry, &why))
            info.name = net::AddressName(*address);
        else
            info.name = entry.size() > kMaxShownName
                            ? entry.left(kMaxShownName) + QStringLiteral("...")
                            : entry;
        if (listed.contains(info.name))
            continue;
        listed.insert(info.name);
        info.status = why.isEmpty() ? Text::tr("kept by the window, not connected to") : why;
        ports.push_back(info);
    }
    return ports;
}

std::vector<int> AllPorts() {
    sio_RescanPorts();
    return sio_PortNumbers();
}

} // namespace ctl
