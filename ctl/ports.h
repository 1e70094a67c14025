// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/module.h"

#include <QString>
#include <QStringList>

#include <vector>

// Ports by the names a technician types, and the list of ports the window shows.
namespace ctl {

// The targets of --port: COMn is port n as the window numbers it, a network
// port as net/address.h reads it (tcp://, rfc2217://, modbus-tcp://), anything
// else a device path (a /dev/serial/by-id name leads to its device's number).
// A port named twice, in any spelling, is an error. Ports named only by path
// are numbered among themselves, COM1, COM2, ... in the order given: the same
// numbers on every run, whatever devices the host has at the time. A network
// port gets a number above them all, which opens it wherever a port is opened
// by its number; its device is its address as net::AddressName writes it.
std::vector<Target> ResolvePorts(const QStringList& names, QStringList& errors);

// Whether the line of port is set from here: a serial port's, and an RFC 2217
// server's far end; not a device server's reached by raw TCP or Modbus TCP.
bool SetsLine(int port);

struct PortInfo {
    int number = 0;
    QString name;     // "COM1"
    QString device;   // "/dev/ttyUSB0"
    QStringList byId; // /dev/serial/by-id links to the device
    QString status;   // empty when it can be opened, otherwise why not
};

// Every port the serial layer numbers, in order, then the network ports the
// window keeps, as it keeps them (none of them connected to).
std::vector<PortInfo> ListPorts();

// Every port number there is, for a scan of all of them.
std::vector<int> AllPorts();

} // namespace ctl
