// SPDX-License-Identifier: GPL-3.0-or-later
// The module finder on a simulated RS-485 bus: three modules on one line
// (N at 1, K at 7, P at 200) whose replies to station 00 overlap, so that the
// finder sweeps stations 1 to 247 one by one. A line relay paces every byte at
// the line speed, so frames take as long as on a wire. Figures: the sweep at
// 9600 and at 115200 bit/s, what a silent station costs, the longest stall of
// the event loop meanwhile, and how soon a cancel in the middle returns. The
// stall is taken with the finder alone and with the window's finder dialog
// driving it through "扫描总线" and "停止", whose progress, texts and table of
// what was found are updated on the event loop as the sweep goes.
//
//   bench_bus [--runs 2]
#include "bench/benchutil.h"
#include "bench/linerelay.h"
#include "detect/finder.h"
#include "serial/pcomm/pcomm.h"
#include "ui/frmFind.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

using master::LineSetting;
using master::Parity;

constexpr double kSweep9600WithinMs = 15000;
constexpr double kSweep115200WithinMs = 4000;
constexpr double kStallTargetMs = 20;
constexpr double kCancelWithinMs = 20;
constexpr int kScanTimeoutMs = 120000;
constexpr std::size_t kModules = 3;

struct Sweep {
    bool ended = false;
    double ms = 0;
    double stallMs = 0;
    double wallMs = 0;
    std::size_t found = 0;
    double cancelMs = -1; // how long Cancel took, when the run was cancelled
    double lateMs = 0;    // the kernel's latest wake-up of the event loop's wait
    bool waitsSeen = false;
};

enum class Driver { Finder, Dialog };

// One scan at line on the relay's device: the probe, the sweep it starts, and
// the model reads of what the sweep finds; or cancelled after cancelAfterMs.
// Through the dialog the scan tries the factory setting 9600-N-1 first, as
// the window's does, and then line.
Sweep RunSweep(const QString& path, const LineSetting& line, Driver driver, int cancelAfterMs = 0) {
    qputenv("QTM830_PORTS", path.toLocal8Bit());
    sio_ResetPortTable();
    detect::Finder finder;
    std::unique_ptr<frmFind> dialog;
    if (driver == Driver::Dialog) {
        dialog = std::make_unique<frmFind>(&finder);
        dialog->SetWindowState({1}, 0, line);
        dialog->show();
        // Opening and first painting the dialog is not part of the sweep.
        if (!QTest::qWaitForWindowExposed(dialog.get()))
            std::fprintf(stderr, "bench: the finder dialog was not shown\n");
        bench::Wait(50);
    }
    detect::Options options;
    options.ports = {1};
    options.speeds = {line.baud};
    options.current = line;
    Sweep sweep;
    QObject::connect(&finder, &detect::Finder::finished, [&] { sweep.ended = true; });
    bench::StallMeter meter;
    meter.Start();
    bench::Wait(20);
    QElapsedTimer clock;
    clock.start();
    if (dialog)
        bench::Click(dialog.get(), "cmdScanBus");
    else
        finder.Start(options);
    if (cancelAfterMs > 0) {
        bench::Wait(cancelAfterMs);
        QElapsedTimer cancel;
        cancel.start();
        if (dialog)
            bench::Click(dialog.get(), "cmdStop");
        else
            finder.Cancel();
        sweep.cancelMs = static_cast<double>(cancel.nsecsElapsed()) / 1e6;
    }
    bench::WaitFor([&] { return sweep.ended; }, kScanTimeoutMs);
    sweep.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    bench::Wait(20);
    meter.Stop();
    sweep.stallMs = meter.OwnStallMs();
    sweep.wallMs = meter.WallStallMs();
    sweep.lateMs = meter.LateWakeMs();
    sweep.waitsSeen = meter.WaitsSeen();
    if (!finder.Results().empty())
        sweep.found = finder.Results()[0].modules.size();
    return sweep;
}

QString Ms(double ms) {
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', 0);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"runs", "Sweeps to time at each speed.", "N", "2"});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());

    std::vector<double> stalls, walls, lates, cancels;
    bool waitsSeen = true;
    const auto note = [&](const Sweep& s) {
        stalls.push_back(s.stallMs);
        walls.push_back(s.wallMs);
        lates.push_back(s.lateMs);
        waitsSeen = waitsSeen && s.waitsSeen;
    };
    for (const auto& [baud, within] :
         {std::pair{9600, kSweep9600WithinMs}, std::pair{115200, kSweep115200WithinMs}}) {
        const QString what = QStringLiteral("Bus sweep of stations 1-247 at %1 bit/s, 3 modules "
                                            "found (probe, sweep and model reads)")
                                 .arg(baud);
        QString error;
        bench::SimProcess sim;
        bench::LineRelay relay;
        std::string relayError;
        if (!sim.Start({"--baud", QString::number(baud), "--module", "N:1", "--module", "K:7",
                        "--module", "P:200"},
                       error) ||
            !relay.Open(sim.Device().toStdString(), relayError)) {
            bench::Row(what, error + QString::fromStdString(relayError), "-", false);
            return 1;
        }
        // The modules hear only their own setting, so that the dialog's first
        // try, 9600-N-1, draws silence from a bus at 115200 as it would on a wire.
        relay.ListenOnlyAt(baud, false);
        relay.Start();
        const QString path = QString::fromStdString(relay.ToolPath());
        const LineSetting line{baud, Parity::None, 1};
        std::vector<double> ms;
        bool all = true;
        std::vector<double> dialogMs;
        bool allInDialog = true;
        // A sweep to its end, then one cancelled after a second; true when the
        // first found every module.
        const auto sweepThrough = [&](Driver driver, std::vector<double>& times) {
            const Sweep whole = RunSweep(path, line, driver);
            times.push_back(whole.ms);
            note(whole);
            const Sweep cancelled = RunSweep(path, line, driver, 1000);
            cancels.push_back(cancelled.cancelMs);
            note(cancelled);
            return whole.ended && whole.found == kModules;
        };
        for (int run = 0; run < runs; ++run) {
            all = sweepThrough(Driver::Finder, ms) && all;
            allInDialog = sweepThrough(Driver::Dialog, dialogMs) && allInDialog;
        }
        const double worst = *std::max_element(ms.begin(), ms.end());
        bench::Row(what,
                   QStringLiteral("median %1, worst %2 (%3 runs; %4)")
                       .arg(Ms(bench::Median(ms)), Ms(worst))
                       .arg(runs)
                       .arg(all ? QStringLiteral("all 3 found each time")
                                : QStringLiteral("NOT all found")),
                   QStringLiteral("<= %1 ms").arg(within), all && worst <= within);
        bench::Info(QStringLiteral("Bus sweep at %1 bit/s through the finder dialog's "
                                   "\"扫描总线\" (9600-N-1 tried first)")
                        .arg(baud),
                    QStringLiteral("median %1, worst %2 (%3)")
                        .arg(Ms(bench::Median(dialogMs)),
                             Ms(*std::max_element(dialogMs.begin(), dialogMs.end())),
                             allInDialog ? QStringLiteral("all 3 found each time")
                                         : QStringLiteral("NOT all found")));
        bench::Info(QStringLiteral("Bus sweep at %1 bit/s: a silent station's wait").arg(baud),
                    QStringLiteral("%1 ms: request %2 ms, silence %3 ms, allowance %4 ms; "
                                   "247 of them %5")
                        .arg(detect::SweepStationMs(line), 0, 'f', 1)
                        .arg(master::CharactersMs(line, 8), 0, 'f', 1)
                        .arg(master::FrameGapMs(line), 0, 'f', 1)
                        .arg(detect::SweepAllowanceMs(line), 0, 'f', 1)
                        .arg(Ms(247 * detect::SweepStationMs(line))));
        relay.Stop();
    }
    const double worstStall = *std::max_element(stalls.begin(), stalls.end());
    bench::Row(
        QStringLiteral("Bus sweep: longest event-loop stall during sweeps and cancels, "
                       "finder alone and in its dialog"),
        QStringLiteral("worst %1 ms (by the clock, with other processes' turns and "
                       "late wake-ups, %2 ms; the kernel woke the loop's wait up to "
                       "%3 ms late%4)")
            .arg(worstStall, 0, 'f', 1)
            .arg(*std::max_element(walls.begin(), walls.end()), 0, 'f', 1)
            .arg(*std::max_element(lates.begin(), lates.end()), 0, 'f', 1)
            .arg(waitsSeen ? QString() : QStringLiteral(", NOT SEEN in every run: those count")),
        QStringLiteral("<= %1 ms").arg(kStallTargetMs), worstStall <= kStallTargetMs);
    const double worstCancel = *std::max_element(cancels.begin(), cancels.end());
    bench::Row(QStringLiteral("Bus sweep: cancel 1 s into a sweep (Cancel, or \"停止\" in the "
                              "dialog), until every port is closed"),
               QStringLiteral("worst %1 ms").arg(worstCancel, 0, 'f', 1),
               QStringLiteral("<= %1 ms").arg(kCancelWithinMs), worstCancel <= kCancelWithinMs);
    return 0;
}
