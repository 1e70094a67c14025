#include "ctl/ports.h"
#include "ctl/tr.h"

#include "serial/pcomm/pcomm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace ctl {

namespace {

const QString kPortPrefix = QStringLiteral("COM");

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

QString OpenProblem(int result) {
    switch (result) {
    case Sio::Ok:
        return {};
    case Sio::Busy:
    case Sio::AlreadyOpen:
        return Text::tr("busy");
    case Sio::AccessDenied:
        return Text::tr("no access");
    case Sio::NoDevice:
        return Text::tr("missing");
    default:
        return Text::tr("cannot be opened");
    }
}

} // namespace

std::vector<Target> ResolvePorts(const QStringList& names, QStringList& errors,
                                 bool windowNumbers) {
    const bool byPathOnly =
        !windowNumbers && !qEnvironmentVariableIsSet("QTM830_PORTS") &&
        std::none_of(names.begin(), names.end(), [](const QString& n) { return ComNumber(n) > 0; });
    if (byPathOnly)
        sio_SetPortList(std::vector<QString>(names.begin(), names.end()));
    std::vector<Target> targets;
    for (const QString& name : names) {
        Target target;
        target.name = name;
        if (const int number = ComNumber(name); number > 0) {
            target.port = number;
            target.device = sio_PortPath(number);
            if (target.device.isEmpty())
                target.port = 0;
        } else {
            target.port = sio_PortOf(name);
            target.device = name;
        }
        for (const Target& earlier : targets) {
            if ((target.port > 0 && earlier.port == target.port) ||
                Canonical(earlier.device) == Canonical(target.device))
                errors << Text::tr("port %1 is named twice (also as %2)").arg(name, earlier.name);
        }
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
        info.status = OpenProblem(opened);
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
