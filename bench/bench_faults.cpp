// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl against a faulty line, timed and checked from outside as a script
// would call it:
//
// - "read all" of a QTM830N through qtm830-sim with every reply delayed by 0 to
//   2000 ms in steps of 100 ms, alone and with lost requests, damaged replies
//   or noise: every run either reports each value as a clean read gives it, or
//   fails. A run that exits 0 with one value otherwise is counted as wrong;
//   the target is none.
// - A chattering line (a byte every 20 ms that makes no frame): "read id"
//   ends within its response timeout plus 10 % (the module's job, port opened
//   to port closed, as qtm830ctl reports it), and "scan" at 9600 bit/s within
//   1.5 times the same scan of a silent line.
// - "scan" of four ports, one flooded at full speed: qtm830ctl's peak memory.
// - "scan" finds a module at 9600-N-1 on a clean line within 1 s.
//
//   bench_faults [--runs 200] [--parallel 4] [--reads-only]
//
// --reads-only runs only the first part: it is safe against a qtm830ctl that
// hangs or grows without bound on a chattering line.
#include "bench/benchutil.h"
#include "tests/support/pty.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int kMaxDelayMs = 2000;
constexpr int kDelayStepMs = 100;
constexpr int kResponseTimeoutMs = 500;
constexpr double kReadWithin = 1.1;
constexpr double kScanWithin = 1.5;
constexpr double kMemoryMiB = 64;
constexpr double kFoundWithinMs = 1000;
constexpr int kChatterEveryMs = 20;
constexpr int kProcessTimeoutMs = 120000;
constexpr int kPorts = 4;

QString Ctl() {
    return bench::ProgramDir() + QStringLiteral("/qtm830ctl");
}

QString Ms(double ms) {
    return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

// A line that chatters: from the device's side of a pseudo-terminal, a byte
// every so often, or as fast as the line takes them.
class Chatter {
public:
    Chatter(Pty& line, int everyMs) : line_(line) {
        if (everyMs > 0) {
            QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
                seed_ = seed_ * 1103515245u + 12345u;
                // Never a read's function code: no byte begins a reply.
                line_.WriteSome({static_cast<std::uint8_t>((seed_ >> 16) | 0x40)});
            });
            timer_.start(everyMs);
            return;
        }
        flood_ = std::thread([this] {
            const ByteArray block(4096, 0x55);
            while (!stop_) {
                if (line_.WriteSome(block) == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~Chatter() {
        stop_ = true;
        if (flood_.joinable())
            flood_.join();
    }

private:
    Pty& line_;
    QTimer timer_;
    quint32 seed_ = 7;
    std::thread flood_;
    std::atomic<bool> stop_{false};
};

struct Ran {
    int exit = -1;
    double ms = 0;
    double peakMiB = 0;
    QByteArray out;
};

// Runs qtm830ctl; the event loop turns meanwhile (the chatter's timers), and
// its peak resident memory is read from /proc while it runs.
Ran RunCtl(const QStringList& arguments) {
    QProcess process;
    process.setProgram(Ctl());
    process.setArguments(arguments);
    QElapsedTimer clock;
    clock.start();
    process.start();
    Ran ran;
    while (!process.waitForFinished(20)) {
        if (process.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents();
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    ran.peakMiB = std::max(
                        ran.peakMiB, line.mid(6).trimmed().split(' ').at(0).toDouble() / 1024);
            }
        }
        if (clock.elapsed() > kProcessTimeoutMs) {
            process.kill();
            process.waitForFinished();
            break;
        }
    }
    ran.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    ran.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = process.readAllStandardOutput();
    return ran;
}

QJsonObject Values(const QByteArray& out) {
    return QJsonDocument::fromJson(out)
        .object()["modules"]
        .toArray()
        .at(0)
        .toObject()["values"]
        .toObject();
}

// One configuration of the sweep: its simulator and the runs it gets.
struct Case {
    QStringList faults;
    std::unique_ptr<bench::SimProcess> sim;
    std::unique_ptr<QProcess> run;
};

void ReadUnderFaults(int runs, int parallel) {
    const QStringList module{"--model", "N", "--temp1", "31", "--temp2", "-12.5"};
    const QString what =
        QStringLiteral("read all, replies delayed 0-2000 ms, lost, damaged, noise");
    QString error;
    QJsonObject clean;
    {
        bench::SimProcess sim;
        if (!sim.Start(module, error)) {
            bench::Row(what, error, QStringLiteral("0 wrong"), false);
            return;
        }
        const Ran ran = RunCtl({"read", "all", "--port", sim.Device(), "-m", "N", "--json"});
        clean = Values(ran.out);
        if (ran.exit != 0 || clean.isEmpty()) {
            bench::Row(what, QStringLiteral("a clean read failed"), QStringLiteral("0 wrong"),
                       false);
            return;
        }
    }
    const QList<QStringList> extras{
        {}, {"--drop", "3"}, {"--bad-crc", "3"}, {"--noise"}, {"--drop", "2", "--bad-crc", "2"}};
    std::vector<QStringList> plan;
    for (int i = 0; static_cast<int>(plan.size()) < runs; ++i) {
        const int delay = (i % (kMaxDelayMs / kDelayStepMs + 1)) * kDelayStepMs;
        const QStringList extra = extras[(i / (kMaxDelayMs / kDelayStepMs + 1)) % extras.size()];
        plan.push_back(QStringList{"--delay", QString::number(delay)} + extra);
    }
    int right = 0, failed = 0, wrong = 0;
    QStringList wrongCases;
    std::size_t next = 0;
    std::vector<std::unique_ptr<Case>> running;
    QElapsedTimer clock;
    clock.start();
    while (next < plan.size() || !running.empty()) {
        while (next < plan.size() && static_cast<int>(running.size()) < parallel) {
            auto c = std::make_unique<Case>();
            c->faults = plan[next++];
            c->sim = std::make_unique<bench::SimProcess>();
            if (!c->sim->Start(module + c->faults, error)) {
                ++failed;
                continue;
            }
            c->run = std::make_unique<QProcess>();
            c->run->start(Ctl(), {"read", "all", "--port", c->sim->Device(), "-m", "N", "--json"});
            running.push_back(std::move(c));
        }
        bench::Wait(50);
        for (auto it = running.begin(); it != running.end();) {
            QProcess& p = *(*it)->run;
            if (p.state() != QProcess::NotRunning) {
                ++it;
                continue;
            }
            const int exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
            if (exit != 0) {
                ++failed;
            } else if (Values(p.readAllStandardOutput()) == clean) {
                ++right;
            } else {
                ++wrong;
                wrongCases << (*it)->faults.join(QLatin1Char(' '));
            }
            it = running.erase(it);
        }
    }
    bench::Info(QStringLiteral("read all under faults: runs, seconds"),
                QStringLiteral("%1 runs, %2 s").arg(plan.size()).arg(clock.elapsed() / 1000));
    bench::Row(what,
               QStringLiteral("%1 right, %2 failed, %3 wrong with exit 0%4")
                   .arg(right)
                   .arg(failed)
                   .arg(wrong)
                   .arg(wrongCases.isEmpty() ? QString()
                                             : QStringLiteral(" (") + wrongCases.join("; ") + ")"),
               QStringLiteral("0 wrong"), wrong == 0);
}

void ChatteringLine() {
    // read id on a chattering line: its job's time, and the program's.
    {
        Pty line;
        Chatter chatter(line, kChatterEveryMs);
        const Ran ran = RunCtl({"read", "id", "--port", line.Path(), "-m", "N", "--timeout",
                                QString::number(kResponseTimeoutMs), "--json"});
        const double job = QJsonDocument::fromJson(ran.out)
                               .object()["modules"]
                               .toArray()
                               .at(0)
                               .toObject()["elapsedMs"]
                               .toDouble();
        const double limit = kResponseTimeoutMs * kReadWithin;
        bench::Row(QStringLiteral("read id, chattering line, --timeout 500: the job"),
                   Ms(job) + QStringLiteral(", exit %1").arg(ran.exit),
                   QStringLiteral("<= ") + Ms(limit), ran.exit == 1 && job > 0 && job <= limit);
        bench::Info(QStringLiteral("read id, chattering line: the program, start included"),
                    Ms(ran.ms));
    }
    // scan at 9600 bit/s, silent and chattering.
    double silent = 0;
    {
        Pty line;
        silent = RunCtl({"scan", line.Path(), "--baud", "9600"}).ms;
    }
    Pty line;
    Chatter chatter(line, kChatterEveryMs);
    const Ran busy = RunCtl({"scan", line.Path(), "--baud", "9600"});
    bench::Row(QStringLiteral("scan at 9600 bit/s, chattering line against a silent one"),
               Ms(busy.ms) + QStringLiteral(" against ") + Ms(silent), QStringLiteral("<= 1.5 x"),
               busy.ms <= silent * kScanWithin);
    const Ran all = RunCtl({"scan", line.Path()});
    Pty quiet;
    const Ran allSilent = RunCtl({"scan", quiet.Path()});
    bench::Row(QStringLiteral("scan at every setting, chattering line against a silent one"),
               Ms(all.ms) + QStringLiteral(" against ") + Ms(allSilent.ms),
               QStringLiteral("<= 1.5 x"), all.ms <= allSilent.ms * kScanWithin);
}

void FloodMemory() {
    std::vector<std::unique_ptr<Pty>> lines;
    QStringList ports;
    for (int i = 0; i < kPorts; ++i) {
        lines.push_back(std::make_unique<Pty>());
        ports << lines.back()->Path();
    }
    Chatter flood(*lines.front(), 0);
    const Ran ran = RunCtl({"scan", "--port", ports.join(QLatin1Char(',')), "--baud", "9600"});
    bench::Row(QStringLiteral("scan of 4 ports, one flooded: peak memory"),
               QString::number(ran.peakMiB, 'f', 1) + QStringLiteral(" MiB in ") + Ms(ran.ms),
               QStringLiteral("< 64 MiB"), ran.peakMiB > 0 && ran.peakMiB < kMemoryMiB);
}

void FoundAt9600() {
    bench::SimProcess sim;
    QString error;
    if (!sim.Start({"--model", "K"}, error)) {
        bench::Row(QStringLiteral("scan finds 9600-N-1"), error, QStringLiteral("<= 1000 ms"),
                   false);
        return;
    }
    const Ran ran = RunCtl({"scan", sim.Device()});
    bench::Row(
        QStringLiteral("scan finds a module at 9600-N-1, clean line, program start included"),
        Ms(ran.ms) + QStringLiteral(", exit %1").arg(ran.exit),
        QStringLiteral("<= ") + Ms(kFoundWithinMs), ran.exit == 0 && ran.ms <= kFoundWithinMs);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption runs("runs", QString(), "N", "200");
    const QCommandLineOption parallel("parallel", QString(), "N", "4");
    const QCommandLineOption readsOnly("reads-only");
    parser.addOptions({runs, parallel, readsOnly});
    parser.process(app);
    if (!parser.isSet(readsOnly)) {
        FoundAt9600();
        ChatteringLine();
        FloodMemory();
    }
    ReadUnderFaults(parser.value(runs).toInt(), parser.value(parallel).toInt());
    return 0;
}
