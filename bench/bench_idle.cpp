// SPDX-License-Identifier: GPL-3.0-or-later
// CPU the tool uses with its port open and the line idle: the main window opens
// COM1 (a pseudo-terminal of this program's, on which nothing is ever sent)
// through its own controls, then the event loop runs undisturbed while the
// process's CPU time is counted.
//
//   bench_idle [--seconds 30] [--runs 3]
#include "app/startup.h"
#include "bench/benchutil.h"
#include "serial/pcomm/pcomm.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QCommandLineParser>

#include <climits>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr double kTargetPercent = 1.0;
constexpr int kBaud = 9600;

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addOption({"seconds", "Length of one measurement.", "S", "30"});
    parser.addOption({"runs", "Measurements.", "N", "3"});
    parser.process(app);
    // Text that is not a number parses as 0 and is raised to 1, so the divisor of the poll rate is
    // not zero and there is at least one sample for the median.
    const int seconds = std::max(1, parser.value("seconds").toInt());
    const int runs = std::max(1, parser.value("runs").toInt());

    const QString what =
        QStringLiteral("CPU with the port open and the line idle, over %1 s").arg(seconds);
    const QString target = QStringLiteral("< %1 % of one core").arg(kTargetPercent);

    int master = -1, slave = -1;
    termios raw{};
    // Raw mode keeps the terminal layer from echoing or translating bytes, so the line stays
    // silent by itself.
    cfmakeraw(&raw);
    char name[PATH_MAX];
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        bench::Row(what, QStringLiteral("cannot create a pseudo-terminal"), target, false);
        return 1;
    }
    // Set before the window exists, so the port is in place by the time its controls open COM1.
    qputenv("QTM830_PORTS", name);

    frmMain* window = ShowMainWindow();
    bench::WaitFor([window] { return window->isVisible(); }, 2000);
    bench::Wait(200);
    const QString error = bench::OpenPortInWindow(window, kBaud);
    if (!error.isEmpty()) {
        bench::Pending(what, target, error);
        return 0;
    }
    // Lets the work of opening the port die down before the first measurement.
    bench::Wait(1000);

    std::vector<double> percent;
    // Counts timeouts over all runs together; connected only now, so polls during the opening are
    // left out.
    int ticks = 0;
    QObject::connect(window->findChild<timing::Timer*>("timerPCComm"), &timing::Timer::timeout,
                     window, [&ticks] { ++ticks; });
    for (int run = 0; run < runs; ++run) {
        const std::int64_t wall0 = bench::NowNs();
        const std::int64_t cpu0 = bench::ProcessCpuNs();
        bench::Wait(seconds * 1000);
        const std::int64_t cpu = bench::ProcessCpuNs() - cpu0;
        const std::int64_t wall = bench::NowNs() - wall0;
        // CPU time of the whole process against wall time: 0.15 s over 30 s is 0.5 %.
        percent.push_back(100.0 * static_cast<double>(cpu) / static_cast<double>(wall));
    }
    // Asked while both ends of the pseudo-terminal are still open, so that closing them cannot
    // affect the answer.
    const bool polling = bench::PortPolling(window);
    ::close(master);
    ::close(slave);

    const double median = bench::Median(percent);
    // A low figure passes only if the port is still polled, since a window that stopped polling
    // would also look idle. With 1800 ticks in 3 runs of 30 s the row shows 20.0 polls a second.
    bench::Row(what,
               QStringLiteral("%1 % (median of %2 runs; worst %3 %; %4 polls a second)")
                   .arg(median, 0, 'f', 2)
                   .arg(runs)
                   .arg(*std::max_element(percent.begin(), percent.end()), 0, 'f', 2)
                   .arg(static_cast<double>(ticks) / (seconds * runs), 0, 'f', 1),
               target, median < kTargetPercent && polling);
    // A missed target shows in the row, not in the exit status.
    return 0;
}
