// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/job.h"

#include <QString>
#include <QStringList>

#include <vector>

// Ports by the names a technician types, and the list of ports the window shows.
namespace ctl {

// The targets of --port: COMn is port n as the window numbers it, anything else
// a device path (a /dev/serial/by-id name leads to its device's number). A port
// named twice, in any spelling, is an error. Ports named only by path are
// numbered among themselves, COM1, COM2, ... in the order given: the same
// numbers on every run, whatever devices the host has at the time.
std::vector<Target> ResolvePorts(const QStringList& names, QStringList& errors);

struct PortInfo {
    int number = 0;
    QString name;     // "COM1"
    QString device;   // "/dev/ttyUSB0"
    QStringList byId; // /dev/serial/by-id links to the device
    QString status;   // empty when it can be opened, otherwise why not
};

// Every port the serial layer numbers, in order.
std::vector<PortInfo> ListPorts();

// Every port number there is, for a scan of all of them.
std::vector<int> AllPorts();

} // namespace ctl
