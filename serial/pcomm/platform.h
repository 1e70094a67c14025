// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the serial library does differently on Windows (and under Wine) and on
// POSIX systems: how port numbers map to devices, and the few places where
// QSerialPort needs help from the system's own calls. The build picks one of
// platform_windows.cpp and platform_posix.cpp, which also define pcomm.h's
// numbering (sio_PortPath, sio_PortOf, sio_PortNumbers, sio_RescanPorts,
// sio_SetPortList, sio_ResetPortTable), safe from any thread.

#include "serial/pcomm/pcomm.h"

#include <QSerialPort>
#include <QString>

#include <memory>
#include <optional>

class QObject;

namespace Sio::platform {

// False when the path surely leads to no device, so that the open is not tried.
bool MayExist(const QString& path);

// After a QSerialPort step (an open or a setting) failed: sets the line state
// whole where the system could not read it, and says whether the step is worth
// trying once more. dev not open yet: the state is set through a handle of its own.
bool SetStateWhole(QSerialPort& dev, const QString& path, const LineSettings& settings);

// Whether a PermissionError of an open is the user's rights rather than a holder.
bool AccessDenied(const QString& path);

bool IsPseudoTerminal(const QSerialPort& dev);
bool HasModemLines(QSerialPort& dev);

// Keeps reads going where the system does not tell QSerialPort that bytes
// arrived; nothing where it does. Stops once lost is set.
std::unique_ptr<QObject> KeepReading(QSerialPort& dev, bool modemLines, const bool& lost);

// After a parity was set: mends what QSerialPort left behind on the line.
void ParitySet(QSerialPort& dev, QSerialPort::Parity parity);
// Whether the device's own flags carry a parity bit; true where they cannot be read.
bool ParityEnabled(const QSerialPort& dev);

// Drops what the system must drop itself; returns the directions left for
// QSerialPort::clear (possibly none), nullopt when the system refused.
std::optional<QSerialPort::Directions> DropBuffered(QSerialPort& dev, bool modemLines,
                                                    QSerialPort::Directions directions);

} // namespace Sio::platform
