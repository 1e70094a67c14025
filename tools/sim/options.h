// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/module_model.h"
#include "tools/sim/pty_server.h"

// The command line of qtm830-sim.
namespace sim {

struct SimOptions {
    // One module, or with --module every module on the bus, in the order given.
    std::vector<ModuleConfig> modules;
    Faults faults;
    std::string link; // empty: no link
    bool verbose = false;
    // --modbus-tcp: served as Modbus TCP on this IPv4 address and port (0: one
    // the system picks), not on a pseudo-terminal; a gateway in front of its
    // bus when the modules came as a --module list.
    struct ModbusTcp {
        std::string host;
        int port = 0;
        bool gateway = false;
    };
    std::optional<ModbusTcp> modbusTcp;
    // --tcp: the pseudo-terminal's line also served as raw RTU over TCP on this
    // IPv4 address and port (0: one the system picks), as a device server does.
    struct RawTcp {
        std::string host;
        int port = 0;
    };
    std::optional<RawTcp> tcp;
};

struct ParsedOptions {
    enum class Status { Run, Help, Error };
    Status status = Status::Error;
    SimOptions options;
    QString error; // set with Status::Error
};

// `arguments` includes the program name first, as QCoreApplication::arguments().
ParsedOptions parseOptions(const QStringList& arguments);
QString helpText();
// Every long option name, for checking that the help names them all.
QStringList optionNames();

} // namespace sim
