// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl as a program against qtm830-sim, timed from outside as a script
// would call it:
//
// - "read all" of a QTM830N at 115200 bit/s, process start included, against
//   mbpoll reading the same registers one process per request. The requests
//   are the window's: one per read row of the request table, as a script that
//   reads each parameter with mbpoll makes them. mbpoll sending qtm830ctl's own
//   joined requests is shown beside it.
// - "read all" at 9600 bit/s through the line relay, which lets every byte take
//   its time on the line, against the bound of the frames' wire time plus the
//   module's turnaround for each request. The turnaround is the simulator's,
//   measured by a master on a bare pseudo-terminal; the time is the module's
//   job as qtm830ctl reports it (port opened to port closed).
// - "apply" of a full profile, with its restart to another station and speed,
//   to 4 simulated modules at once against the same to one.
//
//   bench_ctl [--runs 3]
#include "bench/benchutil.h"
#include "bench/linerelay.h"
#include "ctl/plan.h"
#include "master/master.h"
#include "protocol/frame.h"
#include "serial/pcomm/pcomm.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr double kFasterThanMbpoll = 5;
constexpr double kWithinBound = 1.5;
constexpr double kParallelWithin = 1.5;
constexpr int kModules = 4;
constexpr int kTurnaroundSamples = 20;
constexpr int kProcessTimeoutMs = 60000;

struct Ran {
    int exit = -1;
    double ms = 0;
    QByteArray out;
};

Ran RunProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForFinished(kProcessTimeoutMs))
        process.kill();
    Ran ran;
    ran.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    ran.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = process.readAllStandardOutput();
    return ran;
}

QString Ctl() {
    return bench::ProgramDir() + QStringLiteral("/qtm830ctl");
}

QString Ms(double ms) {
    return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

std::vector<const protocol::Parameter*> EveryParameter(int model) {
    std::vector<const protocol::Parameter*> all;
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        if (protocol::ModelHas(parameter, model))
            all.push_back(&parameter);
    }
    return all;
}

struct Read {
    std::uint16_t address;
    std::uint16_t count;
};

// The window's requests for every parameter: one per read row.
std::vector<Read> WindowReads(int model) {
    std::vector<Read> reads;
    for (const protocol::Command* row : ctl::ReadRows(EveryParameter(model)))
        reads.push_back({protocol::RowAddress(*row, model, false), row->count});
    return reads;
}

// qtm830ctl's own requests for every parameter: adjacent rows joined.
std::vector<Read> JoinedReads(int model) {
    std::vector<Read> reads;
    for (const ctl::ReadBatch& batch :
         ctl::ReadBatches(ctl::ReadRows(EveryParameter(model)), model, false))
        reads.push_back({batch.address, batch.count});
    return reads;
}

// The time of mbpoll reading each request once, one process each; -1 on a failure.
double MbpollMs(const QString& device, int baud, const std::vector<Read>& reads) {
    double total = 0;
    for (const Read& read : reads) {
        const Ran ran = RunProgram(QStringLiteral("mbpoll"),
                                   {"-m", "rtu", "-a", "1", "-b", QString::number(baud), "-P",
                                    "none", "-t", "4", "-0", "-r", QString::number(read.address),
                                    "-c", QString::number(read.count), "-1", "-o", "1", device});
        if (ran.exit != 0)
            return -1;
        total += ran.ms;
    }
    return total;
}

void ReadAgainstMbpoll(int runs) {
    const QString what =
        QStringLiteral("qtm830ctl \"read all\", QTM830N at 115200 bit/s, against mbpoll one "
                       "process per request of the window");
    const QString target = QStringLiteral(">= %1 times faster").arg(kFasterThanMbpoll);
    QString error;
    bench::SimProcess sim;
    if (!sim.Start({"--model", "N", "--baud", "115200"}, error)) {
        bench::Row(what, error, target, false);
        return;
    }
    const QStringList arguments{"read",    "all", "--port", sim.Device(),
                                "--model", "N",   "--baud", "115200"};
    RunProgram(Ctl(), arguments); // the program's files into the cache
    std::vector<double> ctl;
    for (int i = 0; i < 10 * runs; ++i) {
        const Ran ran = RunProgram(Ctl(), arguments);
        if (ran.exit != 0) {
            bench::Row(what, QStringLiteral("qtm830ctl failed: ") + QString::fromUtf8(ran.out),
                       target, false);
            return;
        }
        ctl.push_back(ran.ms);
    }
    if (QProcess::execute(QStringLiteral("mbpoll"), {"-V"}) < 0) {
        bench::Pending(what, target, QStringLiteral("mbpoll is not installed"));
        return;
    }
    const std::vector<Read> window = WindowReads(protocol::ModelN);
    const std::vector<Read> joined = JoinedReads(protocol::ModelN);
    std::vector<double> mbpollWindow, mbpollJoined;
    for (int i = 0; i < 2 * runs; ++i) {
        mbpollWindow.push_back(MbpollMs(sim.Device(), 115200, window));
        mbpollJoined.push_back(MbpollMs(sim.Device(), 115200, joined));
        if (mbpollWindow.back() < 0 || mbpollJoined.back() < 0) {
            bench::Row(what, QStringLiteral("mbpoll failed"), target, false);
            return;
        }
    }
    const double ours = bench::Median(ctl);
    const double theirs = bench::Median(mbpollWindow);
    const double ratio = theirs / ours;
    bench::Row(what,
               QStringLiteral("%1 times (qtm830ctl %2 for %3 requests; mbpoll %4 = %5 x %6)")
                   .arg(ratio, 0, 'f', 1)
                   .arg(Ms(ours))
                   .arg(joined.size())
                   .arg(Ms(theirs))
                   .arg(window.size())
                   .arg(Ms(theirs / static_cast<double>(window.size()))),
               target, ratio >= kFasterThanMbpoll);
    bench::Info(QStringLiteral("the same, mbpoll sending qtm830ctl's %1 joined requests")
                    .arg(joined.size()),
                QStringLiteral("%1 times (mbpoll %2)")
                    .arg(bench::Median(mbpollJoined) / ours, 0, 'f', 1)
                    .arg(Ms(bench::Median(mbpollJoined))));
}

// The simulator's turnaround at a speed: from a request's last byte to the
// reply's first, seen by a master on a bare pseudo-terminal (no wire time).
double TurnaroundMs(int baud, QString& error) {
    bench::SimProcess sim;
    if (!sim.Start({"--model", "N", "--baud", QString::number(baud)}, error))
        return -1;
    sio_SetPortList({sim.Device()});
    master::Master m;
    if (m.Open(1, {baud, master::Parity::None, 1}) != master::PortStatus::Ok) {
        error = QStringLiteral("cannot open the simulator's device");
        return -1;
    }
    std::vector<double> first;
    bool done = false;
    QObject::connect(&m, &master::Master::finished, [&](const master::Exchange& e) {
        if (e.Answered())
            first.push_back(e.firstByteMs);
        done = true;
    });
    for (int i = 0; i < kTurnaroundSamples; ++i) {
        done = false;
        m.Send(master::ReadRequest(1, 0x0021));
        bench::WaitFor([&] { return done; }, 5000);
    }
    m.Close();
    sio_ResetPortTable();
    if (first.empty()) {
        error = QStringLiteral("the simulator did not answer");
        return -1;
    }
    return bench::Median(first);
}

void ReadAgainstBound(int runs) {
    constexpr int kBaud = 9600;
    const QString what =
        QStringLiteral("qtm830ctl \"read all\", QTM830N at 9600 bit/s on a paced line, against "
                       "wire time + module turnaround");
    const QString target = QStringLiteral("<= %1 x the bound").arg(kWithinBound);
    QString error;
    const double turnaround = TurnaroundMs(kBaud, error);
    if (turnaround < 0) {
        bench::Row(what, error, target, false);
        return;
    }
    bench::SimProcess sim;
    bench::LineRelay relay;
    std::string relayError;
    if (!sim.Start({"--model", "N"}, error) ||
        !relay.Open(sim.Device().toStdString(), relayError)) {
        bench::Row(what, error + QString::fromStdString(relayError), target, false);
        return;
    }
    relay.Start();
    const QString device = QString::fromStdString(relay.ToolPath());

    const master::LineSetting line{kBaud, master::Parity::None, 1};
    const std::vector<Read> reads = JoinedReads(protocol::ModelN);
    double wire = 0;
    for (const Read& read : reads)
        wire += master::CharactersMs(line, protocol::kRequestSize) +
                master::CharactersMs(line, protocol::kReadReplyOverhead +
                                               protocol::kRegisterSize * read.count);
    const double bound = wire + static_cast<double>(reads.size()) * turnaround;

    std::vector<double> job, process;
    for (int i = 0; i < 3 * runs; ++i) {
        const Ran ran = RunProgram(Ctl(), {"read", "all", "--port", device, "-m", "N", "--json"});
        const QJsonObject module =
            QJsonDocument::fromJson(ran.out).object()["modules"].toArray().at(0).toObject();
        if (ran.exit != 0 || module["requests"].toInt() != static_cast<int>(reads.size())) {
            bench::Row(what, QStringLiteral("qtm830ctl failed: ") + QString::fromUtf8(ran.out),
                       target, false);
            return;
        }
        job.push_back(module["elapsedMs"].toDouble());
        process.push_back(ran.ms);
    }
    const double ours = bench::Median(job);
    bench::Row(what,
               QStringLiteral("%1 x (%2 against %3 = wire %4 + %5 x turnaround %6)")
                   .arg(ours / bound, 0, 'f', 2)
                   .arg(Ms(ours), Ms(bound), Ms(wire))
                   .arg(reads.size())
                   .arg(Ms(turnaround)),
               target, ours / bound <= kWithinBound);
    bench::Info(QStringLiteral("the same, the whole qtm830ctl process"),
                Ms(bench::Median(process)));
}

bool WriteProfile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

void ApplyInParallel(int runs) {
    const QString what = QStringLiteral(
        "qtm830ctl \"apply\" of a full profile with a restart, 4 modules at once against one");
    const QString target = QStringLiteral("<= %1 x the time for one").arg(kParallelWithin);
    QTemporaryDir dir;
    // There and back: each apply moves the modules to the other station and speed.
    const QString there = dir.filePath(QStringLiteral("there.ini"));
    const QString back = dir.filePath(QStringLiteral("back.ini"));
    if (!WriteProfile(there,
                      "[module]\nmodel = N\noffset1 = 0.25\noffset2 = -0.25\nb1 = 3900\n"
                      "b2 = 3900\nstation = 2\nspeed = 19200\nstop = 1.0\nparity = NONE\n") ||
        !WriteProfile(back, "[module]\nmodel = N\noffset1 = 0\noffset2 = 0\nb1 = 3950\n"
                            "b2 = 3950\nstation = 1\nspeed = 9600\nstop = 1.0\nparity = NONE\n")) {
        bench::Row(what, QStringLiteral("cannot write the profiles"), target, false);
        return;
    }
    std::vector<std::unique_ptr<bench::SimProcess>> sims;
    QStringList devices;
    QString error;
    for (int i = 0; i < kModules; ++i) {
        sims.push_back(std::make_unique<bench::SimProcess>());
        if (!sims.back()->Start({"--model", "N"}, error)) {
            bench::Row(what, error, target, false);
            return;
        }
        devices << sims.back()->Device();
    }
    const auto apply = [&](const QStringList& ports, bool forth) {
        return RunProgram(Ctl(), {"apply", forth ? there : back, "--port", ports.join(','), "-a",
                                  forth ? "1" : "2", "-b", forth ? "9600" : "19200"});
    };
    // One module there and back, then all four there and back: every apply restarts.
    std::vector<double> one, all;
    for (int i = 0; i < runs; ++i) {
        for (const QStringList& ports : {QStringList{devices.front()}, devices}) {
            for (bool forth : {true, false}) {
                const Ran ran = apply(ports, forth);
                if (ran.exit != 0) {
                    bench::Row(what,
                               QStringLiteral("qtm830ctl failed: ") + QString::fromUtf8(ran.out),
                               target, false);
                    return;
                }
                (ports.size() == 1 ? one : all).push_back(ran.ms);
            }
        }
    }
    const double ratio = bench::Median(all) / bench::Median(one);
    bench::Row(what,
               QStringLiteral("%1 x (4 modules %2, one %3)")
                   .arg(ratio, 0, 'f', 2)
                   .arg(Ms(bench::Median(all)), Ms(bench::Median(one))),
               target, ratio <= kParallelWithin);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"runs", "Repeats of each measurement, times a few.", "N", "3"});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());
    // Process start weighs more in qtm830ctl's figure than in mbpoll's: on a
    // busy machine the first row means less.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        bench::Info(QStringLiteral("load average at the start of bench_ctl (1, 5, 15 min)"),
                    QString::fromLatin1(load.readAll()).section(QLatin1Char(' '), 0, 2));
    ReadAgainstMbpoll(runs);
    ReadAgainstBound(runs);
    ApplyInParallel(runs);
    return 0;
}
