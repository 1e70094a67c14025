// SPDX-License-Identifier: GPL-3.0-or-later
// The module finder against qtm830-sim: how soon a module at 9600-N-1 is found,
// that one at 300 bit/s is found at all, how long a full sweep of a port with
// nothing attached takes, and the longest event-loop stall meanwhile. Between
// the finder and the module a line relay paces every byte at the line speed the
// finder set, so frames take as long as on a wire. Also the simulator's own
// turnaround, which the finder's allowance must cover.
//
//   bench_detect [--runs 3]
#include "bench/benchutil.h"
#include "bench/linerelay.h"
#include "detect/finder.h"
#include "master/master.h"
#include "serial/pcomm/pcomm.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <pty.h>
#include <unistd.h>

namespace {

using master::LineSetting;
using master::Parity;

constexpr double kFoundWithinMs = 1000;
constexpr double kSweepWithinMs = 20000;
constexpr double kStallTargetMs = 20;
constexpr int kScanTimeoutMs = 120000;
// The simulated module cannot run at 300 bit/s: it runs at 600, and the relay
// hands it only what the finder sends at 300-N-1.
constexpr int kSlowBaud = 300;
constexpr int kSlowModuleBaud = 600;
constexpr int kTurnaroundSamples = 20;
// More than the reply of a 300 bit/s probe cancelled on the line may still take
// (what is left of its timeout, the module's silence and turnaround, the reply's
// own time: about 1.2 s).
constexpr int kCancelledReplyDueMs = 2000;

struct Scan {
    bool ended = false;
    double ms = 0;      // start to the module found, or to the end
    double stallMs = 0; // the longest own stall of the event loop
    double wallMs = 0;  // the same by the clock
    detect::PortResult result;
};

// Runs one scan of port 1 under the stall meter, until its first module or its end.
Scan RunScan(const detect::Options& options) {
    detect::Finder finder;
    Scan scan;
    QElapsedTimer clock;
    bool found = false;
    QObject::connect(&finder, &detect::Finder::portDone, [&](const detect::PortResult& r) {
        if (!r.modules.empty() && !found) {
            found = true;
            scan.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
    });
    QObject::connect(&finder, &detect::Finder::finished, [&] { scan.ended = true; });
    bench::StallMeter meter;
    meter.Start();
    bench::Wait(20);
    clock.start();
    finder.Start(options);
    bench::WaitFor([&] { return scan.ended; }, kScanTimeoutMs);
    if (!found) {
        scan.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    bench::Wait(20);
    meter.Stop();
    scan.stallMs = meter.OwnStallMs();
    scan.wallMs = meter.WallStallMs();
    if (!finder.Results().empty()) {
        scan.result = finder.Results()[0];
    }
    return scan;
}

// The longest stall around a cancel while a 300 bit/s probe is on the line.
double CancelStall(const QString& device) {
    qputenv("QTM830_PORTS", device.toLocal8Bit());
    sio_ResetPortTable();
    detect::Finder finder;
    detect::Options options;
    options.ports = {1};
    options.speeds = {kSlowBaud};
    bench::StallMeter meter;
    meter.Start();
    finder.Start(options);
    bench::Wait(300); // the probe's 8 bytes take 267 ms at 300 bit/s
    finder.Cancel();
    bench::Wait(50);
    meter.Stop();
    // The cancel hands the reply still due to the next user of port 1 in this
    // program, which waits it out, as it should on the same line. The next scan's
    // port 1 is another relay, though: the wait is this cancel's, not that scan's.
    bench::Wait(kCancelledReplyDueMs);
    return meter.OwnStallMs();
}

QString Ms(double ms) {
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', 0);
}

bool Found(const Scan& s, const LineSetting& line) {
    return s.result.status == detect::PortResult::Status::Found && !s.result.modules.empty() &&
           s.result.modules[0].line == line;
}

// Write to the first reply byte, directly on the simulator's pseudo-terminal.
QString Turnaround(int baud, QString& error) {
    bench::SimProcess sim;
    if (!sim.Start({"--model", "N", "--baud", QString::number(baud)}, error)) {
        return {};
    }
    qputenv("QTM830_PORTS", sim.Device().toLocal8Bit());
    sio_ResetPortTable();
    master::Master m;
    const LineSetting line{baud, Parity::None, 1};
    if (m.Open(1, line) != master::PortStatus::Ok) {
        error = QStringLiteral("cannot open the simulator's device");
        return {};
    }
    m.SetResponseTimeoutMs(2000);
    std::vector<double> first;
    QObject::connect(&m, &master::Master::finished, [&](const master::Exchange& e) {
        if (e.Answered())
            first.push_back(e.firstByteMs);
    });
    for (int i = 0; i < kTurnaroundSamples; ++i) {
        const std::size_t before = first.size();
        m.Send(master::ReadRequest(0, protocol::reg::Station));
        bench::WaitFor([&] { return !m.Busy(); }, 5000);
        if (first.size() == before) {
            error = QStringLiteral("no reply at %1 bit/s").arg(baud);
            return {};
        }
        bench::Wait(5);
    }
    return QStringLiteral("%1 bit/s: median %2 ms, worst %3 ms (its 3.5-character silence %4 ms)")
        .arg(baud)
        .arg(bench::Median(first), 0, 'f', 1)
        .arg(*std::max_element(first.begin(), first.end()), 0, 'f', 1)
        .arg(master::FrameGapMs(line), 0, 'f', 1);
}

// Whether a module that waits delayMs before each reply is found at 9600-N-1.
QString SlowModule(int delayMs) {
    QString error;
    bench::SimProcess sim;
    if (!sim.Start({"--model", "N", "--delay", QString::number(delayMs)}, error)) {
        return error;
    }
    qputenv("QTM830_PORTS", sim.Device().toLocal8Bit());
    sio_ResetPortTable();
    detect::Options options;
    options.ports = {1};
    options.speeds = {9600};
    const Scan s = RunScan(options);
    return QStringLiteral("%1 ms late: %2")
        .arg(delayMs)
        .arg(Found(s, {9600, Parity::None, 1}) ? QStringLiteral("found")
                                               : QStringLiteral("not found"));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"runs", "Scans to time of each kind.", "N", "3"});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());

    const QString what9600 =
        QStringLiteral("Finder: module at 9600-N-1 found, from the scan's start");
    const QString what300 = QStringLiteral("Finder: module at 300-N-1 found");
    const QString whatSweep =
        QStringLiteral("Finder: full sweep of a port with nothing attached, every candidate sent");
    const QString whatStall =
        QStringLiteral("Finder: longest event-loop stall during scans and a cancel");

    // Modules behind the paced relay.
    QString error;
    bench::SimProcess fast, slow;
    bench::LineRelay fastRelay, slowRelay;
    std::string relayError;
    if (!fast.Start({"--model", "N", "--baud", "9600"}, error) ||
        !slow.Start({"--model", "K", "--baud", QString::number(kSlowModuleBaud)}, error) ||
        !fastRelay.Open(fast.Device().toStdString(), relayError) ||
        !slowRelay.Open(slow.Device().toStdString(), relayError)) {
        bench::Row(what9600, error + QString::fromStdString(relayError), "-", false);
        return 1;
    }
    // Each module hears only its own setting, as it would on a wire.
    fastRelay.ListenOnlyAt(9600, false);
    slowRelay.ListenOnlyAt(kSlowBaud, false);
    fastRelay.Start();
    slowRelay.Start();
    // A line with nothing on it.
    int silentMaster = -1, silentSlave = -1;
    char silentName[256] = {};
    if (::openpty(&silentMaster, &silentSlave, silentName, nullptr, nullptr) != 0) {
        bench::Row(whatSweep, QStringLiteral("no pseudo-terminal"), "-", false);
        return 1;
    }
    const QString fastPath = QString::fromStdString(fastRelay.ToolPath());
    const QString slowPath = QString::fromStdString(slowRelay.ToolPath());
    const QString silentPath = QString::fromLocal8Bit(silentName);

    auto scanOf = [](const QString& path, const detect::Options& base) {
        qputenv("QTM830_PORTS", path.toLocal8Bit());
        sio_ResetPortTable();
        detect::Options options = base;
        options.ports = {1};
        return RunScan(options);
    };

    std::vector<double> ms9600, ms9600After19200, ms9600After300, ms300, sweep, sweepPty, stalls,
        walls;
    bool all9600 = true, all300 = true, allSwept = true;
    for (int run = 0; run < runs; ++run) {
        detect::Options options;
        Scan s = scanOf(fastPath, options);
        all9600 = all9600 && Found(s, {9600, Parity::None, 1});
        ms9600.push_back(s.ms);
        stalls.push_back(s.stallMs);
        walls.push_back(s.wallMs);

        options.current = LineSetting{19200, Parity::None, 1};
        s = scanOf(fastPath, options);
        ms9600After19200.push_back(s.ms);
        // What a window shows before its first use: the list's first speed.
        options.current = LineSetting{kSlowBaud, Parity::None, 1};
        s = scanOf(fastPath, options);
        ms9600After300.push_back(s.ms);

        s = scanOf(slowPath, detect::Options{});
        all300 = all300 && Found(s, {kSlowBaud, Parity::None, 1});
        ms300.push_back(s.ms);
        stalls.push_back(s.stallMs);
        walls.push_back(s.wallMs);

        detect::Options every;
        every.sendUnheldParity = true;
        s = scanOf(silentPath, every);
        allSwept =
            allSwept && s.ended && s.result.status == detect::PortResult::Status::NothingFound;
        sweep.push_back(s.ms);
        stalls.push_back(s.stallMs);
        walls.push_back(s.wallMs);
        const int tried = s.result.tried;
        const int total = s.result.total;

        s = scanOf(silentPath, detect::Options{});
        sweepPty.push_back(s.ms);
        stalls.push_back(s.stallMs);

        stalls.push_back(CancelStall(slowPath));
        if (run == 0) {
            bench::Info(QStringLiteral("Finder: candidates of a full sweep"),
                        QStringLiteral("%1 sent of %2 (43000 and 56000 cannot be set by the serial "
                                       "layer); on a pseudo-terminal, which carries no parity, %3 "
                                       "sent")
                            .arg(tried)
                            .arg(total)
                            .arg(s.result.tried));
        }
    }

    double computed = 0;
    for (const LineSetting& line : detect::CandidateOrder({})) {
        if (line.baud != 43000 && line.baud != 56000)
            computed += detect::CandidateWaitMs(line);
    }

    bench::Row(
        what9600,
        QStringLiteral("median %1, worst %2 (%3 runs)")
            .arg(Ms(bench::Median(ms9600)), Ms(*std::max_element(ms9600.begin(), ms9600.end())))
            .arg(runs),
        QStringLiteral("<= %1 ms").arg(kFoundWithinMs),
        all9600 && bench::Median(ms9600) <= kFoundWithinMs);
    bench::Info(QStringLiteral("Finder: same, with the window at 19200-N-1"),
                QStringLiteral("median %1").arg(Ms(bench::Median(ms9600After19200))));
    bench::Info(QStringLiteral("Finder: same, with the window at 300-N-1"),
                QStringLiteral("median %1").arg(Ms(bench::Median(ms9600After300))));
    bench::Row(what300,
               QStringLiteral("%1 after %2 (median of %3 runs; relay frames at 300 bit/s, module "
                              "behind it at 600)")
                   .arg(all300 ? QStringLiteral("found") : QStringLiteral("NOT found"),
                        Ms(bench::Median(ms300)))
                   .arg(runs),
               QStringLiteral("found"), all300);
    bench::Row(whatSweep,
               QStringLiteral("median %1, worst %2 (waits add up to %3)")
                   .arg(Ms(bench::Median(sweep)), Ms(*std::max_element(sweep.begin(), sweep.end())),
                        Ms(computed)),
               QStringLiteral("< %1 ms").arg(kSweepWithinMs),
               allSwept && *std::max_element(sweep.begin(), sweep.end()) < kSweepWithinMs);
    bench::Info(QStringLiteral("Finder: full sweep of a silent pseudo-terminal, parity skipped"),
                QStringLiteral("median %1").arg(Ms(bench::Median(sweepPty))));
    const double worstStall = *std::max_element(stalls.begin(), stalls.end());
    bench::Row(
        whatStall,
        QStringLiteral(
            "worst %1 ms (by the clock, with other processes' turns and late wake-ups, %2 ms)")
            .arg(worstStall, 0, 'f', 1)
            .arg(*std::max_element(walls.begin(), walls.end()), 0, 'f', 1),
        QStringLiteral("<= %1 ms").arg(kStallTargetMs), worstStall <= kStallTargetMs);

    for (int baud : {kSlowModuleBaud, 9600, 115200}) {
        const QString figure = Turnaround(baud, error);
        bench::Info(QStringLiteral("qtm830-sim turnaround, write to first reply byte"),
                    figure.isEmpty() ? error : figure);
    }
    QStringList late;
    for (int delayMs : {50, 90, 150}) {
        late << SlowModule(delayMs);
    }
    bench::Info(QStringLiteral("Finder: a module slower to answer (qtm830-sim --delay)"),
                late.join(QStringLiteral("; ")));
    bench::Info(QStringLiteral("Finder: turnaround allowance"),
                QStringLiteral("%1 ms after the module's own 3.5-character silence")
                    .arg(detect::kTurnaroundAllowanceMs));
    fastRelay.Stop();
    slowRelay.Stop();
    ::close(silentMaster);
    ::close(silentSlave);
    return 0;
}
