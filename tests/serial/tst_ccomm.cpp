// SPDX-License-Identifier: GPL-3.0-or-later
#include "../support/fakeclock.h"
#include "../support/pty.h"
#include "serial/ccomm.h"
#include "serial/pcomm/pcomm.h"
#include "serial/tickcount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// Exercises the serial port object from opening a line to losing it, mostly against
// pseudo-terminals that stand for the device. A test usually names its ports through an
// environment variable, builds a port object with its poll timer, opens it by number, and then
// compares what each end of the line saw. Received bytes are collected by timer polls and
// announced as one burst after a quiet gap, so many checks wait for OnComm before reading the
// data. The burst rule is also tested without real time, on a fake clock and on hand-set tick
// counts. The port table, the environment variable and the tick count are shared by the whole
// process, so cleanup puts them back between tests.
Q_DECLARE_METATYPE(ByteArray)

namespace {

// The window's side: a poll timer handed to the port object.
struct Rig {
    // Declared before comm, so it is destroyed after it: the port object can still reach its timer
    // in its destructor. The spy comes last for the same reason, as it watches comm.
    timing::Timer timer;
    cComm comm;
    QSignalSpy onComm{&comm, &cComm::OnComm};
    Rig() { comm.InitObject(&timer); }
};

// Ports are numbered from 1 by their place in this list. The variable has to be set before the
// table is reset, so that the table is built from the new list and not from that of an earlier
// test.
void SetPorts(const QStringList& paths) {
    qputenv("QTM830_PORTS", paths.join(u':').toLocal8Bit());
    sio_ResetPortTable();
}

// CPU time used by all threads of the process, in milliseconds. It stands still while the process
// sleeps, which lets disappearingDevice tell idle waiting from spinning.
double ProcessCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Runs the event loop in short steps until the condition holds; QTRY_* looks only
// every 50 ms, too coarse where a test times its next step from an event.
template <typename Condition> bool WaitUntil(Condition condition, int timeoutMs = 5000) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.hasExpired(timeoutMs)) {
            return false;
        }
        QTest::qWait(1);
    }
    return true;
}

ByteArray Concat(const ByteArray& a, const ByteArray& b) {
    ByteArray all(a.size() + b.size());
    // The inner copy returns the position just after a's bytes, and that is where b's bytes start.
    std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), all.begin()));
    return all;
}

// Lock files are named after the last part of a port's path: keep ours unique.
QString LinkName(const QTemporaryDir& dir, const char* what) {
    return dir.filePath(
        QStringLiteral("qtm830-%1-%2").arg(what).arg(QCoreApplication::applicationPid()));
}

} // namespace

class TestCComm : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void listing();
    void hostDevicesWithoutPortList();
    void openCodes_data();
    void openCodes();
    void unknownStopAndParityKeepCodes();
    void lineSettings_data();
    void lineSettings();
    void heldPortRefusesSecondOpen();
    void openDropsEarlierBytes();
    void sendData_data();
    void sendData();
    void writeTimeoutDropsStaleBytes();
    void bursts_data();
    void bursts();
    void silenceRaisesNothing();
    void pollTimingAcrossTickWrap_data();
    void pollTimingAcrossTickWrap();
    void fullBufferDropsAndCounts();
    void disappearingDevice();
    void lifecycle();
};

// Qt Test calls this after each test function and each data row, also when a check failed. Passing
// true ends the hand-set counting that pollTimingAcrossTickWrap starts with false, and the table
// is reset only once the variable is gone.
void TestCComm::cleanup() {
    Tick::SetTickCount(Tick::GetTickCount(), true);
    qunsetenv("QTM830_PORTS");
    sio_ResetPortTable();
}

// Only entries that can be opened as a terminal and are free may be listed, and an unusable entry
// still uses up its number.
void TestCComm::listing() {
    QTemporaryDir dir;
    Pty third, twelfth, held;
    QVERIFY(dir.isValid() && third.Ok() && twelfth.Ok() && held.Ok());
    const QString plain = dir.filePath("plain");
    // The temporary QFile closes at the end of the statement and leaves an ordinary empty file
    // behind.
    QVERIFY(QFile(plain).open(QIODevice::WriteOnly));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString dangling = LinkName(dir, "dangling");
    QVERIFY(QFile::link(dir.filePath("nowhere"), dangling));
    // Another owner holds this device.
    QSerialPort holder;
    holder.setPortName(held.Path());
    QVERIFY(holder.open(QIODevice::ReadWrite));

    // Twelve entries, two of them usable: the third path is port 3 and the last is port 12. The
    // empty string counts as entry 6, so skipping it would shift the last port to 11. The held
    // device is entry 7 and must stay off the list.
    SetPorts({dir.filePath("missing"), plain, third.Path(), dir.filePath("folder"), "/dev/null", "",
              held.Path(), "relative-name", dangling, "/dev/ttyQTM830missing", "/dev/pts",
              twelfth.Path()});
    Rig lister;
    // Starts with stale values, so the comparison below also shows that the call replaces the
    // contents instead of appending.
    std::vector<int> list{7, 7, 7};
    QCOMPARE(lister.comm.GetComPortList(list), 2);
    QCOMPARE(list, (std::vector<int>{3, 12}));
    QCOMPARE(sio_PortPath(3), third.Path());
    QCOMPARE(sio_PortPath(12), twelfth.Path());
    QVERIFY(sio_PortPath(13).isEmpty());
    QVERIFY(sio_PortPath(0).isEmpty());
    // Probing the ports must neither take the device from its holder nor leave the listing object
    // open.
    QVERIFY(holder.isOpen());
    QVERIFY(!lister.comm.PortOpen());

    // A port held open by another port object is not listed and stays its owner's.
    Rig owner;
    QCOMPARE(owner.comm.OpenComm(3, 9600, 0, 0), cComm::kOpened);
    QCOMPARE(lister.comm.GetComPortList(list), 1);
    QCOMPARE(list, std::vector<int>{12});
    // The second listing ran while port 3 was open. Bytes still reaching the device show that the
    // probe left the owner's connection working.
    QVERIFY(owner.comm.SendData({0x11, 0x22}));
    QCOMPARE(third.Drain(), (ByteArray{0x11, 0x22}));
}

// The result depends on the machine and may be an empty list, so only properties that hold for any
// set of devices are checked.
void TestCComm::hostDevicesWithoutPortList() {
    qunsetenv("QTM830_PORTS");
    sio_ResetPortTable();
    Rig r;
    std::vector<int> list;
    const int count = r.comm.GetComPortList(list);
    QCOMPARE(count, static_cast<int>(list.size()));
    QVERIFY(std::is_sorted(list.begin(), list.end()));
    for (int n : list) {
        QVERIFY(sio_PortPath(n).startsWith("/dev/"));
    }
    // Numbers keep their devices for the whole run.
    const QString first = sio_PortPath(1);
    // With no devices both paths are empty and the comparison still holds; with some, a rescan
    // must not renumber them.
    sio_RescanPorts();
    QCOMPARE(sio_PortPath(1), first);
}

void TestCComm::openCodes_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<int>("modeBits");

    // Port 1 is a pseudo-terminal, port 2 names no device.
    QTest::newRow("9600 none one") << 1 << 9600 << 0 << 0 << 0 << 12 << 0x03;
    QTest::newRow("19200 odd two") << 1 << 19200 << 1 << 1 << 0 << 13 << 0x0F;
    QTest::newRow("115200 even one") << 1 << 115200 << 0 << 2 << 0 << 16 << 0x1B;
    QTest::newRow("7200 is a custom rate") << 1 << 7200 << 0 << 0 << 0 << 11 << 0x03;
    QTest::newRow("43000 not in table") << 1 << 43000 << 0 << 0 << 3 << -1 << 0x03;
    QTest::newRow("56000 keeps stop, parity") << 1 << 56000 << 1 << 2 << 3 << -1 << 0x1F;
    QTest::newRow("no device") << 2 << 9600 << 0 << 0 << 1 << 12 << 0x03;
    QTest::newRow("beyond the list") << 50 << 4800 << 1 << 1 << 1 << 10 << 0x0F;
    QTest::newRow("port 0") << 0 << 9600 << 0 << 0 << 1 << 12 << 0x03;
}

void TestCComm::openCodes() {
    QFETCH(int, port);
    QFETCH(int, rate);
    QFETCH(int, stop);
    QFETCH(int, parity);
    QFETCH(int, code);
    QFETCH(int, baudIndex);
    QFETCH(int, modeBits);

    QTemporaryDir dir;
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path(), dir.filePath("missing")});
    Rig r;
    QCOMPARE(r.comm.OpenComm(port, rate, stop, parity), code);
    // Port, rate index and mode bits are stored even when the open fails, so these checks apply to
    // every row.
    QCOMPARE(r.comm.Port(), port);
    QCOMPARE(r.comm.BaudIndex(), baudIndex);
    QCOMPARE(r.comm.ModeBits(), modeBits);
    QCOMPARE(r.comm.PortOpen(), code == 0);
    // Polling starts only with a successful open, while the interval is already set by then.
    QCOMPARE(r.timer.isActive(), code == 0);
    QCOMPARE(r.timer.interval(), cComm::kPollIntervalMs);
    QCOMPARE(sio_LineSettings(port).has_value(), code == 0);
    if (code == 0) {
        QCOMPARE(sio_getbaud(port), rate);
    }
}

// A stop or parity code outside the known ones leaves the earlier setting in force instead of
// falling back to a default.
void TestCComm::unknownStopAndParityKeepCodes() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    Rig r;
    // The unlisted rate makes this open fail after the mode bits were stored. The object stays
    // closed, so the next open is not refused as already open.
    QCOMPARE(r.comm.OpenComm(1, 43000, 1, 2), cComm::kRateNotInTable);
    QCOMPARE(r.comm.ModeBits(), 0x1F);
    // Neither 5 nor -1 is a known code, so 0x1F survives and the line really opens with two stop
    // bits and even parity.
    QCOMPARE(r.comm.OpenComm(1, 9600, 5, -1), cComm::kOpened);
    QCOMPARE(r.comm.ModeBits(), 0x1F);
    const auto settings = sio_LineSettings(1);
    QVERIFY(settings);
    QCOMPARE(settings->stopBits, QSerialPort::TwoStop);
    QCOMPARE(settings->parity, QSerialPort::EvenParity);
}

// The speed column holds the termios constant, which is what the other end of the pseudo-terminal
// reports, and not the rate as a number.
void TestCComm::lineSettings_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("parity");
    QTest::addColumn<uint>("speed");
    QTest::addColumn<QSerialPort::Parity>("qtParity");
    QTest::newRow("50 two even") << 50 << 1 << 2 << uint(B50) << QSerialPort::EvenParity;
    QTest::newRow("1200 one none") << 1200 << 0 << 0 << uint(B1200) << QSerialPort::NoParity;
    QTest::newRow("9600 one odd") << 9600 << 0 << 1 << uint(B9600) << QSerialPort::OddParity;
    QTest::newRow("19200 two none") << 19200 << 1 << 0 << uint(B19200) << QSerialPort::NoParity;
    QTest::newRow("115200 one even")
        << 115200 << 0 << 2 << uint(B115200) << QSerialPort::EvenParity;
    QTest::newRow("921600 two odd") << 921600 << 1 << 1 << uint(B921600) << QSerialPort::OddParity;
}

void TestCComm::lineSettings() {
    QFETCH(int, rate);
    QFETCH(int, stop);
    QFETCH(int, parity);
    QFETCH(uint, speed);
    QFETCH(QSerialPort::Parity, qtParity);

    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    Rig r;
    QCOMPARE(r.comm.OpenComm(1, rate, stop, parity), cComm::kOpened);

    // Speed, stop bits and character size as the line carries them.
    const termios t = pty.Attr();
    QCOMPARE(uint(cfgetospeed(&t)), speed);
    QCOMPARE(uint(cfgetispeed(&t)), speed);
    QCOMPARE((t.c_cflag & CSTOPB) != 0, stop == 1);
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    // Both kinds of flow control must be off. With software flow control the bytes 0x11 and 0x13
    // would be taken as control characters instead of data.
    QCOMPARE(t.c_cflag & CRTSCTS, tcflag_t(0));
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));

    // A pseudo-terminal drops the parity bit: check what QSerialPort was given.
    const auto settings = sio_LineSettings(1);
    QVERIFY(settings);
    QCOMPARE(settings->parity, qtParity);
    QCOMPARE(settings->dataBits, QSerialPort::Data8);
    QCOMPARE(settings->stopBits, stop == 1 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    QCOMPARE(settings->flowControl, QSerialPort::NoFlowControl);
    QCOMPARE(settings->baudRate, rate);
}

void TestCComm::heldPortRefusesSecondOpen() {
    Pty pty;
    QVERIFY(pty.Ok());
    // The same device under two numbers.
    SetPorts({pty.Path(), pty.Path()});
    Rig first;
    QCOMPARE(first.comm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
    {
        // The inner scope matters: the refused object is also destroyed here, and neither its
        // CloseComm nor its destructor may touch the owner's port. It tries both numbers, because
        // the device is what is held, not just the number.
        Rig second;
        QCOMPARE(second.comm.OpenComm(2, 9600, 0, 0), cComm::kOpenFailed);
        QCOMPARE(second.comm.OpenComm(1, 9600, 0, 0), cComm::kOpenFailed);
        QVERIFY(!second.comm.PortOpen());
        second.comm.CloseComm();
    }
    // An open object refuses and changes nothing.
    QCOMPARE(first.comm.OpenComm(2, 19200, 1, 1), cComm::kAlreadyOpen);
    QCOMPARE(first.comm.Port(), 1);
    QCOMPARE(first.comm.BaudIndex(), 12);
    QCOMPARE(first.comm.ModeBits(), 0x03);

    // The refused object neither closed nor disturbed the owner's port.
    QVERIFY(first.comm.SendData({0x5A}));
    QCOMPARE(pty.Drain(), ByteArray{0x5A});
    QVERIFY(pty.Write({0x01, 0x02}));
    QTRY_COMPARE_WITH_TIMEOUT(first.onComm.count(), 1, 5000);
    QCOMPARE(first.comm.GetData(), (ByteArray{0x01, 0x02}));

    // Closed, the first object's poll runs on but leaves the number's new owner alone.
    first.comm.CloseComm();
    QVERIFY(first.timer.isActive());
    Rig third;
    QCOMPARE(third.comm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
    QVERIFY(pty.Write({0x03, 0x04}));
    QTRY_COMPARE_WITH_TIMEOUT(third.onComm.count(), 1, 5000);
    QCOMPARE(third.comm.GetData(), (ByteArray{0x03, 0x04}));
    // The first object was still polling while these bytes arrived. A higher count would mean that
    // it had read from a port it no longer owns.
    QCOMPARE(first.onComm.count(), 1);
}

void TestCComm::openDropsEarlierBytes() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    // Bytes the device sent while nobody had the port open.
    QVERIFY(pty.Write({0xDE, 0xAD, 0xBE, 0xEF}));
    Rig r;
    QCOMPARE(r.comm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
    // Long enough for a leftover burst to show itself: bytes taken at the first poll, 50 ms after
    // the open, would be announced at 200 ms.
    QTest::qWait(400);
    QCOMPARE(r.onComm.count(), 0);
    QCOMPARE(r.comm.DataLen(), 0);
}

void TestCComm::sendData_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("timeoutMs");
    // The expected values follow 512000 / rate, rounded to the nearest millisecond and never below
    // 512. At 300 that is 1706.67, so 1707; at 1200 it would be 427, so the floor of 512 applies.
    QTest::newRow("50") << 50 << 10240;
    QTest::newRow("300") << 300 << 1707;
    QTest::newRow("600") << 600 << 853;
    QTest::newRow("1200") << 1200 << 512;
    QTest::newRow("9600") << 9600 << 512;
    QTest::newRow("921600") << 921600 << 512;
}

void TestCComm::sendData() {
    QFETCH(int, rate);
    QFETCH(int, timeoutMs);

    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    Rig r;
    QSignalSpy onSend(&r.comm, &cComm::OnSend);

    // Before any open the write is refused, and still announced.
    QVERIFY(!r.comm.SendData({0x01}));
    QCOMPARE(onSend.count(), 1);

    QCOMPARE(r.comm.OpenComm(1, rate, 0, 0), cComm::kOpened);
    std::int32_t standing = 0;
    QCOMPARE(sio_GetWriteTimeouts(1, standing), 0);
    // The port's own write timeout stays at 100 before and after a send. The longer limit worked
    // out for a frame is reported by WriteTimeoutMs and must not replace it.
    QCOMPARE(standing, 100);

    const ByteArray frame{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    QVERIFY(r.comm.SendData(frame));
    QCOMPARE(r.comm.WriteTimeoutMs(), timeoutMs);
    QCOMPARE(sio_GetWriteTimeouts(1, standing), 0);
    QCOMPARE(standing, 100);
    QCOMPARE(onSend.count(), 2);
    // Index 1 is the second announcement; index 0 belongs to the refused write before the open.
    QCOMPARE(onSend.at(1).at(0).value<ByteArray>(), frame);
    QCOMPARE(pty.Drain(), frame);
}

void TestCComm::writeTimeoutDropsStaleBytes() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    Rig r;
    // 300 bit/s: bytes may wait 1707 ms.
    QCOMPARE(r.comm.OpenComm(1, 300, 0, 0), cComm::kOpened);

    // Far more than the line holds while nobody reads the other side.
    const ByteArray big(256 * 1024, 0x55);
    QElapsedTimer call;
    call.start();
    QVERIFY(r.comm.SendData(big));
    QVERIFY2(call.elapsed() < 1000, "the write waited for the line");

    // Frames keep coming while the line is stuck: they do not extend the wait of the
    // bytes before them.
    for (int i = 0; i < 12; ++i) {
        QTest::qWait(200);
        QVERIFY(r.comm.SendData({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    }
    const ByteArray first = pty.Drain();
    // Only what the line had already accepted comes out; the rest was dropped when its time ran
    // out.
    QVERIFY(first.size() < big.size());
    // Also outlasts the limit of the last small frames, so after the second drain nothing old is
    // left to arrive ahead of the marker.
    QTest::qWait(2000);
    pty.Drain();

    const ByteArray marker{0xA5, 0x5A, 0x01};
    QVERIFY(r.comm.SendData(marker));
    QCOMPARE(pty.Drain(), marker);
}

void TestCComm::bursts_data() {
    QTest::addColumn<int>("tailAtMs");
    QTest::addColumn<QList<int>>("onCommAtMs");
    // Polls every 50 ms from the open; the head comes at 10 ms, taken at 50.
    // A burst ends at the first poll more than 100 ms after the last that took bytes.
    QTest::newRow("30 ms apart: one burst") << 85 << QList<int>{250};
    // The tail is taken at 200, the very poll that would have ended the head's burst. Taking bytes
    // has to come before the check for silence, and the end moves to 350.
    QTest::newRow("before the poll that would end it: one burst") << 190 << QList<int>{350};
    // The head's burst ended at 200 with nothing new to read. The tail is taken at 250 and ends
    // its own burst at 400.
    QTest::newRow("just after it ended: two bursts") << 210 << QList<int>{200, 400};
    QTest::newRow("500 ms apart: two bursts") << 560 << QList<int>{200, 750};
}

// Bursts on a fake clock against a line of the test's own: each ends at its
// exact poll, however busy the machine.
void TestCComm::bursts() {
    QFETCH(int, tailAtMs);
    QFETCH(QList<int>, onCommAtMs);

    timing::FakeClock clock;
    const QDateTime zero = clock.Wall();
    timing::Timer timer(clock);
    cComm comm;
    comm.InitObject(&timer);
    ByteArray line; // what the device holds until polled
    // The first function fills the buffer and returns the number of bytes, 0 when the line is
    // empty; the second takes writes. Reading removes the bytes from line, so no poll sees them
    // twice.
    comm.OpenDevice({[&](std::uint8_t* buf, int len) {
                         const int n = std::min(len, static_cast<int>(line.size()));
                         std::copy_n(line.begin(), n, buf);
                         line.erase(line.begin(), line.begin() + n);
                         return n;
                     },
                     [](const ByteArray&, int) { return true; }});
    QVERIFY(comm.PortOpen());
    QList<int> onComm;
    connect(&comm, &cComm::OnComm, this, [&] { onComm << int(clock.NowMs()); });

    const ByteArray head{0x01, 0x03, 0x04};
    const ByteArray tail{0x00, 0x0A, 0x00, 0x0B, 0xEA, 0x34};
    clock.Advance(10);
    line = head;
    clock.Advance(tailAtMs - 10);
    line.insert(line.end(), tail.begin(), tail.end());
    // Leaves room for forty more polls, so a surplus OnComm would be recorded too.
    clock.Advance(2000);
    QCOMPARE(onComm, onCommAtMs);
    // Stamped at the poll that took the tail, on the timer's clock.
    QCOMPARE(comm.LastReceived(), zero.addMSecs(onCommAtMs.back() - 150));

    // Nothing was read in between, so two bursts also pile up in the buffer: 3 + 6 = 9 bytes.
    QCOMPARE(comm.DataLen(), static_cast<std::int32_t>(head.size() + tail.size()));
    QCOMPARE(comm.GetData(), Concat(head, tail));
    QCOMPARE(comm.DataLen(), 0);
    // With nothing received, GetData returns an array of one byte, not an empty one. Callers have
    // to ask DataLen whether there is data; asking twice shows that the call does not change this.
    QCOMPARE(comm.GetData().size(), std::size_t(1));
    QCOMPARE(comm.GetData().size(), std::size_t(1));
    comm.CloseComm();
    QVERIFY(!comm.PortOpen());
    // The write function above would accept anything, so the refusal comes from the object being
    // closed.
    QVERIFY(!comm.SendData({0x06}));
}

void TestCComm::silenceRaisesNothing() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    Rig r;
    QCOMPARE(r.comm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
    QTest::qWait(800);
    QCOMPARE(r.onComm.count(), 0);
    QCOMPARE(r.comm.DataLen(), 0);
    QCOMPARE(r.comm.GetData().size(), std::size_t(1));
}

// Polls driven by hand at chosen tick counts: the burst ends at the first poll more
// than 100 ms after the last poll that received bytes, however the counter wraps.
void TestCComm::pollTimingAcrossTickWrap_data() {
    QTest::addColumn<uint>("base");
    QTest::newRow("ordinary") << 1000u;
    QTest::newRow("sign change of 32-bit") << 0x7FFFFFC0u;
    // This base lies 100 ticks before the wrap. The last bytes come at base + 60, 40 ticks before
    // it, and base + 161 has wrapped round to 61. Unsigned subtraction still gives 101, where a
    // plain comparison of the two counts would go wrong.
    QTest::newRow("ends across the wrap") << 0xFFFFFF9Cu;
    QTest::newRow("starts at the last tick") << 0xFFFFFFFFu;
}

void TestCComm::pollTimingAcrossTickWrap() {
    QFETCH(uint, base);

    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    Rig r;
    QCOMPARE(r.comm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
    // From here on a poll happens only when the test raises the timer's signal itself, so real
    // time cannot add one at another tick.
    r.timer.stop();
    const auto pollAt = [&](std::uint32_t tick) {
        Tick::SetTickCount(tick, false);
        QVERIFY(QMetaObject::invokeMethod(&r.timer, "timeout"));
    };
    // Polls at one tick until the bytes have come through the line.
    const auto receiveAt = [&](std::uint32_t tick, std::int32_t expectedLen) {
        for (int i = 0; i < 300 && r.comm.DataLen() < expectedLen; ++i) {
            QTest::qWait(10);
            pollAt(tick);
        }
        QCOMPARE(r.comm.DataLen(), expectedLen);
    };

    QVERIFY(pty.Write({0x01, 0x02, 0x03}));
    receiveAt(base, 3);
    pollAt(base + 60);
    QCOMPARE(r.onComm.count(), 0);

    QVERIFY(pty.Write({0x04, 0x05}));
    // Receiving at base + 60 restarts the quiet gap. It is then exactly 100 at base + 160, still
    // the same burst, and 101 at base + 161.
    receiveAt(base + 60, 5);
    pollAt(base + 160);
    QCOMPARE(r.onComm.count(), 0);
    pollAt(base + 161);
    QCOMPARE(r.onComm.count(), 1);
    pollAt(base + 300);
    // Silence after the end raises nothing more, however long it lasts.
    pollAt(base + 70000);
    QCOMPARE(r.onComm.count(), 1);
    QCOMPARE(r.comm.GetData(), (ByteArray{0x01, 0x02, 0x03, 0x04, 0x05}));
}

void TestCComm::fullBufferDropsAndCounts() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    Rig r;
    QCOMPARE(r.comm.OpenComm(1, 115200, 0, 0), cComm::kOpened);

    constexpr std::size_t kExtra = 1000;
    ByteArray sent(cComm::kDataBuffSize + kExtra);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The pattern repeats every 251 bytes, not at a power of two, so a block lost or moved by
        // a round buffer size would show in the comparison.
        sent[i] = static_cast<std::uint8_t>(i % 251);
    }
    QVERIFY(pty.Write(sent));
    // The bytes arrive over many polls. Once the drop count reaches the surplus of 1000,
    // everything sent has been taken from the line.
    QTRY_COMPARE_WITH_TIMEOUT(r.comm.DroppedBytes(), std::uint64_t(kExtra), 20000);
    // A slow machine may leave gaps in the transfer and split it into several bursts, so the exact
    // count is left open.
    QTRY_VERIFY_WITH_TIMEOUT(r.onComm.count() >= 1, 5000);
    QCOMPARE(r.comm.DataLen(), static_cast<std::int32_t>(cComm::kDataBuffSize));
    // When the buffer is full the newest bytes are lost and the oldest stay.
    const ByteArray kept(sent.begin(), sent.begin() + cComm::kDataBuffSize);
    QCOMPARE(r.comm.GetData(), kept);

    // Emptied by GetData, the buffer takes bytes again.
    const int before = r.onComm.count();
    QVERIFY(pty.Write({0xEE, 0xEF}));
    QTRY_COMPARE_WITH_TIMEOUT(r.onComm.count(), before + 1, 5000);
    QCOMPARE(r.comm.GetData(), (ByteArray{0xEE, 0xEF}));
    // The drop count is a running total that GetData does not reset.
    QCOMPARE(r.comm.DroppedBytes(), std::uint64_t(kExtra));
}

void TestCComm::disappearingDevice() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The port is configured by a link, so the same path can lead to a new pseudo-terminal later,
    // as when an adapter is plugged in again.
    const QString link = LinkName(dir, "adapter");
    auto pty = std::make_unique<Pty>();
    QVERIFY(pty->Ok());
    QVERIFY(QFile::link(pty->Path(), link));
    SetPorts({link});

    Rig r;
    QCOMPARE(r.comm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
    QVERIFY(pty->Write({0x01, 0x02}));
    QTRY_COMPARE_WITH_TIMEOUT(r.onComm.count(), 1, 5000);
    QCOMPARE(r.comm.GetData(), (ByteArray{0x01, 0x02}));

    // The adapter is pulled: the line hangs up under the open port and its device
    // node goes (the link goes too: another process may get the freed pty number).
    pty->Close();
    QVERIFY(QFile::remove(link));
    const double cpuBefore = ProcessCpuMs();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(1000);
    const double cpu = ProcessCpuMs() - cpuBefore;
    // A line that has hung up reports itself ready again and again, and a reader that kept
    // reacting would use most of a core. The limit is about 300 ms of CPU time in the one second
    // of waiting.
    QVERIFY2(cpu < 0.3 * static_cast<double>(wall.elapsed()),
             qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(wall.elapsed())));
    QCOMPARE(r.onComm.count(), 1);
    QCOMPARE(r.comm.DataLen(), 0);
    QVERIFY(!r.comm.SendData({0x01, 0x03}));
    // Losing the device makes writes fail but does not close the object. The user still has to
    // call CloseComm before opening again.
    QVERIFY(r.comm.PortOpen());

    r.comm.CloseComm();
    QCOMPARE(r.comm.OpenComm(1, 9600, 0, 0), cComm::kOpenFailed);

    // Plugged in again.
    pty = std::make_unique<Pty>();
    QVERIFY(pty->Ok());
    QVERIFY(QFile::link(pty->Path(), link));
    // The same port number works again without resetting the port table, since the link once more
    // leads to a device.
    QCOMPARE(r.comm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
    QVERIFY(pty->Write({0x03, 0x04, 0x05}));
    QTRY_COMPARE_WITH_TIMEOUT(r.onComm.count(), 2, 5000);
    QCOMPARE(r.comm.GetData(), (ByteArray{0x03, 0x04, 0x05}));
    QVERIFY(r.comm.SendData({0x06}));
    QCOMPARE(pty->Drain(), ByteArray{0x06});
}

void TestCComm::lifecycle() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    timing::Timer timer;
    // Started at another interval on purpose, to show that InitObject stops a running timer and
    // sets its own 50 ms.
    timer.start(1000);
    {
        cComm comm;
        QCOMPARE(comm.DataLen(), 0);
        QVERIFY(!comm.PortOpen());
        // A new object already holds usable settings: port 1, the index for 9600, no parity and
        // one stop bit.
        QCOMPARE(comm.Port(), 1);
        QCOMPARE(comm.BaudIndex(), 12);
        QCOMPARE(comm.ModeBits(), 0x03);

        comm.InitObject(&timer);
        QVERIFY(!timer.isActive());
        QCOMPARE(timer.interval(), 50);
        QCOMPARE(comm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
        QVERIFY(timer.isActive());
        // Closing leaves the poll running on the closed port.
        comm.CloseComm();
        QVERIFY(!comm.PortOpen());
        QVERIFY(timer.isActive());
        QCOMPARE(comm.property("PortOpen").toBool(), false);
        QCOMPARE(comm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
        // The object goes out of scope with its port open, so its destructor has to do the
        // closing. The open in the next block succeeds only if it did.
        QCOMPARE(comm.property("PortOpen").toBool(), true);
    }
    // Destruction stopped the timer and released the port.
    QVERIFY(!timer.isActive());
    {
        auto* own = new timing::Timer;
        cComm comm;
        comm.InitObject(own);
        QCOMPARE(comm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
        // The port object outlives its timer here and is destroyed at the closing brace with the
        // port still open, so its destructor must not use the deleted timer.
        delete own; // the window may release its timer first
    }
}

// Runs on a QCoreApplication: no display is needed, yet timers and waits have an event loop. The
// moc output is included after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCComm)
#include "tst_ccomm.moc"
