// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/benchutil.h"

#include "ui/frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace bench {

namespace {

// Joins both parts of the time into one 64-bit count, so that callers can subtract plainly: 2 s
// and 5 ns give 2000000005.
std::int64_t ClockNs(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Tabs and line breaks would split a row.
QString Cell(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Writes one line of five tab-separated fields, the first being the fixed word ROW. The texts go
// through a single arg() call, so a "%2" inside one of them is not taken for a placeholder. The
// flush gets each row out even if the program dies later.
void PrintRow(const QString& what, const QString& figure, const QString& target,
              const QString& verdict) {
    const QString line = QStringLiteral("ROW\t%1\t%2\t%3\t%4\n")
                             .arg(Cell(what), Cell(figure), Cell(target), verdict);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// A modal message box would hold a click until someone closes it: close it,
// and say what it said.
void CloseModalsAfter(int ms) {
    // A modal box runs an event loop of its own, so this timer fires even while the click that
    // opened the box has not returned.
    QTimer::singleShot(ms, qApp, [] {
        // Closing one box may bring up another one, hence the loop.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            std::fprintf(stderr, "bench: closed a modal window: %s\n",
                         qUtf8Printable(modal->windowTitle()));
            modal->close();
        }
    });
}

// The meter whose thread's event-loop waits are being watched, on that thread.
thread_local StallMeter* tMeter = nullptr;

} // namespace

// Gives the poll and ppoll wrappers below their meter. It is null on a thread where no meter is
// started, and waits there go unmeasured.
StallMeter* MeterOfThisThread() {
    return tMeter;
}

std::int64_t NowNs() {
    return ClockNs(CLOCK_MONOTONIC);
}

// Counts the calling thread alone, so it must be read on the same thread at both ends of a
// measurement.
std::int64_t ThreadCpuNs() {
    return ClockNs(CLOCK_THREAD_CPUTIME_ID);
}

std::int64_t ProcessCpuNs() {
    return ClockNs(CLOCK_PROCESS_CPUTIME_ID);
}

// Sorts its own copy, leaving the caller's order alone. An even count averages the middle two: 1,
// 2, 4, 10 give 3. No values give 0.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: of 10 values, p = 95 gives ceil(9.5) = 10, the largest. p = 0 gives rank 0,
    // which the clamp lifts to 1 so that the index stays in range.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::int64_t ResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

void Row(const QString& what, const QString& figure, const QString& target, bool met) {
    PrintRow(what, figure, target, met ? QStringLiteral("met") : QStringLiteral("not met"));
}

void Info(const QString& what, const QString& figure) {
    PrintRow(what, figure, QStringLiteral("-"), QStringLiteral("-"));
}

void Pending(const QString& what, const QString& target, const QString& why) {
    PrintRow(what, QStringLiteral("pending: ") + why, target, QStringLiteral("pending"));
}

// Keeps the event loop running meanwhile, so timers, paints and port polling go on, and slots may
// run before this returns.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    // A condition that already holds returns without handling any events.
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    // Asked once more, since the loop may have ended by the timeout just as the condition came
    // true.
    return done();
}

StallMeter::StallMeter(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(IntervalMs);
    connect(&timer_, &QTimer::timeout, this, &StallMeter::Tick);
    // The path resolves to the thread that opens it, so a meter must be constructed on the thread
    // it is to measure. The file stays open to keep each reading cheap.
    schedstat_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
}

StallMeter::~StallMeter() {
    // Otherwise the poll wrappers would go on calling a destroyed meter. The comparison spares
    // another meter that was started since.
    if (tMeter == this)
        tMeter = nullptr;
    if (schedstat_ >= 0)
        ::close(schedstat_);
}

// "<cpu ns> <run delay ns> <time slices>"; without it, all of a gap counts as own.
StallMeter::Sched StallMeter::ReadSched() const {
    Sched s;
    char buf[128];
    // Reading at offset 0 gets fresh figures each time without a seek. One byte is kept back for
    // the terminator.
    const ssize_t n = schedstat_ >= 0 ? ::pread(schedstat_, buf, sizeof buf - 1, 0) : -1;
    if (n > 0) {
        buf[n] = 0;
        long long cpu = 0, delay = 0;
        if (std::sscanf(buf, "%lld %lld", &cpu, &delay) == 2) {
            s.cpuNs = cpu;
            s.delayNs = delay;
            return s;
        }
    }
    s.cpuNs = ThreadCpuNs();
    return s;
}

// Starts a new measurement, dropping all earlier maxima. The baselines are read last before the
// timer starts, so the first gap does not include this setup.
void StallMeter::Start() {
    maxOwnNs_ = maxWallNs_ = cpuInMaxOwnNs_ = maxBusyNs_ = 0;
    lateInGapNs_ = maxLateNs_ = waits_ = 0;
    tMeter = this;
    lastNs_ = NowNs();
    last_ = ReadSched();
    timer_.start();
}

void StallMeter::Stop() {
    // Closes the gap still open, so a stall after the last timer tick counts as well.
    Tick();
    timer_.stop();
    if (tMeter == this)
        tMeter = nullptr;
}

StallMeter::WaitStart StallMeter::WaitBegins() const {
    return {NowNs(), ReadSched().delayNs};
}

// A wait that ends after its timeout was either woken late by the kernel or,
// once woken, kept from the CPU by others (run delay, which the tick takes off
// already): the part beyond both is the late wake-up. A wait that an event
// ends before its timeout has none.
void StallMeter::WaitEnded(const WaitStart& start, std::int64_t timeoutNs) {
    const std::int64_t now = NowNs();
    const std::int64_t delay = ReadSched().delayNs - start.delayNs;
    // A 1 ms timeout that took 1.5 ms with 0.2 ms of run delay was woken 0.3 ms late. A wait ended
    // early by an event comes out negative and is ignored.
    const std::int64_t late = now - start.ns - timeoutNs - delay;
    ++waits_;
    if (late > 0) {
        // Several waits can fall between two ticks, so their lateness adds up until Tick takes it
        // off and clears it.
        lateInGapNs_ += late;
        maxLateNs_ = std::max(maxLateNs_, late);
    }
}

// Measures the gap since the last tick and keeps the maxima. With a 1 ms interval, a gap of 9 ms
// is a wall stall of 8 ms; less 2 ms of run delay and 1 ms of late wake-up, 5 ms are the thread's
// own. The wall, busy and own maxima may come from different gaps.
void StallMeter::Tick() {
    const std::int64_t now = NowNs();
    const Sched sched = ReadSched();
    const std::int64_t wall = now - lastNs_ - std::int64_t{IntervalMs} * 1000000;
    const std::int64_t own = wall - (sched.delayNs - last_.delayNs) - lateInGapNs_;
    lateInGapNs_ = 0;
    maxWallNs_ = std::max(maxWallNs_, wall);
    maxBusyNs_ = std::max(maxBusyNs_, sched.cpuNs - last_.cpuNs);
    if (own > maxOwnNs_) {
        // Kept together with the stall, so that the CPU figure belongs to this same gap.
        maxOwnNs_ = own;
        cpuInMaxOwnNs_ = sched.cpuNs - last_.cpuNs;
    }
    lastNs_ = now;
    last_ = sched;
}

// The window becomes the parent, so an instance on the stack must go out of scope before the
// window is destroyed.
FieldsShown::FieldsShown(QWidget* window) : QObject(window) {
    fields_[0] = Control<QLineEdit>(window, "CH1");
    fields_[1] = Control<QLineEdit>(window, "CH2");
    for (QWidget* field : fields_) {
        if (field)
            field->installEventFilter(this);
    }
}

// Forgets earlier paints. Call it before each request, or the fields of the previous one still
// count as shown.
void FieldsShown::Arm() {
    armed_ = true;
    for (int i = 0; i < 2; ++i) {
        painted_[i] = false;
        at_[i] = 0;
    }
}

bool FieldsShown::eventFilter(QObject* watched, QEvent* event) {
    // The filter only watches: every path returns false, so the fields still get their events.
    if (!armed_ || event->type() != QEvent::Paint)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (watched != fields_[i] || painted_[i])
            continue;
        // A paint of a field without text, such as one just emptied, is not a result shown.
        if (static_cast<QLineEdit*>(fields_[i])->text().trimmed().isEmpty())
            continue;
        // Set at once, so that a second paint before the queued call does not take the time again.
        painted_[i] = true;
        // Runs once the whole update, this paint and the flush to the screen, is done.
        QMetaObject::invokeMethod(
            this, [this, i] { at_[i] = NowNs(); }, Qt::QueuedConnection);
    }
    return false;
}

SimProcess::~SimProcess() {
    Stop();
}

// Starts the simulator and takes the first line of its standard output as the device name. Its
// standard error is forwarded and so cannot mix into that line. On failure error holds the reason.
bool SimProcess::Start(const QStringList& arguments, QString& error) {
    process_.setProgram(ProgramDir() + QStringLiteral("/qtm830-sim"));
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(5000)) {
        error = QStringLiteral("qtm830-sim did not start: ") + process_.errorString();
        return false;
    }
    // Waits for a whole line, as a part of one would give a cut-off device name.
    if (!WaitFor([this] { return process_.canReadLine(); }, 5000)) {
        error = QStringLiteral("qtm830-sim named no device");
        Stop();
        return false;
    }
    device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    return true;
}

void SimProcess::Stop() {
    // Lets the destructor follow an explicit Stop without effect.
    if (process_.state() == QProcess::NotRunning)
        return;
    // Asks first and kills only after 3 s.
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QString ProgramDir() {
    // The benchmarks live in bench/ below the build folder's programs.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/..");
}

// Selects the entry whose text matches, which triggers the window's handlers for a changed index.
// False means that the list or the entry does not exist.
bool Choose(QWidget* window, const char* list, const QString& text) {
    auto* box = Control<QComboBox>(window, list);
    if (!box)
        return false;
    const int i = box->findText(text);
    if (i < 0)
        return false;
    box->setCurrentIndex(i);
    return true;
}

void Click(QWidget* window, const char* button) {
    auto* b = Control<QPushButton>(window, button);
    if (!b) {
        std::fprintf(stderr, "bench: no button %s\n", button);
        return;
    }
    // Must be set before the click, which does not return while a slot holds a modal box open. It
    // is not cancelled afterwards and closes whatever modal window is open 3 s later.
    CloseModalsAfter(3000);
    QTest::mouseClick(b, Qt::LeftButton);
}

bool PortPolling(frmMain* window) {
    return window->findChild<timing::Timer*>("timerPCComm")->isActive();
}

// Returns an empty string once the port is open and otherwise the reason, which callers report as
// pending. Port and speed must be chosen before the click that opens the port.
QString OpenPortInWindow(frmMain* window, int baud) {
    if (!Choose(window, "ComboPort", QStringLiteral("COM1")))
        return QStringLiteral("COM1 is not in the port list (ComboPort not filled)");
    if (!Choose(window, "Combt", QString::number(baud)))
        return QStringLiteral("no %1 in the speed list").arg(baud);
    // Results ignored: a window without these entries keeps its own settings.
    Choose(window, "StopBit", QStringLiteral("1"));
    Choose(window, "Parity", QStringLiteral("None"));
    Click(window, "cmdOpenPort");
    if (!WaitFor([window] { return PortPolling(window); }, 2000))
        return QStringLiteral("\"打开\" did not open the port (no poll timer running)");
    Choose(window, "MODEL_X", QStringLiteral("QTM830N"));
    if (auto* address = Control<QLineEdit>(window, "Slaveaddr"))
        address->setText(QStringLiteral("1"));
    return {};
}

} // namespace bench

// The event loop waits in poll (GLib's dispatcher, Qt's default here) or in
// ppoll (Qt's own dispatcher). These take the program's calls of both and,
// on a metered thread, tell the meter when a wait ended later than it asked
// for. Everything else passes straight through to the C library.
extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs) {
    using Poll = int (*)(pollfd*, nfds_t, int);
    // Finds the next definition after this one; a plain call to poll would come back here. The
    // lookup is done once.
    static const auto real = reinterpret_cast<Poll>(::dlsym(RTLD_NEXT, "poll"));
    bench::StallMeter* meter = bench::MeterOfThisThread();
    // A negative timeout waits without limit, so it cannot end late.
    if (!meter || timeoutMs < 0)
        return real(fds, count, timeoutMs);
    const bench::StallMeter::WaitStart start = meter->WaitBegins();
    const int n = real(fds, count, timeoutMs);
    meter->WaitEnded(start, std::int64_t{timeoutMs} * 1000000);
    return n;
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    using Ppoll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
    static const auto real = reinterpret_cast<Ppoll>(::dlsym(RTLD_NEXT, "ppoll"));
    bench::StallMeter* meter = bench::MeterOfThisThread();
    // For ppoll a null timeout is the wait without limit.
    if (!meter || !timeout)
        return real(fds, count, timeout, mask);
    const bench::StallMeter::WaitStart start = meter->WaitBegins();
    const int n = real(fds, count, timeout, mask);
    // Converted to nanoseconds like the timeout in poll: 1 s and 500000 ns give 1000500000.
    meter->WaitEnded(start, std::int64_t{timeout->tv_sec} * 1000000000 + timeout->tv_nsec);
    return n;
}
