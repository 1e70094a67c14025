// SPDX-License-Identifier: GPL-3.0-or-later
// The module finder against the simulated module and scripted devices on
// pseudo-terminals of their own: what it finds, what it skips and why, the
// ports it must leave alone, and stopping in the middle.
#include "../support/ptypeer.h"
#include "../tools/sim_process.h"
#include "finder_scan.h"
#include "protocol/parameters.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>

Q_DECLARE_METATYPE(PtyPeer::Script)

namespace {

std::uint16_t Register(const ByteArray& request, std::uint16_t station, std::uint16_t id) {
    return PtyPeer::Address(request) == protocol::reg::Station ? station : id;
}

} // namespace

class TestFinder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void candidateOrder();
    void findsSimulator_data();
    void findsSimulator();
    void silentPort();
    void portsLeftAlone();
    void statusTexts_data();
    void statusTexts();
    void scriptedDevices_data();
    void scriptedDevices();
    void sweepAll();
    void cancelInTheMiddle();
    void deviceGoneMidScan();
};

void TestFinder::initTestCase() {
    qRegisterMetaType<detect::Progress>();
}

void TestFinder::cleanup() {
    // A case that failed half-way may leave the port it opened itself.
    sio_close(1);
    qunsetenv("QTM830_PORTS");
    sio_ResetPortTable();
}

void TestFinder::candidateOrder() {
    Options options;
    const auto all = detect::CandidateOrder(options);
    QCOMPARE(all.size(), protocol::kPortSpeeds.size() * 6);
    QCOMPARE(all.front(), (LineSetting{9600, Parity::None, 1}));
    QCOMPARE(all[1], (LineSetting{19200, Parity::None, 1}));
    // Every speed without parity and with one stop bit before anything else.
    for (std::size_t i = 0; i < protocol::kPortSpeeds.size(); ++i) {
        QCOMPARE(all[i].parity, Parity::None);
        QCOMPARE(all[i].stopBits, 1);
    }
    QCOMPARE(all.back().stopBits, 2);
    QVERIFY(all.back().parity != Parity::None);

    // The factory setting first, then the window's setting, each only once; without
    // 9600 among the speeds, the window's setting first.
    struct Case {
        const char* what;
        std::optional<LineSetting> current;
        std::vector<std::int32_t> speeds;
        std::vector<LineSetting> first;
    };
    const LineSetting factory{9600, Parity::None, 1};
    const LineSetting fresh{300, Parity::None, 1}; // a fresh install's window
    const LineSetting odd{38400, Parity::Even, 2};
    const Case cases[] = {
        {"no window", std::nullopt, {}, {factory, {19200, Parity::None, 1}}},
        {"fresh window", fresh, {}, {factory, fresh, {19200, Parity::None, 1}}},
        {"window at 9600-N-1", factory, {}, {factory, {19200, Parity::None, 1}}},
        {"window at 38400-E-2", odd, {}, {factory, odd, {19200, Parity::None, 1}}},
        {"no 9600 to try", odd, {38400, 300}, {odd, {38400, Parity::None, 1}, fresh}},
    };
    for (const Case& c : cases) {
        options.current = c.current;
        options.speeds = c.speeds;
        const auto order = detect::CandidateOrder(options);
        const std::size_t speeds = c.speeds.empty() ? protocol::kPortSpeeds.size() : 2;
        QVERIFY2(order.size() == speeds * 6, c.what);
        QVERIFY2(std::equal(c.first.begin(), c.first.end(), order.begin()), c.what);
        for (const LineSetting& line : order)
            QVERIFY2(std::count(order.begin(), order.end(), line) == 1, c.what);
    }

    // One scan of ports of both kinds: a port whose line is its far end's gets
    // the window's setting alone, the others every one.
    options.current = odd;
    options.speeds = {};
    options.fixedLinePorts = {5};
    QCOMPARE(detect::CandidateOrder(options, 5), (std::vector<LineSetting>{odd}));
    QCOMPARE(detect::CandidateOrder(options, 4).size(), all.size());

    // The wait at the slowest speed covers the frames on a real line.
    const LineSetting slow{300, Parity::Even, 2};
    QVERIFY(detect::CandidateWaitMs(slow) >
            (8 + 7) * 12 * 1000.0 / 300 + detect::kTurnaroundAllowanceMs);
}

void TestFinder::findsSimulator_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<LineSetting>("line");
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("model");

    QTest::newRow("N 9600-1 at 1") << QStringList{"--model", "N"}
                                   << LineSetting{9600, Parity::None, 1} << 1 << 14972 << "QTM830N";
    QTest::newRow("K 19200-2 at 17")
        << QStringList{"--model", "K",         "--baud", "19200", "--stop",
                       "2",       "--address", "17",     "--id",  "0x4D2"}
        << LineSetting{19200, Parity::None, 2} << 17 << 0x4D2 << "QTM830K";
    QTest::newRow("P 600-1 at 247")
        << QStringList{"--model", "P", "--baud", "600", "--address", "247", "--id", "7"}
        << LineSetting{600, Parity::None, 1} << 247 << 7 << "QTM830P";
    QTest::newRow("D 115200-2 at 5")
        << QStringList{"--model", "D", "--baud", "115200", "--stop", "2", "--address", "5"}
        << LineSetting{115200, Parity::None, 2} << 5 << 14972 << "QTM830D 或 H";
    // D and H have the same registers: no read tells them apart.
    QTest::newRow("H 9600-1 at 3")
        << QStringList{"--model", "H", "--address", "3"} << LineSetting{9600, Parity::None, 1} << 3
        << 14972 << "QTM830D 或 H";
}

void TestFinder::findsSimulator() {
    QFETCH(QStringList, args);
    QFETCH(LineSetting, line);
    QFETCH(int, station);
    QFETCH(int, id);
    QFETCH(QString, model);

    SimProcess sim(args);
    QVERIFY(!sim.device.isEmpty());
    SetPorts({sim.device});
    Finder finder;
    Options options;
    options.ports = {1};
    // The factory setting first; then the window's setting, parity included, even where
    // it cannot be tried.
    options.current = LineSetting{4800, Parity::Even, 1};
    std::vector<detect::Progress> progress;
    const auto results = Scan(finder, options, &progress);
    QCOMPARE(results.size(), std::size_t{1});
    const PortResult& r = results[0];
    QCOMPARE(r.status, PortResult::Status::Found);
    QCOMPARE(r.device, sim.device);
    QCOMPARE(r.modules.size(), std::size_t{1});
    const detect::Module& m = r.modules[0];
    QCOMPARE(m.line, line);
    QCOMPARE(m.station, station);
    QCOMPARE(int(m.hardwareId), id);
    QCOMPARE(detect::ModelText(m), model);
    QCOMPARE(m.model, protocol::ModelFromText(model));
    QVERIFY(r.heard.empty());

    QVERIFY(!progress.empty());
    const LineSetting factory{9600, Parity::None, 1};
    QCOMPARE(progress.front().line, factory);
    QCOMPARE(progress.front().n, 1);
    QCOMPARE(progress.back().line, line);
    QCOMPARE(progress.back().m, r.total);
    QVERIFY(progress.back().Text().contains(master::SettingText(line)));
    if (line == factory) {
        QCOMPARE(progress.size(), std::size_t{1});
    } else {
        QVERIFY(progress.size() > 2);
        QCOMPARE(progress[1].line, *options.current);
        QCOMPARE(r.skipped.front().line, *options.current);
        QCOMPARE(r.skipped.front().why, master::PortStatus::ParityNotHeld);
    }
    // The port is free again.
    QCOMPARE(sio_open(1), int(Sio::Ok));
    sio_close(1);
}

void TestFinder::silentPort() {
    PtyPeer peer([](const ByteArray&, const termios&) { return std::vector<Chunk>{}; });
    QVERIFY(peer.Ok());
    SetPorts({peer.Path()});
    Finder finder;
    Options options;
    options.ports = {1};
    options.speeds = {115200, 43000, 57600};
    const auto results = Scan(finder, options);
    QCOMPARE(results.size(), std::size_t{1});
    const PortResult& r = results[0];
    QCOMPARE(r.status, PortResult::Status::NothingFound);
    QCOMPARE(r.total, 18);
    // A pseudo-terminal carries no parity and the serial layer cannot set 43000:
    // only no parity at the two other speeds goes out.
    QCOMPARE(r.tried, 4);
    // A silent candidate is asked once: silence is its answer, not a reason to retry.
    QCOMPARE(peer.Requests().size(), std::size_t{4});
    QCOMPARE(r.skipped.size(), std::size_t{14});
    std::set<master::PortStatus> why;
    for (const auto& s : r.skipped) {
        why.insert(s.why);
        QVERIFY(s.line.parity != Parity::None || s.line.baud == 43000);
    }
    QCOMPARE(why,
             (std::set{master::PortStatus::SpeedNotInTable, master::PortStatus::ParityNotHeld}));
    QVERIFY(detect::SkippedText(r).contains("43000"));
    QVERIFY(detect::SkippedText(r).contains(QStringLiteral("偶校验")));
    const ByteArray probe = master::ReadRequest(0, protocol::reg::Station);
    QCOMPARE(peer.Requests(), std::vector<ByteArray>(4, probe));
}

void TestFinder::portsLeftAlone() {
    QTemporaryDir dir;
    Pty held, windows;
    QVERIFY(dir.isValid() && held.Ok() && windows.Ok());
    QSerialPort holder;
    holder.setPortName(held.Path());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    SetPorts({held.Path(), windows.Path(), dir.filePath("missing")});
    // The window's port, open through the serial layer.
    QCOMPARE(sio_open(2), int(Sio::Ok));

    Finder finder;
    Options options;
    options.ports = {1, 2, 3};
    options.excludedPort = 2;
    const auto results = Scan(finder, options);
    QCOMPARE(results.size(), std::size_t{3});
    QCOMPARE(results[0].status, PortResult::Status::PortFailed);
    QCOMPARE(results[0].portStatus, serial::PortStatus::Busy);
    QCOMPARE(results[1].status, PortResult::Status::Excluded);
    QCOMPARE(results[2].status, PortResult::Status::PortFailed);
    QCOMPARE(results[2].portStatus, serial::PortStatus::NoDevice);
    for (const PortResult& r : results) {
        QCOMPARE(r.tried, 0);
    }
    QVERIFY(holder.isOpen());
    // Nothing went out on either line, and the window's port is still its own.
    QVERIFY(held.Drain(100).empty());
    QVERIFY(windows.Drain(100).empty());
    const std::uint8_t byte = 0x5A;
    QCOMPARE(sio_write(2, &byte, 1), 1);
    QCOMPARE(windows.Drain(), ByteArray{0x5A});
    sio_close(2);
}

// A port's failure is one kind of the serial layer; the texts the window and
// qtm830ctl show for it are those they always showed.
void TestFinder::statusTexts_data() {
    QTest::addColumn<PortResult::Status>("status");
    QTest::addColumn<serial::PortStatus>("why");
    QTest::addColumn<QString>("text");
    QTest::newRow("busy") << PortResult::Status::PortFailed << serial::PortStatus::Busy
                          << "串口被其他程序占用, 未搜索";
    QTest::newRow("no device") << PortResult::Status::PortFailed << serial::PortStatus::NoDevice
                               << "串口不存在";
    QTest::newRow("access denied")
        << PortResult::Status::PortFailed << serial::PortStatus::AccessDenied
        << "没有权限 (Linux: 请将用户加入 dialout 组后重新登录)";
    QTest::newRow("open failed") << PortResult::Status::PortFailed << serial::PortStatus::OpenFailed
                                 << "无法打开串口";
    QTest::newRow("gone") << PortResult::Status::PortFailed << serial::PortStatus::NotOpen
                          << "搜索中设备断开";
    QTest::newRow("found") << PortResult::Status::Found << serial::PortStatus::Ok << "找到模块";
    QTest::newRow("collision") << PortResult::Status::Collision << serial::PortStatus::Ok
                               << "多个模块在同一站应答";
    QTest::newRow("excluded") << PortResult::Status::Excluded << serial::PortStatus::Ok
                              << "本程序正在使用, 未搜索";
}

void TestFinder::statusTexts() {
    QFETCH(PortResult::Status, status);
    QFETCH(serial::PortStatus, why);
    QFETCH(QString, text);
    PortResult result;
    result.status = status;
    result.portStatus = why;
    QCOMPARE(StatusText(result), text);
}

void TestFinder::scriptedDevices_data() {
    QTest::addColumn<PtyPeer::Script>("script");
    QTest::addColumn<int>("station");      // found, or 0 for none
    QTest::addColumn<LineSetting>("line"); // where found
    QTest::addColumn<int>("tried");
    QTest::addColumn<QString>("heard");
    QTest::addColumn<int>("pending"); // the station the module takes at its restart, or 0

    const LineSetting none{};
    const LineSetting at9600{9600, Parity::None, 1};
    QTest::newRow("confirmation refused with an exception")
        << PtyPeer::Script([](const ByteArray& request, const termios&) {
               if (request[0] == 0) {
                   return std::vector<Chunk>{{0, PtyPeer::ReadReply(0, 9)}};
               }
               return std::vector<Chunk>{{0, PtyPeer::ExceptionReply(request[0], 0x03, 0x02)}};
           })
        << 0 << none << 6 << QStringLiteral("站 9 确认: 异常 02") << 0;
    QTest::newRow("station 00 answered with the module's own address")
        << PtyPeer::Script([](const ByteArray& request, const termios&) {
               return std::vector<Chunk>{{0, PtyPeer::ReadReply(9, Register(request, 9, 0x1111))}};
           })
        << 9 << LineSetting{9600, Parity::None, 1} << 1 << QString() << 0;
    QTest::newRow("station register holds 0")
        << PtyPeer::Script([](const ByteArray& request, const termios&) {
               return std::vector<Chunk>{{0, PtyPeer::ReadReply(request[0], 0)}};
           })
        << 0 << none << 6 << QStringLiteral("站地址 0 无效") << 0;
    // Garbled at 19200 with one stop bit: that speed's other framings come next.
    QTest::newRow("garbled frame tries the speed's other framings")
        << PtyPeer::Script([](const ByteArray& request, const termios& line) {
               if (cfgetospeed(&line) != B19200) {
                   return std::vector<Chunk>{};
               }
               if (!(line.c_cflag & CSTOPB)) {
                   return std::vector<Chunk>{{0, {0x00, 0x83, 0xF1, 0x07}}};
               }
               return std::vector<Chunk>{
                   {0, PtyPeer::ReadReply(request[0], Register(request, 3, 0x2222))}};
           })
        << 3 << LineSetting{19200, Parity::None, 2} << 3 << QStringLiteral("探测") << 0;
    // One damaged reply is not the end of a candidate: it is asked again.
    QTest::newRow("damaged reply asked again")
        << PtyPeer::Script(
               [n = std::make_shared<int>(0)](const ByteArray& request, const termios&) {
                   ByteArray reply = PtyPeer::ReadReply(request[0], Register(request, 2, 0x3333));
                   if (++*n == 1) {
                       reply.back() ^= 0xFF;
                   }
                   return std::vector<Chunk>{{0, reply}};
               })
        << 2 << at9600 << 1 << QStringLiteral("探测") << 0;
    // A module found by the probe is asked again when its confirmation goes
    // unanswered or comes damaged: the link's queue retries it.
    const auto confirmFailsOnce = [](bool damaged) {
        return PtyPeer::Script(
            [damaged, n = std::make_shared<int>(0)](const ByteArray& request, const termios&) {
                ByteArray reply = PtyPeer::ReadReply(request[0], Register(request, 7, 0x7777));
                if (request[0] == 7 && ++*n == 1) {
                    if (!damaged) {
                        return std::vector<Chunk>{};
                    }
                    reply.back() ^= 0xFF;
                }
                return std::vector<Chunk>{{0, reply}};
            });
    };
    QTest::newRow("unanswered confirmation asked again")
        << confirmFailsOnce(false) << 7 << at9600 << 1 << QString() << 0;
    QTest::newRow("damaged confirmation asked again")
        << confirmFailsOnce(true) << 7 << at9600 << 1 << QString() << 0;
    // A reply later than the candidate allows: heard while the line goes quiet,
    // and the candidate is asked again with time for it.
    QTest::newRow("late reply asked again")
        << PtyPeer::Script([](const ByteArray& request, const termios& line) {
               if (cfgetospeed(&line) != B9600) {
                   return std::vector<Chunk>{};
               }
               return std::vector<Chunk>{
                   {180, PtyPeer::ReadReply(request[0], Register(request, 4, 0x4444))}};
           })
        << 4 << at9600 << 3 << QStringLiteral("迟到") << 0;
    // Station 5 written, not yet taken: the station register says 5, the
    // module answers at 1 and through station 00.
    QTest::newRow("station not yet taken")
        << PtyPeer::Script([](const ByteArray& request, const termios&) {
               if (request[0] != 0 && request[0] != 1) {
                   return std::vector<Chunk>{};
               }
               return std::vector<Chunk>{
                   {0, PtyPeer::ReadReply(request[0], Register(request, 5, 0x5555))}};
           })
        << 1 << at9600 << 1 << QStringLiteral("站 5") << 5;
    // Every request answered by chatter that makes no frame, a byte every 20 ms.
    QTest::newRow("chattering line") << PtyPeer::Script([](const ByteArray&, const termios&) {
        std::vector<Chunk> chatter;
        for (int i = 0; i < 40; ++i) {
            chatter.push_back({20, {static_cast<std::uint8_t>(0x41 + i % 20)}});
        }
        return chatter;
    }) << 0 << none << 6 << QStringLiteral("线路繁忙")
                                     << 0;
}

void TestFinder::scriptedDevices() {
    QFETCH(PtyPeer::Script, script);
    QFETCH(int, station);
    QFETCH(LineSetting, line);
    QFETCH(int, tried);
    QFETCH(QString, heard);
    QFETCH(int, pending);

    PtyPeer peer(script);
    QVERIFY(peer.Ok());
    SetPorts({peer.Path()});
    Finder finder;
    Options options;
    options.ports = {1};
    options.speeds = {9600, 19200, 38400};
    options.readModel = false;
    const auto results = Scan(finder, options);
    QCOMPARE(results.size(), std::size_t{1});
    const PortResult& r = results[0];
    QCOMPARE(r.tried, tried);
    if (station == 0) {
        QCOMPARE(r.status, PortResult::Status::NothingFound);
        QVERIFY(r.modules.empty());
    } else {
        QCOMPARE(r.status, PortResult::Status::Found);
        QCOMPARE(r.modules.size(), std::size_t{1});
        QCOMPARE(r.modules[0].station, station);
        QCOMPARE(r.modules[0].line, line);
        QCOMPARE(detect::ModelText(r.modules[0]), QStringLiteral("?"));
        QCOMPARE(r.modules[0].pendingStation.value_or(0), pending);
    }
    if (!heard.isEmpty()) {
        QVERIFY2(Heard(r, heard), qPrintable(r.heard.empty() ? "nothing" : r.heard[0].what));
    }
}

void TestFinder::sweepAll() {
    SimProcess sim({"--model", "H", "--baud", "19200", "--address", "3"});
    QVERIFY(!sim.device.isEmpty());
    SetPorts({sim.device});
    Finder finder;
    Options options;
    options.ports = {1};
    options.speeds = {9600, 19200};
    options.sweepAll = true;
    const auto results = Scan(finder, options);
    QCOMPARE(results.size(), std::size_t{1});
    QCOMPARE(results[0].status, PortResult::Status::Found);
    QCOMPARE(results[0].tried, 4);
    QCOMPARE(results[0].modules.size(), std::size_t{1});
    QCOMPARE(results[0].modules[0].line, (LineSetting{19200, Parity::None, 1}));
}

void TestFinder::cancelInTheMiddle() {
    PtyPeer peer([](const ByteArray&, const termios&) { return std::vector<Chunk>{}; });
    QVERIFY(peer.Ok());
    SetPorts({peer.Path()});
    Finder finder;
    QSignalSpy progress(&finder, &Finder::progress);
    QSignalSpy finished(&finder, &Finder::finished);
    Options options;
    options.ports = {1};
    // Stopped before its thread began: the port is never opened.
    QVERIFY(finder.Start(options));
    finder.Cancel();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finder.Results()[0].status, PortResult::Status::Cancelled);
    QTest::qWait(200);
    QVERIFY(peer.Requests().empty());
    QCOMPARE(progress.count(), 0);
    finished.clear();

    QVERIFY(finder.Start(options));
    QVERIFY(!finder.Start(options));
    QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 3, 10000);
    finder.Cancel();
    // At once: the scan has ended and the port is free.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!finder.Running());
    QCOMPARE(finder.Results()[0].status, PortResult::Status::Cancelled);
    QCOMPARE(sio_open(1), int(Sio::Ok));
    const int seen = progress.count();
    // The port is this test's now, so the finder can send nothing more; what it
    // sent before may still be on its way through the pseudo-terminal.
    QTest::qWait(200);
    const std::size_t requests = peer.Requests().size();
    QTest::qWait(500);
    QCOMPARE(progress.count(), seen);
    QCOMPARE(peer.Requests().size(), requests);
    QCOMPARE(finished.count(), 1);
    sio_close(1);
    // And it starts again.
    options.speeds = {115200};
    QCOMPARE(Scan(finder, options).at(0).status, PortResult::Status::NothingFound);
}

void TestFinder::deviceGoneMidScan() {
    auto peer = std::make_unique<PtyPeer>(
        [](const ByteArray&, const termios&) { return std::vector<Chunk>{}; });
    QVERIFY(peer->Ok());
    SetPorts({peer->Path()});
    Finder finder;
    QSignalSpy progress(&finder, &Finder::progress);
    QSignalSpy finished(&finder, &Finder::finished);
    Options options;
    options.ports = {1};
    QVERIFY(finder.Start(options));
    QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 2, 10000);
    // The adapter is pulled: the scan of that port ends, it does not spin.
    peer.reset();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finder.Results()[0].status, PortResult::Status::PortFailed);
    QCOMPARE(finder.Results()[0].portStatus, serial::PortStatus::NotOpen);
    QCOMPARE(StatusText(finder.Results()[0]), QStringLiteral("搜索中设备断开"));
    QVERIFY(finder.Results()[0].tried < finder.Results()[0].total);
}

QTEST_GUILESS_MAIN(TestFinder)
#include "tst_finder.moc"
