// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "master/master.h"
#include "protocol/commands.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The command line of qtm830ctl: the command, its arguments and the options,
// checked for form only (names and values are checked by the plan, which knows
// the model).
namespace ctl {

enum class Command { List, Scan, Read, Write, Apply, Compare, Restart, Watch, Raw, Help, Version };

enum class Format { Text, Json, Csv };

struct Options {
    Command command = Command::Help;
    // Help: the command whose own page is asked for ("read --help", "help read");
    // nullopt for the page of every command.
    std::optional<Command> helpTopic;
    QStringList ports; // as typed, lists split at commas
    int station = 1;   // the first of stations
    bool stationGiven = false;
    // --address as a list or ranges (1,7,20-24): each station in turn, on every port.
    std::vector<int> stations = {1};
    // Each station's model, where --model follows each --address: as many as
    // stations; empty where one model (model) goes for all.
    std::vector<int> stationModels;
    // --address found: every station a bus scan of the port finds.
    bool stationsFound = false;
    // scan --bus: sweep stations 1 to 247 wherever a module answers.
    bool bus = false;
    int model = protocol::ModelNone;
    master::LineSetting line; // 9600 bit/s, no parity, one stop bit unless given
    bool baudGiven = false;
    bool fine = false;
    int timeoutMs = master::Master::kDefaultResponseTimeoutMs;
    // A scan then waits at least this long for each candidate, and a bus sweep this
    // long for each station.
    bool timeoutGiven = false;
    int retries = 2;
    bool verbose = false;
    Format format = Format::Text;
    bool restart = true; // apply: restart when the line settings change
    // apply: write only the settings the module does not hold already (compare first).
    bool onlyDifferent = false;
    // read: parameter names ("all" among them); write: NAME=VALUE; apply: the file;
    // raw: read ADDRESS [COUNT] or write ADDRESS VALUE...
    QStringList arguments;
    // watch: milliseconds between readings; how many readings, or for how long
    // (0: until stopped).
    int intervalMs = 1000;
    bool intervalGiven = false;
    qint64 count = 0;
    qint64 durationMs = 0;
    bool yes = false; // raw write: the user means it
    // write, apply, restart: the audit log each write is recorded in (empty:
    // the user's own), who writes (empty: the OS user), or no record at all.
    QString auditPath;
    QString operatorName;
    bool noAudit = false;
};

struct ParsedOptions {
    Options options;
    QString error; // a usage error; empty when the command line is good
    bool Ok() const { return error.isEmpty(); }
};

// arguments: the program's, its name first.
ParsedOptions ParseOptions(const QStringList& arguments);

// "read", "write", ... as the command is typed.
QString CommandName(Command command);

// The help of every command, their common options and the parameters (topic
// nullopt), or one command's usage, options and examples.
QString HelpText(std::optional<Command> topic = std::nullopt);
// After no reply: the timeout and line waited at, and what to try next.
QString NoReplyHint(const Options& options);
QString VersionText();

// Limits of the options.
constexpr int kFirstStation = 1;
constexpr int kMaxStation = 247;
constexpr int kMaxTimeoutMs = 60000;
constexpr int kMaxRetries = 10;

} // namespace ctl
