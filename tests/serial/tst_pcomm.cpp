// SPDX-License-Identifier: GPL-3.0-or-later
// The serial library's own additions for engines that drive a port themselves:
// why an open failed, being told when bytes arrive, whether the line carries the
// parity it was set to, and dropping buffered bytes.
#include "../support/pty.h"
#include "serial/pcomm/pcomm.h"

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <termios.h>
#include <unistd.h>

namespace {

void SetPorts(const QStringList& paths) {
    qputenv("QTM830_PORTS", paths.join(u':').toLocal8Bit());
    sio_ResetPortTable();
}

constexpr int kSpeed9600 = 12;

} // namespace

class TestPComm : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void openFailures();
    void openRefusedByRights();
    void readNotify();
    void readerClosesFromNotify();
    void lostDeviceNotifies();
    void parityHeld_data();
    void parityHeld();
    void noParityClearsOddFlag();
    void flushInput();
    void portOfPath();
    void portsOfTwoThreads();
};

void TestPComm::cleanup() {
    for (int port = 1; port <= 4; ++port) {
        sio_close(port);
    }
    qunsetenv("QTM830_PORTS");
    sio_ResetPortTable();
}

void TestPComm::openFailures() {
    QTemporaryDir dir;
    Pty free, held;
    QVERIFY(dir.isValid() && free.Ok() && held.Ok());
    QSerialPort holder;
    holder.setPortName(held.Path());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    // Not a terminal. A file of this test's own: the port lock is per device name, and
    // /dev/null would be locked by any other test opening it at the same moment.
    const QString plain = dir.filePath("plain");
    QVERIFY(QFile(plain).open(QIODevice::WriteOnly));
    SetPorts({dir.filePath("missing"), held.Path(), free.Path(), free.Path(), plain});

    QCOMPARE(sio_open(1), int(Sio::NoDevice));
    QCOMPARE(sio_open(2), int(Sio::Busy));
    QCOMPARE(sio_open(3), int(Sio::Ok));
    // The same device under another number: held, by this process.
    QCOMPARE(sio_open(4), int(Sio::Busy));
    QCOMPARE(sio_open(3), int(Sio::AlreadyOpen));
    QCOMPARE(sio_open(5), int(Sio::OpenFailed));
    QCOMPARE(sio_open(6), int(Sio::NoDevice));
    QVERIFY(holder.isOpen());
}

void TestPComm::openRefusedByRights() {
    if (::geteuid() == 0) {
        QSKIP("root may open any device");
    }
    Pty pty;
    QVERIFY(pty.Ok());
    QVERIFY(QFile::setPermissions(pty.Path(), QFile::ReadOwner));
    SetPorts({pty.Path()});
    QCOMPARE(sio_open(1), int(Sio::AccessDenied));
}

void TestPComm::readNotify() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    QCOMPARE(sio_SetReadNotify(1, [] {}), int(Sio::NotOpen));
    QCOMPARE(sio_open(1), int(Sio::Ok));
    ByteArray got;
    int calls = 0;
    QCOMPARE(sio_SetReadNotify(1,
                               [&] {
                                   ++calls;
                                   std::uint8_t buf[64];
                                   const int n = sio_read(1, buf, sizeof buf);
                                   QVERIFY(n >= 0);
                                   got.insert(got.end(), buf, buf + n);
                               }),
             int(Sio::Ok));
    QVERIFY(pty.Write({0x01, 0x03, 0x02}));
    QTRY_COMPARE_WITH_TIMEOUT(got, (ByteArray{0x01, 0x03, 0x02}), 5000);
    QVERIFY(pty.Write({0x00, 0x07}));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), std::size_t{5}, 5000);

    // Told no more once the function is taken away.
    const int before = calls;
    QCOMPARE(sio_SetReadNotify(1, {}), int(Sio::Ok));
    QVERIFY(pty.Write({0x09}));
    QTest::qWait(200);
    QCOMPARE(calls, before);
}

void TestPComm::readerClosesFromNotify() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    QCOMPARE(sio_open(1), int(Sio::Ok));
    int calls = 0;
    sio_SetReadNotify(1, [&] {
        ++calls;
        sio_flush(1, Sio::kFlushBoth);
        QCOMPARE(sio_close(1), int(Sio::Ok));
    });
    QVERIFY(pty.Write({0x01}));
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    // More bytes reach a closed port: nobody is told, nothing breaks, and the
    // number opens again for another reader.
    QVERIFY(pty.Write({0x02, 0x03}));
    QTest::qWait(200);
    QCOMPARE(calls, 1);
    QCOMPARE(sio_open(1), int(Sio::Ok));
}

void TestPComm::lostDeviceNotifies() {
    auto pty = std::make_unique<Pty>();
    QVERIFY(pty->Ok());
    SetPorts({pty->Path()});
    QCOMPARE(sio_open(1), int(Sio::Ok));
    int calls = 0;
    int lastRead = 0;
    sio_SetReadNotify(1, [&] {
        ++calls;
        std::uint8_t buf[8];
        lastRead = sio_read(1, buf, sizeof buf);
    });
    pty->Close();
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 5000);
    QCOMPARE(lastRead, int(Sio::DeviceLost));
    QTest::qWait(200);
    QCOMPARE(calls, 1);
}

void TestPComm::parityHeld_data() {
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("held");
    QTest::newRow("none") << Sio::kParityNone << 1;
    QTest::newRow("odd") << Sio::kParityOdd << 0;
    QTest::newRow("even") << Sio::kParityEven << 0;
}

// A pseudo-terminal takes every parity without complaint and carries none.
void TestPComm::parityHeld() {
    QFETCH(int, parity);
    QFETCH(int, held);
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    QCOMPARE(sio_ParityHeld(1), int(Sio::NotOpen));
    QCOMPARE(sio_open(1), int(Sio::Ok));
    QCOMPARE(sio_ioctl(1, kSpeed9600, Sio::kData8 | Sio::kStop1 | parity), int(Sio::Ok));
    QCOMPARE(sio_ParityHeld(1), held);
}

void TestPComm::noParityClearsOddFlag() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    QCOMPARE(sio_open(1), int(Sio::Ok));
    QCOMPARE(sio_ioctl(1, kSpeed9600, Sio::kData8 | Sio::kParityOdd), int(Sio::Ok));
    QVERIFY(pty.Attr().c_cflag & PARODD);
    QCOMPARE(sio_ioctl(1, kSpeed9600, Sio::kData8 | Sio::kParityNone), int(Sio::Ok));
    QCOMPARE(pty.Attr().c_cflag & (PARODD | PARENB), tcflag_t(0));
}

void TestPComm::flushInput() {
    Pty pty;
    QVERIFY(pty.Ok());
    SetPorts({pty.Path()});
    QCOMPARE(sio_open(1), int(Sio::Ok));
    bool told = false;
    sio_SetReadNotify(1, [&] { told = true; });
    QVERIFY(pty.Write({0x11, 0x22, 0x33}));
    QTRY_VERIFY_WITH_TIMEOUT(told, 5000);
    QCOMPARE(sio_flush(1, Sio::kFlushInput), int(Sio::Ok));
    std::uint8_t buf[8];
    QCOMPARE(sio_read(1, buf, sizeof buf), 0);
    QCOMPARE(sio_flush(1, Sio::kFlushOutput), int(Sio::Ok));
    QCOMPARE(sio_flush(1, 3), int(Sio::BadParameter));
    QCOMPARE(sio_flush(2, Sio::kFlushBoth), int(Sio::NotOpen));
}

void TestPComm::portOfPath() {
    QTemporaryDir dir;
    Pty a, b, c;
    QVERIFY(dir.isValid() && a.Ok() && b.Ok() && c.Ok());
    SetPorts({a.Path(), b.Path()});
    const QString link = dir.filePath("by-id-link");
    QVERIFY(QFile::link(a.Path(), link));

    QCOMPARE(sio_PortOf(b.Path()), 2);
    // A link names the device it leads to, under that device's number.
    QCOMPARE(sio_PortOf(link), 1);
    // A device the list lacks gets the next number, once.
    QCOMPARE(sio_PortOf(c.Path()), 3);
    QCOMPARE(sio_PortOf(c.Path()), 3);
    QCOMPARE(sio_PortPath(3), c.Path());
    QCOMPARE(sio_open(3), int(Sio::Ok));
    QCOMPARE(sio_PortOf(QString()), 0);

    // A list of its own numbers those devices alone.
    sio_close(3);
    sio_SetPortList({c.Path(), a.Path()});
    QCOMPARE(sio_PortPath(1), c.Path());
    QCOMPARE(sio_PortOf(a.Path()), 2);
    QCOMPARE(sio_PortPath(3), QString());
    sio_RescanPorts();
    QCOMPARE(sio_PortPath(3), QString());
}

// A finder's thread owns its port beside the window's thread and its port.
void TestPComm::portsOfTwoThreads() {
    Pty mine, theirs;
    QVERIFY(mine.Ok() && theirs.Ok());
    SetPorts({mine.Path(), theirs.Path()});
    QThread thread;
    QObject owner; // runs the other thread's part
    owner.moveToThread(&thread);
    thread.start();
    std::atomic<QThread*> toldOn{nullptr};
    int opened = 0;
    QMetaObject::invokeMethod(
        &owner,
        [&] {
            opened = sio_open(2);
            sio_SetReadNotify(2, [&] {
                std::uint8_t buf[8];
                sio_read(2, buf, sizeof buf);
                toldOn = QThread::currentThread();
            });
        },
        Qt::BlockingQueuedConnection);
    QCOMPARE(opened, int(Sio::Ok));
    QCOMPARE(sio_open(2), int(Sio::AlreadyOpen));
    QCOMPARE(sio_open(1), int(Sio::Ok));
    QThread* mineToldOn = nullptr;
    sio_SetReadNotify(1, [&] { mineToldOn = QThread::currentThread(); });
    QVERIFY(theirs.Write({0x01}));
    QVERIFY(mine.Write({0x02}));
    QTRY_VERIFY_WITH_TIMEOUT(toldOn.load() && mineToldOn, 5000);
    QCOMPARE(toldOn.load(), &thread);
    QCOMPARE(mineToldOn, QThread::currentThread());

    QMetaObject::invokeMethod(
        &owner, [&] { opened = sio_close(2); }, Qt::BlockingQueuedConnection);
    QCOMPARE(opened, int(Sio::Ok));
    thread.quit();
    thread.wait();
    QCOMPARE(sio_open(2), int(Sio::Ok));
}

QTEST_GUILESS_MAIN(TestPComm)
#include "tst_pcomm.moc"
