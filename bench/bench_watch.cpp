// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl watch left running against qtm830-sim with noise and dropped
// requests at 115200 bit/s and a reading every 100 ms: its resident memory
// over the run, and every reply the simulator sent against the readings
// watch printed. QTM830_SOAK_SECONDS sets the run's length (default 600).
#include "bench/benchutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Returns the resident memory of process pid in bytes, or -1 once its status cannot be opened or
// holds no VmRSS line, as when the process has ended. The kernel gives the figure in kB after
// padding, hence the trim before the split: "VmRSS:   20480 kB" yields 20480 * 1024 = 20971520.
std::int64_t RssOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIsSet("QTM830_SOAK_SECONDS")
                            ? qEnvironmentVariableIntValue("QTM830_SOAK_SECONDS")
                            : 600;
    QTemporaryDir dir;
    const QString link = dir.filePath("module");
    QProcess sim;
    sim.setStandardErrorFile(dir.filePath("sim.log"));
    // The link lies in the temporary folder, so watch can be given a port name known beforehand.
    // The log this process writes to standard error is what the counts of sent and dropped frames
    // are taken from.
    sim.start(
        bench::ProgramDir() + QStringLiteral("/qtm830-sim"),
        {"--model", "N", "--baud", "115200", "--noise", "--drop", "50", "-v", "--link", link});
    if (!sim.waitForReadyRead(5000)) {
        bench::Pending(QStringLiteral("watch soak"), QString(), QStringLiteral("no simulator"));
        return 1;
    }
    QProcess watch;
    watch.setStandardOutputFile(dir.filePath("watch.jsonl"));
    watch.setStandardErrorFile(dir.filePath("watch.err"));
    watch.start(bench::ProgramDir() + QStringLiteral("/qtm830ctl"),
                {"watch", "--port", link, "-m", "N", "-b", "115200", "--interval", "100",
                 "--duration", QStringLiteral("%1s").arg(seconds), "--json"});
    watch.waitForStarted();
    // Taken while watch runs, because QProcess gives 0 for a process that has ended.
    const qint64 pid = watch.processId();
    std::int64_t afterMinute = -1, peak = 0, last = 0;
    QElapsedTimer clock;
    clock.start();
    while (watch.state() != QProcess::NotRunning) {
        // The timeout doubles as the sampling period: one memory sample a second, with an early
        // return when watch exits.
        watch.waitForFinished(1000);
        const std::int64_t rss = RssOf(pid);
        // A sample that comes too late, after the exit, must not overwrite the last real figure.
        if (rss <= 0)
            continue;
        last = rss;
        peak = std::max(peak, rss);
        // The baseline leaves out the growth of starting up and is set once. A 600 s run takes it
        // at 60 s, a 20 s run at 10 s, so short runs have one too.
        if (afterMinute < 0 && clock.elapsed() >= std::min(60, seconds / 2) * 1000)
            afterMinute = rss;
    }
    // Stopped only after watch has ended, and before its log is read, so that the counts cover the
    // whole run.
    sim.terminate();
    sim.waitForFinished(3000);

    QFile records(dir.filePath("watch.jsonl"));
    records.open(QIODevice::ReadOnly);
    int readings = 0, ch = 0, module = 0;
    for (const QByteArray& line : records.readAll().split('\n')) {
        // The newline after the last record leaves an empty piece that would count as a reading.
        if (line.isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        ++readings;
        // A null field still makes a reading but not a received reply. A dropped request therefore
        // adds to neither side of the comparison below.
        ch += record["ch1"].isNull() ? 0 : 1;
        module += record["module"].isNull() ? 0 : 1;
    }
    QFile log(dir.filePath("sim.log"));
    log.open(QIODevice::ReadOnly);
    const QByteArray simLog = log.readAll();
    // The third byte of a Modbus read reply is its data length: 4 bytes carry two registers and 2
    // bytes carry one, which tells the two kinds of reply apart.
    const int sentCh = static_cast<int>(simLog.count("sent: 01 03 04"));
    const int sentModule = static_cast<int>(simLog.count("sent: 01 03 02"));
    const int dropped = static_cast<int>(simLog.count("dropped"));

    const QString what =
        QStringLiteral("watch, %1 s at 115200 bit/s every 100 ms, simulator with --noise --drop 50")
            .arg(seconds);
    bench::Info(what + QStringLiteral(": readings"),
                QStringLiteral("%1 of %2 due, %3 requests dropped by the simulator")
                    .arg(readings)
                    .arg(seconds * 10)
                    .arg(dropped));
    const int lost = (sentCh - ch) + (sentModule - module);
    bench::Row(what + QStringLiteral(": replies sent by the simulator and not in a record"),
               QStringLiteral("%1 (CH1/CH2 %2 sent, %3 printed; module %4 sent, %5 printed)")
                   .arg(lost)
                   .arg(sentCh)
                   .arg(ch)
                   .arg(sentModule)
                   .arg(module),
               QStringLiteral("0"), lost == 0);
    // Measured from the baseline to the last sample. The peak is printed but does not decide the
    // verdict.
    const double growth = bench::MiB(last - afterMinute);
    bench::Row(what + QStringLiteral(": resident memory growth after the first minute"),
               QStringLiteral("%1 MiB (%2 MiB then, %3 MiB at the end, peak %4 MiB)")
                   .arg(growth, 0, 'f', 2)
                   .arg(bench::MiB(afterMinute), 0, 'f', 1)
                   .arg(bench::MiB(last), 0, 'f', 1)
                   .arg(bench::MiB(peak), 0, 'f', 1),
               QStringLiteral("< 1 MiB"), growth < 1.0);
    return 0;
}
