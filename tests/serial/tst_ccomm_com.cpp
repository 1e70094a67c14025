// SPDX-License-Identifier: GPL-3.0-or-later
// The window's port object on a port Windows names COMn, against a QTM830N
// behind it at 9600 bit/s, station 1, as the window talks to it: request after
// request, each reply taken by the poll timer as one burst. QTM830_TEST_CCOMM_PORT
// names the port; scripts/windows --test runs qtm830-sim that way behind a Wine
// COM port. Without it there is nothing to talk to and the test skips.
#include "../support/frames.h"
#include "serial/ccomm.h"
#include "serial/pcomm/pcomm.h"

#include "timing/clock.h"
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int kBaud = 9600;
constexpr int kBurstWaitMs = 3000;

QByteArray Hex(const ByteArray& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()))
        .toHex(' ');
}

} // namespace

class TestCCommCom : public QObject {
    Q_OBJECT

private slots:
    void repliesInTurn();
};

// Every reply reaches the window, not only the first after the port opened: a
// port whose reads stop after one burst answers nothing more.
void TestCCommCom::repliesInTurn() {
    const QString name = qEnvironmentVariable("QTM830_TEST_CCOMM_PORT");
    if (name.isEmpty()) {
        QSKIP("QTM830_TEST_CCOMM_PORT names no port with a module behind it");
    }
    const int port = sio_PortOf(name);
    QVERIFY2(port > 0, qPrintable(name));
    timing::Timer poll;
    cComm comm;
    comm.InitObject(&poll);
    QSignalSpy bursts(&comm, &cComm::OnComm);
    QCOMPARE(comm.OpenComm(port, kBaud, 0, 0), cComm::kOpened);

    // The CH1 offset (0x01F4) written as 0.50 and read back, between two reads.
    const struct {
        ByteArray request;
        ByteArray reply; // empty: any valid reply of the request's function
    } exchanges[] = {
        {WithCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x02}), {}},
        {WithCrc({0x01, 0x06, 0x01, 0xF4, 0x00, 0x32}),
         WithCrc({0x01, 0x06, 0x01, 0xF4, 0x00, 0x32})},
        {WithCrc({0x01, 0x03, 0x01, 0xF4, 0x00, 0x01}), WithCrc({0x01, 0x03, 0x02, 0x00, 0x32})},
        {WithCrc({0x01, 0x03, 0x00, 0x21, 0x00, 0x01}), {}},
        {WithCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x02}), {}},
    };
    int n = 0;
    for (const auto& e : exchanges) {
        ++n;
        bursts.clear();
        QVERIFY(comm.SendData(e.request));
        QVERIFY2(
            bursts.wait(kBurstWaitMs),
            qPrintable(QStringLiteral("request %1 (%2): no reply").arg(n).arg(Hex(e.request))));
        const ByteArray got = comm.GetData();
        if (!e.reply.empty()) {
            QCOMPARE(Hex(got), Hex(e.reply));
        } else {
            QVERIFY2(got.size() > 5 && got[0] == e.request[0] && got[1] == e.request[1] &&
                         CheckCRC(got, got.size()),
                     Hex(got).constData());
        }
    }
    comm.CloseComm();
}

QTEST_GUILESS_MAIN(TestCCommCom)
#include "tst_ccomm_com.moc"
