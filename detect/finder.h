// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The module finder: tries every line setting on ports until a module answers.
// A module answers a read addressed to station 00 as its own, so one request
// per line setting tells whether a module listens there, with no sweep over
// station addresses: read 001E (the station address) from station 00, then
// confirm with a read of 0021 (the hardware ID) from the station learnt. Both
// replies must pass the reply check.
//
// On an RS-485 bus of several modules every one of them answers station 00 at
// the same instant, and their overlapping bytes fail the reply check. The probe
// thus tells three outcomes apart at each line setting: silence, one module, or
// several. For the last (and on demand for any setting where a module answers)
// the finder sweeps stations 1 to 247 at that setting, one read of the hardware
// ID each, and lists every module that answers.
//
// Each port is scanned on a link of its own (framed by length), one candidate
// at a time, all ports side by side, on a thread of the finder's own. Every step is only a few
// bytes and a CRC between waits, but opening a port syncs its lock file to disk
// and each line setting is a round trip to a USB adapter: tens of milliseconds
// on a busy machine, which the window's thread must not spend. The finder
// itself lives on the caller's thread and reports there.

#include "master/master.h"
#include "protocol/commands.h"
#include "protocol/registers.h"
#include "serial/portstatus.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace detect {

// The station every module answers as its own.
constexpr std::uint8_t kProbeStation = 0x00;
constexpr int kMinStation = 1;
constexpr int kMaxStation = 247;

// The module's turnaround allowed for, as the master does; every 10 ms here add
// 0.7 s to a full sweep of one port.
constexpr int kTurnaroundAllowanceMs = master::Master::kTurnaroundAllowanceMs;

// What a station of a bus sweep is given at least beyond the module's 3.5
// characters of silence before it counts as silent: a fixed part for the
// module's work and 24 characters. A silent station of a prompt bus thus costs
// its request's wire time, the silence and this: at 9600 bit/s 45 ms, 11 s for
// all 247; at 115200 13 ms, 3.1 s.
constexpr double kSweepFixedAllowanceMs = 8;
constexpr int kSweepAllowanceCharacters = 24;
double SweepAllowanceMs(const master::LineSetting& line);
// The longest one silent station of a prompt bus's sweep takes.
double SweepStationMs(const master::LineSetting& line);
// What each station is given on a line whose modules were measured to take
// turnaroundMs beyond their silence (the station-00 probe's reply, and the
// slowest answer of the sweep so far): that and half again for the jitter of a
// module and of the machine, never less than SweepAllowanceMs. A module slower
// still is heard answering late, and its station asked again as patiently as a
// candidate of the scan is.
double StationAllowanceMs(const master::LineSetting& line, double turnaroundMs);

// Port numbers the window may list (1 to 100) with a device behind them, once the host's devices
// were looked at again: every port a scan of "all ports" tries, busy ones included.
std::vector<int> PortsWithDevice();

struct Options {
    // Port numbers of the serial layer to scan.
    std::vector<int> ports;
    // The window's open port, if any: never opened, read or closed by the finder.
    int excludedPort = 0;
    // The window's current line setting, tried right after the factory setting.
    std::optional<master::LineSetting> current;
    // Only the current setting (the factory setting without one): the line of
    // a device server reached by raw TCP or Modbus TCP is its own, and a
    // sweep there varies stations only.
    bool lineFixed = false;
    // Ports among ports whose line is fixed so, as lineFixed fixes every port's,
    // while the rest sweep the line settings: one scan of the window's list.
    std::vector<int> fixedLinePorts;
    // Speeds to try; the whole table when empty.
    std::vector<std::int32_t> speeds;
    // Go on after the first module found on a port, through every candidate.
    bool sweepAll = false;
    // Read the registers that tell the models apart (identify.h) of a module found.
    bool readModel = true;
    // Sweep stations 1 to 247 at every setting where a module answers the probe,
    // not only where several answered at once.
    bool sweepBus = false;
    // The stations a sweep reads, and the least each is given beyond the module's
    // silence before it counts as silent (StationAllowanceMs when more).
    int sweepFirst = kMinStation;
    int sweepLast = kMaxStation;
    std::optional<double> sweepAllowanceMs;
    // Send the candidates with parity also where the port cannot carry parity,
    // framed without it, as the window's own port does; a finding's parity then
    // means nothing. For timing a full sweep on a pseudo-terminal only.
    bool sendUnheldParity = false;
    // The least a candidate's reply is waited for, when the user asked for more
    // than a module at the candidate's speed needs.
    std::optional<int> responseTimeoutMs;
    // The link queue's retries of a module's confirmation or model read when
    // unanswered or damaged, and of a candidate or station that answered with a
    // damaged frame; also how often a candidate whose reply came late goes back
    // into the order.
    int retries = 2;
};

// The candidates in the order they are tried, each once: the factory setting
// 9600-N-1 first (when 9600 is among the speeds), then the current setting, then
// no parity and one stop bit at every speed from the most common (9600) to the
// rarest, then even parity with one stop bit and no parity with two, then odd
// parity with one, then parity with two stop bits.
std::vector<master::LineSetting> CandidateOrder(const Options& options);
// Whether port's line is fixed (lineFixed, or among fixedLinePorts), and its
// candidates in their order.
bool LineFixed(const Options& options, int port);
std::vector<master::LineSetting> CandidateOrder(const Options& options, int port);

// The longest one candidate takes on a silent line: the probe's request and
// reply frame times, the module's silence and turnaround allowance, and the
// silence before the next probe.
double CandidateWaitMs(const master::LineSetting& line);

// A module that answered both the probe and the confirmation.
struct Module {
    master::LineSetting line;
    int station = 0;
    std::uint16_t hardwareId = 0;
    // The model when the registers tell it (see identify.h), otherwise
    // ModelNone, with the models it may be in possibleModels: D and H, or every
    // model when the module did not say.
    int model = protocol::ModelNone;
    std::vector<int> possibleModels;
    std::optional<std::uint16_t> sensorType;
    // A station address written but not yet taken (the module takes it when it
    // restarts): the module still answers at station.
    std::optional<int> pendingStation;
};

// "1", or "answers at 1; station 5 after a restart".
QString StationText(const Module& module);

// A station of a bus sweep where several modules answer at once: their
// replies overlap and fail their check, so none of them can be talked to there.
struct Collision {
    master::LineSetting line;
    int station = 0;
    // What told it from one damaged reply: "2 replies in a row fail their check".
    QString proof;
};

// A candidate the port did not take.
struct Skipped {
    master::LineSetting line;
    master::PortStatus why;
};

// Something answered a candidate that does not count as a module.
struct Heard {
    master::LineSetting line;
    QString what;
};

struct PortResult {
    // The finder's own outcomes; a port that failed says why in portStatus.
    enum class Status {
        Found,        // modules holds what answered
        NothingFound, // every candidate tried or skipped, none answered
        Collision,    // no module alone, but several at one station (stationCollisions)
        PortFailed,   // not opened (busy ones left alone), or gone during the scan
        Excluded,     // the window's own open port: not touched
        Cancelled,
    };
    int port = 0;
    QString device;
    Status status = Status::NothingFound;
    // PortFailed: Busy, AccessDenied, NoDevice or OpenFailed when the port did
    // not open; NotOpen when it went away during the scan.
    serial::PortStatus portStatus = serial::PortStatus::Ok;
    std::vector<Module> modules;
    std::vector<Skipped> skipped;
    std::vector<Heard> heard;
    // Settings where the probe drew bytes that fail their check: several modules
    // answering at once, on a bus.
    std::vector<master::LineSetting> collisions;
    // Settings whose stations were swept one by one (complete or not).
    std::vector<master::LineSetting> swept;
    // Stations of those sweeps where several modules answered at once.
    std::vector<Collision> stationCollisions;
    int tried = 0; // candidates sent
    int total = 0; // candidates in all
    double elapsedMs = 0;
};

// "COM3", or the name of a port that is no serial port ("tcp://10.0.0.5:4001").
QString PortName(int port);
// The device behind a serial port; empty for a port that is none.
QString PortDevice(int port);
// The port's outcome as the window and qtm830ctl show it; why is PortFailed's reason.
QString StatusText(PortResult::Status status, serial::PortStatus why);
QString StatusText(const PortResult& result);
// "QTM830K", "QTM830D 或 H" where the module cannot tell; "?" when nothing is known.
QString ModelText(const Module& module);
// The skipped candidates, grouped by why: "奇偶校验 40 项 (串口不能带校验位)".
QString SkippedText(const PortResult& result);

struct Progress {
    int port = 0;
    QString device;
    master::LineSetting line;
    int n = 0; // this candidate's place on its port, from 1
    int m = 0; // candidates of the port
    // Over all ports being scanned.
    int done = 0;
    int total = 0;
    // The station a bus sweep is at; 0 while probing.
    int station = 0;
    // "COM3 (/dev/ttyUSB0), 9600-N-1, 5 / 72", and in a sweep "..., 站 17 / 247".
    QString Text() const;
};

class FinderWorker;

class Finder : public QObject {
    Q_OBJECT

public:
    explicit Finder(QObject* parent = nullptr);
    ~Finder() override;

    // Starts scanning; false when a scan runs or no port is given. Every port
    // then ends in portDone, and the scan in finished.
    bool Start(const Options& options);
    // Stops at once: every port the finder opened is closed before this returns
    // (it waits for the finder's thread to finish the step it is in), and
    // finished comes with what was found so far.
    void Cancel();
    bool Running() const { return running_; }
    // Results so far, one per port, in the order the ports were given.
    const std::vector<PortResult>& Results() const { return results_; }

signals:
    void progress(const detect::Progress& progress);
    void portDone(const detect::PortResult& result);
    void finished();

private:
    void OnPortDone(int run, int index, const PortResult& result);
    void OnProgress(int run, int index, Progress p);
    void End();

    QThread thread_;
    FinderWorker* worker_; // lives on thread_
    int run_ = 0;
    bool running_ = false;
    std::vector<PortResult> results_;
    std::vector<int> doneCount_;
    std::vector<int> totalCount_;
    std::size_t remaining_ = 0;
};

} // namespace detect

Q_DECLARE_METATYPE(detect::Progress)
Q_DECLARE_METATYPE(detect::PortResult)
