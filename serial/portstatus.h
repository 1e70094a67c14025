// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace serial {

// Why a port could not be opened or set, as the window, the finder, the master
// and qtm830ctl all tell it, a network port's as well; Ok when it was. The
// serial library's own codes (Sio::Result) come to these through StatusOfSio.
enum class PortStatus {
    Ok,
    NoDevice,        // no device behind the number, or its path leads nowhere
    Busy,            // another program or port object holds it
    AccessDenied,    // the user may not open it
    OpenFailed,      // a device that is no serial port, or another failure
    AlreadyOpen,     // the caller's own port is open already
    SpeedNotInTable, // the serial layer cannot set this speed
    SettingRefused,  // the device refused the speed, stop bits or parity
    ParityNotHeld,   // the device took the parity but does not carry it (a pseudo-terminal)
    NotOpen,
    // A network port (net/): the host's name does not resolve, it refuses the
    // connection, it does not answer within the connect timeout, the
    // connection broke, or another network failure.
    HostNotFound,
    ConnectionRefused,
    HostNoAnswer,
    ConnectionLost,
    NetworkFailed,
};

// What a result of the serial library means to its callers. Another port number
// holding the device (AlreadyOpen there) is a busy port to them.
PortStatus StatusOfSio(int result);

// The status in the log's words, English as the whole log is: "no such device".
const char* PortStatusLogText(PortStatus status);

// The status in the interface's language. speed names the speed a
// SpeedNotInTable refuses ("43000", or "43000/56000" for several).
QString PortStatusText(PortStatus status, const QString& speed = {});

} // namespace serial
