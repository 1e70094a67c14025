// SPDX-License-Identifier: GPL-3.0-or-later
// "读取所有" temperatures against the simulated module, end to end: the main
// window opens COM1 through its own controls, and the button is clicked again
// and again. Between the window and qtm830-sim a line relay lets every byte
// take its time on the line at the chosen speed, and notes when the reply's
// last byte was complete.
//
// For every request: from that last byte to both fields painted with their
// values, and from the click to the same moment. The window's own rhythm
// takes the burst at the first poll after it arrived (0 to 50 ms), ends it at
// the third poll after that (150 ms) and decodes it after the 300 ms settle;
// what the window adds beyond that rhythm is the figure with a target.
//
// With --path ctl, the same read as qtm830ctl makes it, without a window: the
// master frames the reply by its expected length and the request queue judges
// and decodes it. Timed from the reply's last byte to its values decoded, and
// beside it the master alone, decoding what it framed (qtm830ctl's path before
// the queue): the queue may add at most 10 ms to that.
//
//   bench_latency --baud 115200 [--samples 100] [--path window|ctl]
//
// QTM830_BENCH_SIM_ARGS adds options of qtm830-sim, for instance "-v" to trace
// every frame it hears and sends.
#include "app/startup.h"
#include "bench/benchutil.h"
#include "bench/linerelay.h"
#include "link/link.h"
#include "master/master.h"
#include "protocol/parameters.h"
#include "serial/pcomm/pcomm.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <random>

namespace {

constexpr int kPollMs = 50;
constexpr int kBurstEndPolls = 3;
constexpr int kSettleMs = 300;
constexpr double kMedianTargetMs = 10;
constexpr double kP99TargetMs = 25;
// A request whose fields are not shown by then counts as lost.
constexpr int kSampleTimeoutMs = 3000;
// What the request queue may add to the master alone on qtm830ctl's path.
constexpr double kQueueAddsAtMostMs = 10;

// qtm830ctl's path on the relay's tool side: reads of both temperatures, in
// turn through the request queue and by the master alone, each timed from the
// reply's last byte to its values decoded.
int CtlPath(bench::LineRelay& relay, int baud, int samples) {
    const QString what = QStringLiteral("qtm830ctl's read of CH1 and CH2 at %1 bit/s: reply's "
                                        "last byte to values decoded, through the request queue")
                             .arg(baud);
    const QString target =
        QStringLiteral("median <= the master alone's + %1 ms").arg(kQueueAddsAtMostMs);
    sio_SetPortList({QString::fromStdString(relay.ToolPath())});
    links::Link line(links::Framing::Length);
    master::Master& master = line.Master();
    if (line.Open(1, {baud, master::Parity::None, 1}) != master::PortStatus::Ok) {
        bench::Row(what, QStringLiteral("the relay's port did not open"), target, false);
        return 1;
    }
    const protocol::Command& row = protocol::FindRow(protocol::Op::ReadChannels);
    const int model = protocol::ModelN;
    const ByteArray frame =
        master::ReadRequest(1, protocol::RowAddress(row, model, false), row.count);

    std::int64_t decodedAt = 0;
    std::size_t decoded = 0;
    QObject::connect(&line.Queue(), &requests::Queue::finished,
                     [&](const requests::Request& asked, const requests::Outcome& outcome) {
                         if (!outcome.Answered())
                             return;
                         decoded =
                             protocol::DecodeParameters(*asked.command, *outcome.check.registers,
                                                        asked.model, asked.tempHigh)
                                 .size();
                         decodedAt = bench::NowNs();
                     });
    bool alone = false;
    QObject::connect(&master, &master::Master::finished, [&](const master::Exchange& exchange) {
        if (!alone || !exchange.Answered())
            return;
        decoded = protocol::DecodeParameters(row, *exchange.check.registers, model, false).size();
        decodedAt = bench::NowNs();
    });

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(20, 70);
    std::vector<double> queued, direct;
    int lost = 0;
    for (int i = 0; i < 2 * samples; ++i) {
        bench::Wait(pause(random));
        alone = i % 2 == 1;
        decoded = 0;
        const std::int64_t before = relay.LastByteToToolNs();
        if (alone) {
            master.Send(frame);
        } else {
            requests::Request request = links::Link::Asked(frame, 0);
            request.command = &row;
            request.model = model;
            line.Submit(std::move(request));
        }
        if (!bench::WaitFor([&] { return decoded == 2; }, kSampleTimeoutMs) ||
            relay.LastByteToToolNs() == before) {
            std::fprintf(stderr, "request %d: no values decoded\n", i + 1);
            ++lost;
            continue;
        }
        const double ms = bench::Ms(decodedAt - relay.LastByteToToolNs());
        std::fprintf(stderr, "request %d (%s): decoded after %.2f ms\n", i + 1,
                     alone ? "master alone" : "queue", ms);
        (alone ? direct : queued).push_back(ms);
    }
    if (queued.empty() || direct.empty()) {
        bench::Row(what, QStringLiteral("no reply was decoded"), target, false);
        return 1;
    }
    const double median = bench::Median(queued);
    const double medianAlone = bench::Median(direct);
    bench::Row(what,
               QStringLiteral("median %1 ms, p99 %2 ms (%3 requests%4); master alone: median "
                              "%5 ms, p99 %6 ms")
                   .arg(median, 0, 'f', 2)
                   .arg(bench::Percentile(queued, 99), 0, 'f', 2)
                   .arg(queued.size())
                   .arg(lost ? QStringLiteral(", %1 lost").arg(lost) : QString())
                   .arg(medianAlone, 0, 'f', 2)
                   .arg(bench::Percentile(direct, 99), 0, 'f', 2),
               target, median <= medianAlone + kQueueAddsAtMostMs && lost == 0);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addOption({"baud", "Line speed.", "B", "115200"});
    parser.addOption({"samples", "Requests to time.", "N", "100"});
    parser.addOption({"path", "window, or ctl for qtm830ctl's.", "PATH", "window"});
    parser.process(app);
    const int baud = parser.value("baud").toInt();
    const int samples = std::max(1, parser.value("samples").toInt());
    const bool ctlPath = parser.value("path") == QLatin1String("ctl");

    const QString what =
        QStringLiteral("\"读取所有\" at %1 bit/s: reply's last byte to both fields "
                       "shown, beyond the 450-500 ms rhythm")
            .arg(baud);
    const QString target =
        QStringLiteral("median <= %1 ms, p99 <= %2 ms").arg(kMedianTargetMs).arg(kP99TargetMs);

    QString error;
    bench::SimProcess sim;
    if (!sim.Start(
            QStringList{"--model", "N", "--baud", QString::number(baud)} +
                qEnvironmentVariable("QTM830_BENCH_SIM_ARGS").split(u' ', Qt::SkipEmptyParts),
            error)) {
        bench::Row(what, error, target, false);
        return 1;
    }
    bench::LineRelay relay;
    std::string relayError;
    if (!relay.Open(sim.Device().toStdString(), relayError)) {
        bench::Row(what, QString::fromStdString(relayError), target, false);
        return 1;
    }
    relay.Start();
    if (ctlPath) {
        const int status = CtlPath(relay, baud, samples);
        sim.Stop();
        return status;
    }
    qputenv("QTM830_PORTS", QByteArray::fromStdString(relay.ToolPath()));

    frmMain* window = ShowMainWindow();
    bench::WaitFor([window] { return window->isVisible(); }, 2000);
    bench::Wait(200);
    error = bench::OpenPortInWindow(window, baud);
    if (!error.isEmpty()) {
        bench::Pending(what, target, error);
        bench::Pending(
            QStringLiteral("\"读取所有\" at %1 bit/s: click to both fields shown").arg(baud),
            QStringLiteral("-"), error);
        return 0;
    }

    bench::FieldsShown shown(window);
    std::vector<std::int64_t> polls;
    QObject::connect(window->findChild<timing::Timer*>("timerPCComm"), &timing::Timer::timeout,
                     window, [&polls] { polls.push_back(bench::NowNs()); });

    std::mt19937 random(12345);
    // Clicks fall at every phase of the poll.
    std::uniform_int_distribution<int> pause(100, 100 + kPollMs);
    std::vector<double> latency, beyond, clickToField;
    int lost = 0;
    for (int i = 0; i < samples; ++i) {
        bench::Wait(pause(random));
        const std::int64_t before = relay.LastByteToToolNs();
        shown.Arm();
        const std::int64_t click = bench::NowNs();
        bench::Click(window, "Command12");
        if (!bench::WaitFor([&] { return shown.Done(); }, kSampleTimeoutMs)) {
            std::fprintf(stderr, "request %d: fields not shown within %d ms\n", i + 1,
                         kSampleTimeoutMs);
            ++lost;
            continue;
        }
        const std::int64_t last = relay.LastByteToToolNs();
        if (last == before || last < click) {
            std::fprintf(stderr, "request %d: fields shown, but no reply went over the line\n",
                         i + 1);
            ++lost;
            continue;
        }
        const auto poll = std::lower_bound(polls.begin(), polls.end(), last);
        if (poll == polls.end()) {
            std::fprintf(stderr, "request %d: no poll after the reply\n", i + 1);
            ++lost;
            continue;
        }
        const double rhythmMs = bench::Ms(*poll - last) + kBurstEndPolls * kPollMs + kSettleMs;
        const double ms = bench::Ms(shown.AtNs() - last);
        std::fprintf(stderr,
                     "request %d: first poll after %.1f ms, shown after %.1f ms, beyond %.1f ms\n",
                     i + 1, bench::Ms(*poll - last), ms, ms - rhythmMs);
        latency.push_back(ms);
        beyond.push_back(ms - rhythmMs);
        clickToField.push_back(bench::Ms(shown.AtNs() - click));
    }
    sim.Stop();

    if (latency.empty()) {
        bench::Row(what, QStringLiteral("no reply was shown (%1 requests)").arg(samples), target,
                   false);
        return 1;
    }
    const double medianBeyond = bench::Median(beyond);
    const double p99Beyond = bench::Percentile(beyond, 99);
    bench::Row(what,
               QStringLiteral("beyond: median %1 ms, p99 %2 ms; whole: median %3 ms, p99 %4 ms "
                              "(%5 requests%6)")
                   .arg(medianBeyond, 0, 'f', 1)
                   .arg(p99Beyond, 0, 'f', 1)
                   .arg(bench::Median(latency), 0, 'f', 1)
                   .arg(bench::Percentile(latency, 99), 0, 'f', 1)
                   .arg(latency.size())
                   .arg(lost ? QStringLiteral(", %1 lost").arg(lost) : QString()),
               target, medianBeyond <= kMedianTargetMs && p99Beyond <= kP99TargetMs && lost == 0);
    bench::Info(QStringLiteral("\"读取所有\" at %1 bit/s: click to both fields shown").arg(baud),
                QStringLiteral("median %1 ms, p99 %2 ms")
                    .arg(bench::Median(clickToField), 0, 'f', 1)
                    .arg(bench::Percentile(clickToField, 99), 0, 'f', 1));
    return 0;
}
