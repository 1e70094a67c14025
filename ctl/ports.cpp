// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/ports.h"
#include "ctl/tr.h"

#include "serial/pcomm/pcomm.h"
#include "serial/portstatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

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

} // namespace

std::vector<Target> ResolvePorts(const QStringList& names, QStringList& errors) {
    const bool byPathOnly =
        !qEnvironmentVariableIsSet("QTM830_PORTS") &&
        std::none_of(names.begin(), names.end(), [](const QString& n) { return ComNumber(n) > 0; });
    if (byPathOnly)
        sio_SetPortList(std::vector<QString>(names.begin(), names.end()));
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
    return ports;
}

std::vector<int> AllPorts() {
    sio_RescanPorts();
    return sio_PortNumbers();
}

} // namespace ctl
