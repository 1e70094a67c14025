// SPDX-License-Identifier: GPL-3.0-or-later
// Network ports against the same simulated modules on a pseudo-terminal, all on
// loopback: what a device server or a gateway costs on top of the line. Google
// Benchmark times each path (manual time, one sample per iteration); the
// ratios with their goals come after its report, as result rows.
//
//  - `read all`: the five reads qtm830ctl sends for a QTM830N (as its -v shows
//    them), through one link, on qtm830-sim's pseudo-terminal at 9600-N-1,
//    through Debian's ser2net raw in front of it with the README's example
//    settings (9600n81, local, kickolduser, chardelay: false), and to
//    qtm830-sim --modbus-tcp.
//  - The finder on a silent line: on a pseudo-terminal of its own, and through
//    ser2net's RFC 2217 accepter in front of another, where each setting is
//    set at the far end. Both try the same settings: a pseudo-terminal cannot
//    carry parity, and the finder skips what a port cannot carry, so it is
//    told to send those candidates all the same (framed without parity, as the
//    window's own port does); and the serial layer cannot set 43000 and 56000,
//    so both try the 60 settings of the other speeds. Through RFC 2217 all 72
//    settings of the table are timed as well, for the record.
//  - The bus sweep of stations 1-247 at 115200-N-1 (`scan --bus`, the line
//    fixed, so only the stations vary) over three modules (N at 1, K at 7, P
//    at 200): on a pseudo-terminal behind the paced line relay, so frames take
//    their wire time, and through qtm830-sim's Modbus TCP gateway in front of
//    the same bus. The simulated gateway answers a silent station with
//    exception 0B at once; a real one waits for its own line first.
//
//   bench_network [--runs 1] [--benchmark_filter=...]
#include "bench/benchutil.h"
#include "bench/linerelay.h"
#include "detect/finder.h"
#include "link/link.h"
#include "master/master.h"
#include "master/transport.h"
#include "net/address.h"
#include "net/tcptransport.h"
#include "protocol/registers.h"
#include "serial/global.h"
#include "serial/pcomm/pcomm.h"
#include "tests/net/peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace {

using master::LineSetting;
using master::Parity;

constexpr LineSetting k9600{9600, Parity::None, 1};
constexpr LineSetting k115200{115200, Parity::None, 1};
constexpr double kReadAllGoal = 1.2;
constexpr double kFinderGoal = 1.3;
constexpr double kBusSweepGoal = 1.2;
// Rounds of `read all` for each run asked; a round is about 30 ms.
constexpr int kReadAllRounds = 50;
constexpr int kScanTimeoutMs = 120000;
constexpr std::size_t kBusModules = 3;
constexpr int kStation = 1;
// The README's ser2net example: what the line brings is sent on at once.
const QString kSer2netOptions = QStringLiteral("    chardelay: false\n");

// The reads of `qtm830ctl read all --model N`.
const std::vector<std::pair<std::uint16_t, std::uint16_t>> kReadAllN = {
    {0x001E, 6}, {0x0028, 2}, {0x01F4, 2}, {0x0258, 2}, {0x0668, 2}};

enum class Path {
    Pty,        // the module's pseudo-terminal, or the relay's in front of it
    Ser2netRaw, // tcp:// to ser2net's raw accepter
    Rfc2217,    // rfc2217:// to ser2net's telnet(rfc2217) accepter
    Rfc2217All, // the same, every speed of the table
    ModbusTcp,  // modbus-tcp:// to qtm830-sim itself
};

// Each benchmark's samples in milliseconds, and what its scans tried and found.
struct Samples {
    std::vector<double> ms;
    int tried = 0;
    std::size_t found = 0;
    bool ok = true;
};
std::map<std::string, Samples>& Results() {
    static std::map<std::string, Samples> results;
    return results;
}

int g_runs = 1;

double MsSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// What the far ends told (an option refused or left unanswered): a figure
// taken at a line the far end did not set would be no figure. Told on the
// finder's thread.
std::atomic<int> g_notices{0};

// A port number the finder and a link open, for a network address.
int NetworkPort(const net::Address& address) {
    return master::AddPort(net::AddressName(address), [address] {
        std::unique_ptr<net::SocketTransport> transport = net::TransportFor(address);
        transport->SetNotice([](const QString& text) {
            std::fprintf(stderr, "bench_network: %s\n", qPrintable(text));
            ++g_notices;
        });
        return std::unique_ptr<master::Transport>(std::move(transport));
    });
}

// The serial layer's port 1 as device.
int SerialPort(const QString& device) {
    qputenv("QTM830_PORTS", device.toLocal8Bit());
    sio_ResetPortTable();
    return 1;
}

net::Address Loopback(net::Kind kind, int port) {
    return net::Address{kind, QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(port)};
}

// The address qtm830-sim --modbus-tcp prints ("127.0.0.1:PORT") as a port.
std::optional<net::Address> ModbusTcpOf(const bench::SimProcess& sim) {
    return net::ParseAddress(QStringLiteral("modbus-tcp://") + sim.Device());
}

void Fail(benchmark::State& state, Samples& samples, const char* why) {
    samples.ok = false;
    state.SkipWithError(why);
}

void BM_ReadAll(benchmark::State& state, Path path, const std::string& name) {
    Samples& samples = Results()[name];
    QString error;
    bench::SimProcess sim;
    QStringList module = {"--model", "N", "--baud", QString::number(k9600.baud)};
    if (path == Path::ModbusTcp)
        module << "--modbus-tcp"
               << "127.0.0.1:0";
    if (!sim.Start(module, error))
        return Fail(state, samples, "qtm830-sim did not start");
    std::unique_ptr<peers::Ser2net> ser2net;
    links::Link link(links::Framing::Length);
    serial::PortStatus opened = serial::PortStatus::OpenFailed;
    if (path == Path::Pty) {
        opened = link.Open(SerialPort(sim.Device()), k9600);
    } else if (path == Path::Ser2netRaw) {
        ser2net = std::make_unique<peers::Ser2net>(QStringLiteral("tcp"), sim.Device(),
                                                   QStringLiteral("9600n81"), kSer2netOptions);
        if (ser2net->Port() == 0)
            return Fail(state, samples, "ser2net did not come up");
        opened =
            link.Open(net::TransportFor(Loopback(net::Kind::RtuOverTcp, ser2net->Port())), k9600);
    } else if (const std::optional<net::Address> address = ModbusTcpOf(sim)) {
        opened = link.Open(net::TransportFor(*address), k9600);
    }
    if (opened != serial::PortStatus::Ok)
        return Fail(state, samples, "the link did not open");
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (const auto& [address, count] : kReadAllN) {
            if (!link.Ask(links::Link::Asked(master::ReadRequest(kStation, address, count), 0))
                     .Answered())
                return Fail(state, samples, "a read went unanswered");
        }
        const double ms = MsSince(clock);
        samples.ms.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    link.Close();
}

struct Scan {
    bool ended = false;
    double ms = 0;
    detect::PortResult result;
};

Scan RunScan(const detect::Options& options) {
    detect::Finder finder;
    Scan scan;
    QObject::connect(&finder, &detect::Finder::finished, [&] { scan.ended = true; });
    QElapsedTimer clock;
    clock.start();
    finder.Start(options);
    bench::WaitFor([&] { return scan.ended; }, kScanTimeoutMs);
    scan.ms = MsSince(clock);
    if (!finder.Results().empty())
        scan.result = finder.Results()[0];
    return scan;
}

// Times one scan an iteration; false when one did not end as expected.
bool TimeScans(benchmark::State& state, Samples& samples, const detect::Options& options,
               detect::PortResult::Status expected) {
    for (auto _ : state) {
        const int notices = g_notices;
        const Scan scan = RunScan(options);
        if (g_notices != notices) {
            Fail(state, samples, "the far end refused or left unanswered a line setting");
            return false;
        }
        if (!scan.ended || scan.result.status != expected) {
            Fail(state, samples, "the scan did not end as expected");
            return false;
        }
        samples.ms.push_back(scan.ms);
        samples.tried = scan.result.tried;
        samples.found = scan.result.modules.size();
        state.SetIterationTime(scan.ms / 1e3);
    }
    return true;
}

void BM_FinderSilentLine(benchmark::State& state, Path path, const std::string& name) {
    Samples& samples = Results()[name];
    int ptyMaster = -1, slave = -1;
    char ptyName[256] = {};
    if (::openpty(&ptyMaster, &slave, ptyName, nullptr, nullptr) != 0)
        return Fail(state, samples, "no pseudo-terminal");
    const QString device = QString::fromLocal8Bit(ptyName);
    detect::Options options;
    if (path != Path::Rfc2217All) {
        for (const std::int32_t baud : protocol::kPortSpeeds) {
            if (Global::GetBaudIndex(baud) >= 0)
                options.speeds.push_back(baud);
        }
    }
    std::unique_ptr<peers::Ser2net> ser2net;
    if (path == Path::Pty) {
        options.ports = {SerialPort(device)};
        options.sendUnheldParity = true;
    } else {
        ser2net = std::make_unique<peers::Ser2net>(QStringLiteral("telnet(rfc2217),tcp"), device,
                                                   QStringLiteral("9600n81"), kSer2netOptions);
        if (ser2net->Port() != 0)
            options.ports = {NetworkPort(Loopback(net::Kind::Rfc2217, ser2net->Port()))};
    }
    if (options.ports.empty())
        Fail(state, samples, "ser2net did not come up");
    else
        TimeScans(state, samples, options, detect::PortResult::Status::NothingFound);
    ser2net.reset();
    ::close(ptyMaster);
    ::close(slave);
}

void BM_BusSweep(benchmark::State& state, Path path, const std::string& name) {
    Samples& samples = Results()[name];
    QString error;
    bench::SimProcess sim;
    QStringList bus = {
        "--baud", QString::number(k115200.baud), "--module", "N:1", "--module", "K:7", "--module",
        "P:200"};
    if (path == Path::ModbusTcp)
        bus << "--modbus-tcp"
            << "127.0.0.1:0";
    if (!sim.Start(bus, error))
        return Fail(state, samples, "qtm830-sim did not start");
    bench::LineRelay relay;
    detect::Options options;
    options.current = k115200;
    options.speeds = {k115200.baud};
    options.lineFixed = true;
    options.sweepBus = true;
    if (path == Path::Pty) {
        std::string relayError;
        if (!relay.Open(sim.Device().toStdString(), relayError))
            return Fail(state, samples, "the line relay did not open");
        relay.ListenOnlyAt(k115200.baud, false);
        relay.Start();
        options.ports = {SerialPort(QString::fromStdString(relay.ToolPath()))};
    } else if (const std::optional<net::Address> address = ModbusTcpOf(sim)) {
        options.ports = {NetworkPort(*address)};
    }
    if (options.ports.empty())
        Fail(state, samples, "qtm830-sim printed no address");
    else if (TimeScans(state, samples, options, detect::PortResult::Status::Found) &&
             samples.found != kBusModules)
        Fail(state, samples, "not every module was found");
    if (path == Path::Pty)
        relay.Stop();
}

QString Ms(double ms) {
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', ms < 100 ? 1 : 0);
}

// The row of a ratio between two benchmarks, when both ran; an Info row
// without a goal. Scans that tried different numbers of settings are compared
// per setting tried, and the row says so.
void RatioRow(const QString& what, const std::string& through, const std::string& local,
              std::optional<double> goal, const QString& note) {
    const auto& results = Results();
    const auto a = results.find(through);
    const auto b = results.find(local);
    if (a == results.end() || b == results.end())
        return; // left out by the filter
    const Samples& t = a->second;
    const Samples& l = b->second;
    const QString target = goal ? QStringLiteral("<= %1x").arg(*goal, 0, 'f', 1) : QString();
    if (!t.ok || !l.ok || t.ms.empty() || l.ms.empty()) {
        const QString failed = QStringLiteral("failed, see the benchmark's error in its log");
        goal ? bench::Row(what, failed, target, false) : bench::Info(what, failed);
        return;
    }
    double ratio = bench::Median(t.ms) / bench::Median(l.ms);
    QString tried;
    if (t.tried != l.tried) {
        ratio *= static_cast<double>(l.tried) / std::max(1, t.tried);
        tried = QStringLiteral(", per setting tried: %1 and %2 settings").arg(t.tried).arg(l.tried);
    } else if (t.tried > 1) {
        tried = QStringLiteral(", %1 settings each").arg(t.tried);
    }
    const QString figure =
        QStringLiteral("%1x: median %2 against %3%4 (%5 %6; %7)")
            .arg(ratio, 0, 'f', 2)
            .arg(Ms(bench::Median(t.ms)), Ms(bench::Median(l.ms)), tried)
            .arg(t.ms.size())
            .arg(t.ms.size() == 1 ? QStringLiteral("sample") : QStringLiteral("samples"), note);
    goal ? bench::Row(what, figure, target, ratio <= *goal) : bench::Info(what, figure);
}

} // namespace

int main(int argc, char* argv[]) {
    // Our own option first: Google Benchmark refuses what it does not know.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            g_runs = std::max(1, std::atoi(argv[++i]));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    QCoreApplication app(count, args.data());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    using Benchmark = void (*)(benchmark::State&, Path, const std::string&);
    const auto add = [](const char* name, Benchmark fn, Path path, int iterations) {
        benchmark::RegisterBenchmark(
            name, [fn, path, key = std::string(name)](benchmark::State& s) { fn(s, path, key); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations);
    };
    const int rounds = kReadAllRounds * g_runs;
    add("BM_ReadAll/pty", BM_ReadAll, Path::Pty, rounds);
    add("BM_ReadAll/ser2net_raw", BM_ReadAll, Path::Ser2netRaw, rounds);
    add("BM_ReadAll/modbus_tcp", BM_ReadAll, Path::ModbusTcp, rounds);
    add("BM_FinderSilentLine/pty", BM_FinderSilentLine, Path::Pty, g_runs);
    add("BM_FinderSilentLine/rfc2217", BM_FinderSilentLine, Path::Rfc2217, g_runs);
    add("BM_FinderSilentLine/rfc2217_all", BM_FinderSilentLine, Path::Rfc2217All, g_runs);
    add("BM_BusSweep/pty", BM_BusSweep, Path::Pty, g_runs);
    add("BM_BusSweep/gateway", BM_BusSweep, Path::ModbusTcp, g_runs);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    RatioRow(QStringLiteral("Network: read all (5 reads, QTM830N, 9600-N-1) through ser2net raw "
                            "against its pseudo-terminal"),
             "BM_ReadAll/ser2net_raw", "BM_ReadAll/pty", kReadAllGoal,
             QStringLiteral("ser2net 9600n81, local, kickolduser, chardelay: false"));
    RatioRow(QStringLiteral("Network: read all through Modbus TCP (qtm830-sim --modbus-tcp) "
                            "against the pseudo-terminal"),
             "BM_ReadAll/modbus_tcp", "BM_ReadAll/pty", kReadAllGoal,
             QStringLiteral("unit id 1; the simulated device answers with no line to wait for"));
    RatioRow(QStringLiteral("Network: finder on a silent line, the same line settings through "
                            "ser2net RFC 2217 and on a pseudo-terminal"),
             "BM_FinderSilentLine/rfc2217", "BM_FinderSilentLine/pty", kFinderGoal,
             QStringLiteral("each setting set at the far end; the pseudo-terminal sends the "
                            "parity settings framed without parity"));
    RatioRow(QStringLiteral("Network: finder on a silent line through ser2net RFC 2217, all 72 "
                            "settings, against the pseudo-terminal's"),
             "BM_FinderSilentLine/rfc2217_all", "BM_FinderSilentLine/pty", std::nullopt,
             QStringLiteral("43000 and 56000 set at the far end only"));
    RatioRow(QStringLiteral("Network: bus sweep of stations 1-247 at 115200-N-1, 3 modules, "
                            "through the Modbus TCP gateway against the paced serial line"),
             "BM_BusSweep/gateway", "BM_BusSweep/pty", kBusSweepGoal,
             QStringLiteral("the simulated gateway answers a silent station with 0B at once"));
    return 0;
}
