// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/options.h"
#include "master/master.h"
#include "protocol/parameters.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A module as a command reaches it, and what came of the command there: what
// a job takes and gives, and the report prints.
namespace ctl {

// A port as typed and what it names.
struct Target {
    QString name;   // as typed: "COM3", "/dev/ttyUSB0"
    int port = 0;   // the serial layer's number; 0 when the name names none
    QString device; // the device behind it
};

// How to reach the modules, from the options.
struct Reach {
    master::LineSetting line;
    int station = 1;
    bool fine = false;
    int timeoutMs = master::Master::kDefaultResponseTimeoutMs;
    int retries = 2;
    // How long after a restart the module is looked for at its new settings
    // before the finder sweeps the port for it.
    int refindMs = 5000;
    // Each setting read before it is written, and the hardware ID read, for
    // the audit trail's record of the write.
    bool readBefore = false;
};
// How the options reach a module: line, station, resolution, timeout and retries.
inline Reach ReachOf(const Options& options) {
    Reach reach;
    reach.line = options.line;
    reach.station = options.station;
    reach.fine = options.fine;
    reach.timeoutMs = options.timeoutMs;
    reach.retries = options.retries;
    reach.readBefore = !options.noAudit &&
                       (options.command == Command::Write || options.command == Command::Apply ||
                        options.command == Command::Restart);
    return reach;
}

struct ValueResult {
    // Each setting of a write ends in one of Verified, Differs, Unverified,
    // Unwritten or Failed, with a message for all but Verified; a read in Read
    // or Failed.
    enum class State {
        Read,       // read, nothing asked of it
        Verified,   // written and read back the same
        Differs,    // written, but read back another value
        Unverified, // written (the module answered the write), not read back
        Unwritten,  // never sent
        Failed,     // not read, or a write refused or never answered: message says why
    };
    const protocol::Parameter* parameter = nullptr;
    State state = State::Read;
    QString text; // what was read, as the window shows it; empty when nothing was
    bool known = true;
    std::optional<std::uint16_t> raw;
    QString wanted; // a write's value as given: once it is sent, or the job ended without it
    std::optional<std::uint16_t> wantedRaw;
    QString message;
    // A written setting as read before its write (Reach::readBefore); when it
    // could not be, why.
    std::optional<QString> before;
    QString beforeWhy;
};

struct ModuleResult {
    Target target;
    bool ok = false;
    QString error;        // why the module as a whole failed; empty when it did not
    bool noReply = false; // it failed because nothing answered a request
    // Where the module was last talked to: after a restart, its new settings.
    int station = 0;
    master::LineSetting line;
    int firstStation = 0; // where the command found it, before any restart
    int model = protocol::ModelNone;
    // The restart request was sent (its value), whether or not it was taken.
    std::optional<std::uint16_t> restartSent;
    bool restarted = false;
    std::optional<std::uint16_t> hardwareId;
    std::optional<std::uint16_t> idRead; // also where the report shows none (write)
    std::vector<ValueResult> values;
    // The model chosen does not fit the module, whose answers tell what it is
    // like: said once for the module, not beside each register it lacks.
    QString mismatch;
    int requests = 0;
    double elapsedMs = 0;
    // One of several modules of its port: the report names its station.
    bool onBus = false;
};

} // namespace ctl
