// SPDX-License-Identifier: GPL-3.0-or-later
// The longest stall of the main window's event loop while it sends requests
// and receives replies at 300 bit/s, where every byte takes 33 ms on the line:
// once with the monitor as it starts, once with the monitor holding as many
// lines as it keeps. "读取所有" is clicked again and again while a precise 1 ms
// timer watches the gaps between its ticks. Then the same window's monitor is
// cleared with "CLR" while full, which is a stall of its own.
//
// The simulated module cannot run at 300 bit/s; it runs at 600, and the line
// relay between it and the window paces each side at its own speed.
//
//   bench_stall [--runs 3] [--requests 4]
#include "app/startup.h"
#include "bench/benchutil.h"
#include "bench/linerelay.h"
#include "serial/pcomm/pcomm.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPlainTextEdit>

namespace {

constexpr int kBaud = 300;
constexpr int kModuleBaud = 600;
constexpr double kTargetMs = 20;
constexpr int kSampleTimeoutMs = 5000;
// Lines of received-frame text, as the monitor shows them.
const QString kReceived = QStringLiteral("接收: \r\n01 03 04 00 FD 00 F9 8A 31");

struct Stall {
    double ms = 0;     // own stall
    double wallMs = 0; // as the clock saw it
    double cpuMs = 0;  // CPU time in the longest own stall
    double busyMs = 0; // the longest busy stretch
};

// Clicks "读取所有" `requests` times, each time waiting for both fields, and
// returns the longest stall meanwhile; lost counts requests that got no fields.
Stall RequestsUnderMeter(frmMain* window, int requests, int& lost) {
    bench::FieldsShown shown(window);
    bench::StallMeter meter;
    meter.Start();
    for (int i = 0; i < requests; ++i) {
        shown.Arm();
        bench::Click(window, "Command12");
        if (!bench::WaitFor([&] { return shown.Done(); }, kSampleTimeoutMs))
            ++lost;
        bench::Wait(100);
    }
    meter.Stop();
    return {meter.OwnStallMs(), meter.WallStallMs(), meter.CpuInOwnStallMs(), meter.BusiestGapMs()};
}

void FillMonitor(frmMain* window, int lines) {
    // Frames arrive two lines at a time.
    for (int i = 0; i < lines / 2; ++i) {
        window->AddMonitorText(kReceived);
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

QString Figure(const std::vector<Stall>& stalls, int lost) {
    std::vector<double> ms, wall, cpu, busy;
    for (const Stall& s : stalls) {
        ms.push_back(s.ms);
        wall.push_back(s.wallMs);
        cpu.push_back(s.cpuMs);
        busy.push_back(s.busyMs);
    }
    return QStringLiteral("median %1 ms, worst %2 ms (CPU in it %3 ms; longest busy stretch "
                          "%4 ms; by the clock, with other processes' turns and late wake-ups, %5 "
                          "ms; %6 runs%7)")
        .arg(bench::Median(ms), 0, 'f', 1)
        .arg(*std::max_element(ms.begin(), ms.end()), 0, 'f', 1)
        .arg(bench::Median(cpu), 0, 'f', 1)
        .arg(bench::Median(busy), 0, 'f', 1)
        .arg(bench::Median(wall), 0, 'f', 1)
        .arg(stalls.size())
        .arg(lost ? QStringLiteral(", %1 requests lost").arg(lost) : QString());
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addOption({"runs", "Windows to measure.", "N", "3"});
    parser.addOption({"requests", "Requests per window and monitor state.", "N", "4"});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());
    const int requests = std::max(1, parser.value("requests").toInt());

    const QString whatLine =
        QStringLiteral("Longest event-loop stall, sending and receiving at 300 bit/s");
    const QString whatFull =
        QStringLiteral("Longest event-loop stall, same with the monitor at %1 lines")
            .arg(frmMain::MonitorMaxLines);
    const QString whatClr =
        QStringLiteral("Stall of \"CLR\" on a monitor of %1 lines").arg(frmMain::MonitorMaxLines);
    const QString target = QStringLiteral("<= %1 ms").arg(kTargetMs);

    QString error;
    bench::SimProcess sim;
    if (!sim.Start({"--model", "N", "--baud", QString::number(kModuleBaud)}, error)) {
        bench::Row(whatLine, error, target, false);
        return 1;
    }
    bench::LineRelay relay;
    std::string relayError;
    if (!relay.Open(sim.Device().toStdString(), relayError)) {
        bench::Row(whatLine, QString::fromStdString(relayError), target, false);
        return 1;
    }
    relay.Start();
    qputenv("QTM830_PORTS", QByteArray::fromStdString(relay.ToolPath()));

    std::vector<Stall> line, full, clr;
    int lostLine = 0, lostFull = 0;
    QString pending;
    for (int run = 0; run < runs; ++run) {
        sio_ResetPortTable();
        frmMain* window = ShowMainWindow();
        bench::WaitFor([window] { return window->isVisible(); }, 2000);
        bench::Wait(200);
        if (pending.isEmpty())
            pending = bench::OpenPortInWindow(window, kBaud);
        if (pending.isEmpty())
            line.push_back(RequestsUnderMeter(window, requests, lostLine));

        FillMonitor(window, frmMain::MonitorMaxLines);
        bench::Wait(200);
        if (pending.isEmpty())
            full.push_back(RequestsUnderMeter(window, requests, lostFull));

        bench::StallMeter meter;
        meter.Start();
        bench::Wait(20);
        bench::Click(window, "Command23");
        bench::Wait(50);
        meter.Stop();
        clr.push_back({meter.OwnStallMs(), meter.WallStallMs(), meter.CpuInOwnStallMs(),
                       meter.BusiestGapMs()});

        if (pending.isEmpty())
            bench::Click(window, "cmdClosePort");
        window->close();
        bench::Wait(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!pending.isEmpty()) {
        bench::Pending(whatLine, target, pending);
        bench::Pending(whatFull, target, pending);
    }
    sim.Stop();

    auto report = [&target](const QString& what, const std::vector<Stall>& stalls, int lost) {
        if (stalls.empty())
            return;
        std::vector<double> ms;
        for (const Stall& s : stalls)
            ms.push_back(s.ms);
        bench::Row(what, Figure(stalls, lost), target, bench::Median(ms) <= kTargetMs && lost == 0);
    };
    report(whatLine, line, lostLine);
    report(whatFull, full, lostFull);
    report(whatClr, clr, 0);
    return 0;
}
