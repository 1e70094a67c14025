// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor over a long session: one append (AddMonitorText of a logged frame,
// then the window update it causes) with the monitor at its line cap against
// one at 1 000 lines, both measured in the same run; the memory the monitor
// holds at its line cap, and whether it grows past it; how much the whole
// process grows from the window's start to a monitor in its steady state at
// the cap; and what an entry costs with timestamps and the session log on.
//
//   bench_monitor [--runs 3] [--appends 200]
#include "bench/benchutil.h"
#include "ui/frmMain.h"
#include "ui/monitor.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

constexpr int kFewLines = 1000;
constexpr double kRatioTarget = 1.5;
// Past the cap the monitor may grow by at most this share of what it holds at the cap.
constexpr double kGrowthPastCapTarget = 0.05;
// The whole process, from the window on screen to its monitor at the cap.
constexpr double kProcessGrowthTargetMiB = 30;

// A request and its reply as the window logs them: two lines each.
const QString kSent = QStringLiteral("发送: \r\n01 03 00 00 00 02 C4 0B");
const QString kReceived = QStringLiteral("接收: \r\n01 03 04 00 FD 00 F9 8A 31");

int Lines(frmMain* window) {
    return bench::Control<QPlainTextEdit>(window, "txtMonitor")->document()->blockCount();
}

void Append(frmMain* window, int i) {
    window->AddMonitorText(i % 2 ? kReceived : kSent);
}

void FillTo(frmMain* window, int lines) {
    for (int i = 0; Lines(window) < lines; ++i) {
        Append(window, i);
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

void AppendLines(frmMain* window, int lines) {
    for (int i = 0; i < lines / 2; ++i) {
        Append(window, i);
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

struct Cost {
    std::vector<double> wallUs;
    std::vector<double> cpuUs;
};

// Each append followed by the update of the window it asks for.
void Measure(frmMain* window, int appends, Cost& cost) {
    for (int i = 0; i < appends; ++i) {
        const std::int64_t t0 = bench::NowNs();
        const std::int64_t c0 = bench::ThreadCpuNs();
        Append(window, i);
        QCoreApplication::processEvents();
        const std::int64_t c1 = bench::ThreadCpuNs();
        const std::int64_t t1 = bench::NowNs();
        cost.wallUs.push_back(static_cast<double>(t1 - t0) / 1e3);
        cost.cpuUs.push_back(static_cast<double>(c1 - c0) / 1e3);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addOption({"runs", "Windows to measure.", "N", "3"});
    parser.addOption({"appends", "Appends timed at each size, per run.", "N", "200"});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());
    const int appends = std::max(1, parser.value("appends").toInt());
    const int cap = frmMain::MonitorMaxLines;

    std::vector<double> ratios, cpuRatios;
    Cost few, many;
    double capMiB = 0, settleMiB = 0, growthMiB = 0;
    double startMiB = 0, processGrowthMiB = 0, processMiB = 0;
    for (int run = 0; run < runs; ++run) {
        auto window = std::make_unique<frmMain>();
        window->show();
        bench::Wait(200);
        const std::int64_t start = bench::ResidentBytes();

        Cost fewRun, manyRun;
        FillTo(window.get(), kFewLines);
        Measure(window.get(), appends, fewRun);
        const std::int64_t before = bench::ResidentBytes();
        FillTo(window.get(), cap);
        AppendLines(window.get(), 2000); // at the cap, old lines leave as new ones come
        Measure(window.get(), appends, manyRun);
        if (run == 0) {
            // Lines leaving from the top leave their text behind in the document
            // until it compacts its text: after one cap of lines more the monitor
            // is in its steady state, and from there on must not grow.
            const std::int64_t atCap = bench::ResidentBytes();
            AppendLines(window.get(), cap);
            const std::int64_t steady = bench::ResidentBytes();
            AppendLines(window.get(), cap);
            const std::int64_t later = bench::ResidentBytes();
            capMiB = bench::MiB(atCap - before);
            settleMiB = bench::MiB(steady - atCap);
            growthMiB = bench::MiB(later - steady);
            const std::int64_t most = std::max({atCap, steady, later});
            startMiB = bench::MiB(start);
            processMiB = bench::MiB(most);
            processGrowthMiB = bench::MiB(most - start);
        }
        ratios.push_back(bench::Median(manyRun.wallUs) / bench::Median(fewRun.wallUs));
        cpuRatios.push_back(bench::Median(manyRun.cpuUs) / bench::Median(fewRun.cpuUs));
        few.wallUs.insert(few.wallUs.end(), fewRun.wallUs.begin(), fewRun.wallUs.end());
        many.wallUs.insert(many.wallUs.end(), manyRun.wallUs.begin(), manyRun.wallUs.end());
    }

    const double ratio = bench::Median(ratios);
    bench::Row(
        QStringLiteral("One monitor append at %1 lines against one at %2").arg(cap).arg(kFewLines),
        QStringLiteral("ratio %1 (CPU time ratio %2): median %3 us against %4 us, "
                       "p99 %5 us against %6 us (%7 runs)")
            .arg(ratio, 0, 'f', 2)
            .arg(bench::Median(cpuRatios), 0, 'f', 2)
            .arg(bench::Median(many.wallUs), 0, 'f', 0)
            .arg(bench::Median(few.wallUs), 0, 'f', 0)
            .arg(bench::Percentile(many.wallUs, 99), 0, 'f', 0)
            .arg(bench::Percentile(few.wallUs, 99), 0, 'f', 0)
            .arg(runs),
        QStringLiteral("ratio <= %1").arg(kRatioTarget), ratio <= kRatioTarget);
    bench::Row(QStringLiteral("Monitor memory at its cap of %1 lines").arg(cap),
               QStringLiteral("%1 MiB at the cap (%2 bytes a line); %3 MiB more after another "
                              "%4 lines, then %5 MiB after %4 more")
                   .arg(capMiB, 0, 'f', 1)
                   .arg(capMiB * 1024 * 1024 / cap, 0, 'f', 0)
                   .arg(settleMiB, 0, 'f', 1)
                   .arg(cap)
                   .arg(growthMiB, 0, 'f', 1),
               QStringLiteral("bounded: no growth past the cap beyond %1 % of it")
                   .arg(kGrowthPastCapTarget * 100),
               growthMiB <= kGrowthPastCapTarget * capMiB);
    bench::Row(QStringLiteral("Process memory from the window's start to its monitor at the "
                              "cap of %1 lines")
                   .arg(cap),
               QStringLiteral("%1 MiB more (from %2 MiB to %3 MiB)")
                   .arg(processGrowthMiB, 0, 'f', 1)
                   .arg(startMiB, 0, 'f', 1)
                   .arg(processMiB, 0, 'f', 1),
               QStringLiteral("<= %1 MiB more").arg(kProcessGrowthTargetMiB),
               processGrowthMiB <= kProcessGrowthTargetMiB);

    // Timestamps and the session log, each entry written and flushed to its file.
    QTemporaryDir dir;
    {
        auto window = std::make_unique<frmMain>();
        window->show();
        bench::Wait(200);
        auto* monitor = bench::Control<Monitor>(window.get(), "txtMonitor");
        Cost plain, logged;
        FillTo(window.get(), kFewLines);
        Measure(window.get(), appends, plain);
        monitor->setTimestamps(true);
        monitor->setSessionLogFile(dir.filePath(QStringLiteral("session.log")));
        monitor->setSessionLogEnabled(true);
        Measure(window.get(), appends, logged);
        const bool kept = monitor->sessionLogEnabled();
        monitor->setSessionLogEnabled(false);
        monitor->setTimestamps(false);
        bench::Info(QStringLiteral("One monitor append with timestamps and the session log on"),
                    QStringLiteral("median %1 us against %2 us without, p99 %3 us against %4 us%5")
                        .arg(bench::Median(logged.wallUs), 0, 'f', 0)
                        .arg(bench::Median(plain.wallUs), 0, 'f', 0)
                        .arg(bench::Percentile(logged.wallUs, 99), 0, 'f', 0)
                        .arg(bench::Percentile(plain.wallUs, 99), 0, 'f', 0)
                        .arg(kept ? QString() : QStringLiteral(" (the log stopped)")));
    }
    return 0;
}
