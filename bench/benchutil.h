// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the benchmark programs share: clocks, statistics, memory and CPU
// readings, an event-loop stall meter, the simulated module as a child process,
// and the result rows that scripts/bench gathers into its table.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

class frmMain;

namespace bench {

// steady_clock, in nanoseconds: the clock every timestamp of the benchmarks uses,
// the line relay's thread and child processes included (CLOCK_MONOTONIC).
std::int64_t NowNs();
// CPU time of the calling thread, and of the whole process.
std::int64_t ThreadCpuNs();
std::int64_t ProcessCpuNs();
inline double Ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

double Median(std::vector<double> values);
// Nearest-rank percentile, p in (0, 100].
double Percentile(std::vector<double> values, double p);

// Resident memory of this process (VmRSS), in bytes.
std::int64_t ResidentBytes();
inline double MiB(std::int64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// One row of the results table, as a tab-separated line on standard output:
// ROW, what, figure, target, and "met", "not met" or "pending".
void Row(const QString& what, const QString& figure, const QString& target, bool met);
// A figure that has no target of its own.
void Info(const QString& what, const QString& figure);
// A benchmark that could not run yet, and why.
void Pending(const QString& what, const QString& target, const QString& why);

// Lets the event loop run for ms milliseconds.
void Wait(int ms);
// Runs the event loop until done() or ms milliseconds have passed; done()'s last
// value. done() is asked every millisecond, between events.
bool WaitFor(const std::function<bool()>& done, int ms);

// The longest time the GUI thread spent away from its event loop while the
// meter ran: a precise timer ticks every IntervalMs, and each gap between
// ticks beyond the interval is a stall. On a shared machine part of a gap may
// be time that is not the tool's: the thread was ready to run but others had
// the CPU (the scheduler's run delay), or it slept in the event loop's wait
// past the timeout that wait asked for, because the kernel woke it late (on
// this virtual machine an idle thread's 1 ms wait now and then ends 100 ms
// late, in a program of a few lines as much as in the tool). The tool's own
// stall is the gap without those parts: its work, and any wait of its own.
// The event loop's waits are seen through poll and ppoll, which the benchmark
// programs take over for the metered thread (see the bench kit's link options).
class StallMeter : public QObject {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 1;
    explicit StallMeter(QObject* parent = nullptr);
    ~StallMeter() override;
    // On the thread to meter, which must be the meter's own.
    void Start();
    void Stop();
    // The longest gap less the run delay and the late wake-ups in it.
    double OwnStallMs() const { return Ms(maxOwnNs_); }
    // The longest gap as the clock saw it.
    double WallStallMs() const { return Ms(maxWallNs_); }
    // The latest the kernel woke the event loop's wait past its timeout, not
    // counted in OwnStallMs.
    double LateWakeMs() const { return Ms(maxLateNs_); }
    // Whether the event loop's waits were seen; when not, late wake-ups cannot
    // be told apart and count in OwnStallMs.
    bool WaitsSeen() const { return waits_ > 0; }

    // Around each wait of the metered thread's event loop, from poll and ppoll.
    struct WaitStart {
        std::int64_t ns = 0;
        std::int64_t delayNs = 0;
    };
    WaitStart WaitBegins() const;
    void WaitEnded(const WaitStart& start, std::int64_t timeoutNs);
    // The thread's CPU time in the gap of the longest own stall.
    double CpuInOwnStallMs() const { return Ms(cpuInMaxOwnNs_); }
    // The most CPU time the thread spent in any one gap: its longest busy stretch.
    double BusiestGapMs() const { return Ms(maxBusyNs_); }

private:
    struct Sched {
        std::int64_t cpuNs = 0;
        std::int64_t delayNs = 0;
    };
    Sched ReadSched() const;
    void Tick();
    QTimer timer_;
    int schedstat_ = -1; // this thread's /proc schedstat: CPU time and run delay
    std::int64_t lastNs_ = 0;
    Sched last_;
    std::int64_t maxOwnNs_ = 0;
    std::int64_t maxWallNs_ = 0;
    std::int64_t cpuInMaxOwnNs_ = 0;
    std::int64_t maxBusyNs_ = 0;
    std::int64_t lateInGapNs_ = 0; // late wake-ups since the last tick
    std::int64_t maxLateNs_ = 0;
    std::int64_t waits_ = 0;
};

// The meter started on the calling thread, if any.
StallMeter* MeterOfThisThread();

// Notes when both temperature fields, CH1 and CH2, have been painted holding a
// value (not blank) since Arm(): the time at which the window update that
// painted each of them was done, so the value was on the screen.
class FieldsShown : public QObject {
    Q_OBJECT
public:
    explicit FieldsShown(QWidget* window);
    bool Valid() const { return fields_[0] && fields_[1]; }
    void Arm();
    bool Done() const { return at_[0] > 0 && at_[1] > 0; }
    // The later of the two, NowNs().
    std::int64_t AtNs() const { return std::max(at_[0], at_[1]); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* fields_[2] = {nullptr, nullptr};
    bool armed_ = false;
    bool painted_[2] = {false, false};
    std::int64_t at_[2] = {0, 0};
};

// qtm830-sim as a child process; its device path is its first output line.
class SimProcess {
public:
    ~SimProcess();
    // Arguments after the program name, for example {"--model", "N"}.
    bool Start(const QStringList& arguments, QString& error);
    void Stop();
    QString Device() const { return device_; }

private:
    QProcess process_;
    QString device_;
};

// The folder of the build's programs (qtm830-sim, qtm830-config).
QString ProgramDir();

// Controls of the main window, looked up by object name.
template <typename T> T* Control(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}
// Selects the list entry with this text; false when the list has none.
bool Choose(QWidget* window, const char* list, const QString& text);
// Clicks a button as the user would (press and release over it).
void Click(QWidget* window, const char* button);

// The main window, shown, with its port opened through its own controls: COM1
// at baud, stop bits 1, parity None. Model QTM830N, station 1. Returns an empty
// string when the port is open, otherwise why not.
QString OpenPortInWindow(frmMain* window, int baud);
// Whether the window's poll timer runs, which it does while a port is open.
bool PortPolling(frmMain* window);

} // namespace bench
