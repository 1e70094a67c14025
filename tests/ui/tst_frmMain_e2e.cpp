// SPDX-License-Identifier: GPL-3.0-or-later
// The whole tool against the simulated module: real window, real timers, real
// port on a pseudo-terminal, and libmodbus answering on the other side.
#include "../support/bench.h"
#include "../support/shard.h"

#include <QTest>

namespace {

// The frames heard without the reads of a field's value that the window makes
// just before it writes the field, for its audit log: a read at the write's
// station and register, the write next.
QStringList WithoutAuditReads(const QStringList& heard) {
    // Frames are text such as "01 03 01 F4 00 01 C4 04", so mid(0, 2) is the station, mid(3, 2)
    // the function and mid(6, 5) the register. With "01 06 01 F4 FF 83 C9 95" next, that read is
    // dropped and the write kept.
    QStringList frames;
    for (int i = 0; i < heard.size(); ++i) {
        const QString& frame = heard[i];
        // value() gives an empty string past the end, so the last frame is compared with nothing
        // and is kept. A plain index would run off the list here.
        const QString next = heard.value(i + 1);
        // Only a write of one register (06) marks the read before it as an audit read. A read
        // followed by another read, by a write of several registers (10) or by a write elsewhere
        // stays in the list, so a stray read still fails the comparison.
        if (frame.mid(3, 2) == "03" && next.mid(3, 2) == "06" && frame.left(2) == next.left(2) &&
            frame.mid(6, 5) == next.mid(6, 5))
            continue;
        frames << frame;
    }
    return frames;
}

} // namespace

// Every test, and every row of a data-driven one, builds its own Bench as a local. An address,
// offset or line setting changed in one simulated module therefore cannot leak into the next test,
// and the tests may run in any order.
class TestFrmMainE2E : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name: the table is filled first, then the test
    // runs once for each row. Renaming one without the other breaks the pairing.
    void readsFillTheirFields_data();
    void readsFillTheirFields();
    void writesChangeTheModule_data();
    void writesChangeTheModule();
    void restartAppliesTheNewAddress();
    void communicationResetWithinTwoSeconds();
    void readAllAddressesStation0();
    void exceptionReplyChangesNothing();
    void colourBandOfReadAll();
    void badValueLeavesTheWireSilent();
    void unpluggedModuleIsReportedNotLogged();
};

void TestFrmMainE2E::readsFillTheirFields_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("frame");    // what the module must hear, CRC included
    // Written as "name=text" for an edit field and "name#index" for a list, joined by semicolons.
    // The same notation serves to set fields and to show them, so the strings can be compared
    // directly.
    QTest::addColumn<QString>("expected"); // what the fields then show

    const QStringList none;
    // 21.37 tells the two resolutions apart: it shows as 21.37 in hundredths and as 21.4 in
    // tenths. The negative value checks that a register is decoded as signed.
    const QStringList temps = {"--temp1", "21.37", "--temp2", "-5.5"};
    QTest::newRow("N all temps") << 0 << none << false << "Command12"
                                 << "01 03 00 28 00 02 44 03"
                                 << "CH1=25;CH2=25";
    // 4660 is 0x1234, two different bytes, so a reply decoded with its bytes swapped would show
    // another number.
    QTest::newRow("N ID") << 0 << QStringList{"--id", "4660"} << false << "Command58"
                          << "01 03 00 21 00 01 D4 00"
                          << "random_ID=4660";
    QTest::newRow("N module temp") << 0 << none << false << "Command25"
                                   << "01 03 00 20 00 01 85 C0"
                                   << "NtcTemp=28.5";
    QTest::newRow("N station") << 0 << none << false << "Command20"
                               << "01 03 00 1E 00 01 E4 0C"
                               << "fhGPRSaddr=1";
    QTest::newRow("N speed") << 0 << none << false << "Command7"
                             << "01 03 00 1F 00 01 B5 CC"
                             << "bt#5";
    QTest::newRow("N stop") << 0 << none << false << "Command65"
                            << "01 03 00 22 00 01 24 00"
                            << "usart_stop#0";
    QTest::newRow("N parity") << 0 << none << false << "Command57"
                              << "01 03 00 23 00 01 75 C0"
                              << "usart_PS#0";
    QTest::newRow("N B1") << 0 << none << false << "Command27"
                          << "01 03 02 58 00 01 04 61"
                          << "Array_type_CH1=3950";
    QTest::newRow("N B2") << 0 << none << false << "Command40"
                          << "01 03 02 59 00 01 55 A1"
                          << "Array_type_CH2=3950";
    // The B values of both channels are asked of station 00, while the single reads before it go
    // to station 01. The resistances of both channels below are a read of two registers as well,
    // but go to station 01.
    QTest::newRow("N B all") << 0 << none << false << "Command54"
                             << "00 03 02 58 00 02 45 B1"
                             << "Array_type_CH1=3950;Array_type_CH2=3950";
    QTest::newRow("N R1") << 0 << none << false << "Command70"
                          << "01 03 06 68 00 01 05 5E"
                          << "RES0=10000";
    QTest::newRow("N R2") << 0 << none << false << "Command69"
                          << "01 03 06 69 00 01 54 9E"
                          << "RES1=10000";
    QTest::newRow("N R all") << 0 << none << false << "Command66"
                             << "01 03 06 68 00 02 45 5F"
                             << "RES0=10000;RES1=10000";
    QTest::newRow("N offset1") << 0 << none << false << "Command2"
                               << "01 03 01 F4 00 01 C4 04"
                               << "just1=0";
    QTest::newRow("N offset2") << 0 << none << false << "Command14"
                               << "01 03 01 F5 00 01 95 C4"
                               << "just2=0";
    QTest::newRow("N offsets all") << 0 << none << false << "Command22"
                                   << "00 03 01 F4 00 02 85 D4"
                                   << "just1=0;just2=0";
    // With the fine resolution ticked the same button reads register 02 A8 instead of 00 28, and
    // the value comes back in hundredths.
    QTest::newRow("D CH1 0.01") << 1 << temps << true << "Command8"
                                << "01 03 02 A8 00 01 04 52"
                                << "CH1=21.37";
    QTest::newRow("D CH2 0.01") << 1 << temps << true << "Command9"
                                << "01 03 02 A9 00 01 55 92"
                                << "CH2=-5.5";
    QTest::newRow("H CH1 0.1") << 2 << temps << false << "Command8"
                               << "01 03 00 28 00 01 04 02"
                               << "CH1=21.4";
    QTest::newRow("D update speed") << 1 << none << false << "Command15"
                                    << "01 03 01 11 00 01 D5 F3"
                                    << "Update_speed=1";
    QTest::newRow("P type") << 3 << none << false << "Command10"
                            << "01 03 00 DC 00 01 45 F0"
                            << "sensor_TYPE#0";
    // The button that reads offset 1 from 01 F4 on an N reads it from 02 F8 on a P: the chosen
    // model decides the register.
    QTest::newRow("P offset") << 3 << none << false << "Command2"
                              << "01 03 02 F8 00 01 04 43"
                              << "just1=0";
    QTest::newRow("K type") << 4 << none << false << "Command10"
                            << "01 03 00 DC 00 01 45 F0"
                            << "sensor_TYPE#0";
    QTest::newRow("K temps") << 4 << temps << false << "Command12"
                             << "01 03 00 28 00 02 44 03"
                             << "CH1=21.4;CH2=-5.5";
    // A sensor error must show as a word in the channel's field, not as a temperature.
    QTest::newRow("K error") << 4 << QStringList{"--sensor-error", "2"} << false << "Command9"
                             << "01 03 00 29 00 01 55 C2"
                             << "CH2=错误";
    QTest::newRow("K module temp") << 4 << none << false << "Command25"
                                   << "01 03 00 20 00 01 85 C0"
                                   << "NtcTemp=28.5";
}

// Runs one read from button to field: the request must be logged and heard exactly once, byte for
// byte, bring one reply, fill the expected fields and open no box.
void TestFrmMainE2E::readsFillTheirFields() {
    QFETCH(int, model);
    QFETCH(QStringList, simOptions);
    QFETCH(bool, tempHigh);
    QFETCH(QString, button);
    QFETCH(QString, frame);
    QFETCH(QString, expected);

    Bench bench(model, simOptions);
    QVERIFY(bench.ready());
    // Ticked before the press, because the request takes its register and scale from the box as it
    // stands at that moment.
    Control<QCheckBox>(bench.w, "temp_High")->setChecked(tempHigh);
    bench.ask(button.toLatin1());
    QCOMPARE(bench.show(Bench::names(expected)), expected);
    QCOMPARE(bench.logged("发送: "), QStringList{frame});
    QCOMPARE(bench.heard(), QStringList{frame});
    QCOMPARE(bench.received(), 1);
    QVERIFY(bench.boxes.seen.isEmpty());
}

void TestFrmMainE2E::writesChangeTheModule_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("frame"); // the frames the module hears for the write, in order
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("expected");

    // An N keeps offsets in hundredths: -1.25 is -125, which as a 16-bit two's complement value is
    // FF 83.
    QTest::newRow("N offset") << 0 << "just1=-1.25"
                              << "Command3"
                              << "01 06 01 F4 FF 83 C9 95"
                              << "Command2"
                              << "just1=-1.25";
    // Both channels go in one frame of function 10: two registers, four data bytes, 0.5 as 00 32
    // (50) and -0.5 as FF CE (-50).
    QTest::newRow("N offsets") << 0 << "just1=0.5;just2=-0.5"
                               << "Command19"
                               << "01 10 01 F4 00 02 04 00 32 FF CE 91 23"
                               << "Command22"
                               << "just1=0.5;just2=-0.5";
    QTest::newRow("N B value") << 0 << "Array_type_CH2=3435"
                               << "Command41"
                               << "01 06 02 59 0D 6B 1D 1E"
                               << "Command40"
                               << "Array_type_CH2=3435";
    // 3380 is 0D 34 and 4100 is 10 04. The write is addressed to station 01, though the button
    // that reads both values back asks station 00.
    QTest::newRow("N B values") << 0 << "Array_type_CH1=3380;Array_type_CH2=4100"
                                << "Command55"
                                << "01 10 02 58 00 02 04 0D 34 10 04 A1 34"
                                << "Command54"
                                << "Array_type_CH1=3380;Array_type_CH2=4100";
    // A K keeps offsets in tenths and at other registers than an N: -1.5 is -15, so FF F1, at 02
    // F9.
    QTest::newRow("K offset") << 4 << "just2=-1.5"
                              << "Command13"
                              << "01 06 02 F9 FF F1 D8 37"
                              << "Command14"
                              << "just2=-1.5";
    // For a K the register does not hold the list's index: entry 1 is written as 00 11, and the
    // read must turn it back into entry 1. For a P, in the next row, entry 1 is simply 00 01.
    QTest::newRow("K type J") << 4 << "sensor_TYPE#1"
                              << "Command11"
                              << "01 06 00 DC 00 11 88 3C"
                              << "Command10"
                              << "sensor_TYPE#1";
    QTest::newRow("P type PT1000") << 3 << "sensor_TYPE#1"
                                   << "Command11"
                                   << "01 06 00 DC 00 01 89 F0"
                                   << "Command10"
                                   << "sensor_TYPE#1";
    QTest::newRow("D update speed") << 1 << "Update_speed=5"
                                    << "Command16"
                                    << "01 06 01 11 00 05 18 30"
                                    << "Command15"
                                    << "Update_speed=5";
    // The index in the speed list is itself the register's value: entry 7 goes out as 00 07.
    // Reordering the list would change what is written.
    QTest::newRow("speed 38400") << 0 << "bt#7"
                                 << "Command6"
                                 << "01 06 00 1F 00 07 F9 CE"
                                 << "Command7"
                                 << "bt#7";
    QTest::newRow("stop 2") << 0 << "usart_stop#2"
                            << "Command64"
                            << "01 06 00 22 00 02 A8 01"
                            << "Command65"
                            << "usart_stop#2";
    QTest::newRow("parity odd") << 0 << "usart_PS#1"
                                << "Command60"
                                << "01 06 00 23 00 01 B9 C0"
                                << "Command57"
                                << "usart_PS#1";
    // A read of the ID at the new station first: nobody answers there, so the
    // write goes as the design sends it.
    QTest::newRow("station 7") << 0 << "fhGPRSaddr=7"
                               << "Command21"
                               << "07 03 00 21 00 01 D4 66;01 06 00 1E 00 07 A8 0E"
                               << "Command20"
                               << "fhGPRSaddr=7";
}

// Proves a write by a round trip: type the value, write it, blank the field, read it back. Without
// the blanking, the typed text still standing in the field would pass for a value read from the
// module.
void TestFrmMainE2E::writesChangeTheModule() {
    QFETCH(int, model);
    QFETCH(QString, typed);
    QFETCH(QString, write);
    QFETCH(QString, frame);
    QFETCH(QString, read);
    QFETCH(QString, expected);

    Bench bench(model);
    QVERIFY(bench.ready());
    bench.set(typed);
    bench.ask(write.toLatin1());
    QCOMPARE(bench.w->AwaitedReply(), 0);
    // The echo of a write changes no field.
    QCOMPARE(bench.show(Bench::names(expected)), expected);
    // Blank what was typed, then read it back from the module.
    for (const QString& name : Bench::names(expected).split(';'))
        bench.set(name.startsWith("sensor") || name == "bt" || name.startsWith("usart")
                      ? name + "#-1"
                      : name + "=");
    bench.ask(read.toLatin1());
    QCOMPARE(bench.show(Bench::names(expected)), expected);
    const QStringList frames = frame.split(';');
    // Only the leading frames are compared, as the read back follows them. In the station row the
    // read at station 07 survives the filter, because the frame after it is the audit read and not
    // a write.
    QCOMPARE(WithoutAuditReads(bench.heard()).mid(0, frames.size()), frames);
    // The log is compared unfiltered, unlike the wire, so an audit read must not appear in the
    // monitor ahead of its write.
    QCOMPARE(bench.logged("发送: ").mid(0, frames.size()), frames);
    // The write's echo and the reply to the read back. The answer to an audit read is not counted,
    // and the question to station 07 gets none.
    QCOMPARE(bench.received(), 2);
    QVERIFY(bench.boxes.seen.isEmpty());
}

// A written address lies idle until the restart. The test then shows both sides of the change:
// silence at the old station 1, and an answer at 9 once the window asks there.
void TestFrmMainE2E::restartAppliesTheNewAddress() {
    Bench bench(0);
    QVERIFY(bench.ready());
    bench.set("fhGPRSaddr=9");
    bench.ask("Command21");
    bench.ask("Command59"); // restart: the new address takes effect
    // After the read of an ID at station 9, which nobody answers, and the write.
    QCOMPARE(bench.heard().value(0), QString("09 03 00 21 00 01 D5 48"));
    // After filtering, index 0 is the question to station 9, index 1 the write of the address and
    // index 2 the restart.
    QCOMPARE(WithoutAuditReads(bench.heard()).value(2), QString("01 06 00 25 55 AA 27 2E"));
    // A marker that no reply could leave. Finding the field empty afterwards shows that a request
    // did go out and blanked it, and that nothing filled it.
    bench.set("random_ID=x");
    bench.ask("Command58"); // station 1 is gone
    QCOMPARE(bench.show("random_ID"), QString("random_ID="));
    bench.set("Slaveaddr=9");
    bench.ask("Command58");
    QCOMPARE(bench.show("random_ID"), QString("random_ID=14972"));
}

void TestFrmMainE2E::communicationResetWithinTwoSeconds() {
    Bench bench(0, {"--address", "5"});
    QVERIFY(bench.ready());
    // Guards the test's own premise: the module takes this reset only shortly after power-up. On a
    // slow machine the test stops here, with the reason plain, instead of failing later on a
    // refused reset.
    QVERIFY(bench.sim.launched.elapsed() < 1500);
    bench.set("Slaveaddr=5");
    bench.ask("Command61");
    QCOMPARE(bench.w->AwaitedReply(), 4);
    QCOMPARE(bench.boxes.texts(), QStringList{"复位成功"});
    QCOMPARE(bench.boxes.seen[0].icon, QMessageBox::NoIcon);
    // The module now answers at station 1.
    bench.set("Slaveaddr=1");
    bench.ask("Command20");
    QCOMPARE(bench.show("fhGPRSaddr"), QString("fhGPRSaddr=1"));

    // Long after power-up the module refuses, and no success is shown.
    while (bench.sim.launched.elapsed() < 2500)
        QTest::qWait(50);
    // The station is 1 by now, so the module hears this request and refuses it because of the
    // time, not because of a wrong address.
    bench.ask("Command61");
    // Still the one box of the first reset, since the list is never cleared in between.
    QCOMPARE(bench.boxes.seen.size(), 1);
    // 86 is function 06 with its top bit set, which is how Modbus marks an exception reply; 04 is
    // the exception's code.
    QCOMPARE(bench.logged("接收: ").last().left(8), QString("01 86 04"));
}

void TestFrmMainE2E::readAllAddressesStation0() {
    Bench bench(0, {"--address", "23"});
    QVERIFY(bench.ready());
    // Neither the module's address, 23, nor 00. Anything sent to the typed station goes
    // unanswered, so values that do arrive can only come from the requests to station 00.
    bench.set("Slaveaddr=200");
    bench.ask("Command54");
    bench.ask("Command22");
    QCOMPARE(bench.show("Array_type_CH1;Array_type_CH2;just1;just2"),
             QString("Array_type_CH1=3950;Array_type_CH2=3950;just1=0;just2=0"));
    QCOMPARE(bench.heard().value(0).left(2), QString("00"));
    QCOMPARE(bench.heard().value(1).left(2), QString("00"));
    // Its own address is still needed for everything else.
    bench.set("NtcTemp=x");
    // This read goes to station 200 and gets no reply, so the marker is blanked and nothing takes
    // its place.
    bench.ask("Command25");
    QCOMPARE(bench.show("NtcTemp"), QString("NtcTemp="));
}

void TestFrmMainE2E::exceptionReplyChangesNothing() {
    // A QTM830D taken for an N: it has no B values and answers with exception 02.
    Bench bench(1);
    QVERIFY(bench.ready());
    // Chosen after the bench is up, so the window now talks N to a module that is still a D.
    Control<QComboBox>(bench.w, "MODEL_X")->setCurrentIndex(0);
    bench.ask("Command27");
    QCOMPARE(bench.show("Array_type_CH1"), QString("Array_type_CH1="));
    // 83 is the read function 03 with the exception bit set. The reply is logged like other valid
    // frames, yet the field stays blank.
    QCOMPARE(bench.logged("接收: ").value(0).left(8), QString("01 83 02"));
    QVERIFY(bench.boxes.seen.isEmpty());
}

void TestFrmMainE2E::colourBandOfReadAll() {
    // One hundredth apart, to pin the edge of the band: 25.05 must keep the normal colour and
    // 25.06 must turn red.
    Bench bench(1, {"--temp1", "25.05", "--temp2", "25.06"});
    QVERIFY(bench.ready());
    // Needed for the edge to be visible at all: in tenths neither 25.05 nor 25.06 can be
    // represented.
    Control<QCheckBox>(bench.w, "temp_High")->setChecked(true);
    bench.ask("Command12");
    QCOMPARE(bench.show("CH1;CH2"), QString("CH1=25.05;CH2=25.06"));
    // The normal colour is taken from the field's own palette, because it depends on the style and
    // theme the test runs under.
    const QColor normal = Control<QLineEdit>(bench.w, "CH1")->palette().color(QPalette::ButtonText);
    QCOMPARE(Control<QLineEdit>(bench.w, "CH1")->palette().color(QPalette::Text), normal);
    QCOMPARE(Control<QLineEdit>(bench.w, "CH2")->palette().color(QPalette::Text),
             QColor(255, 0, 0));
}

void TestFrmMainE2E::badValueLeavesTheWireSilent() {
    Bench bench(0);
    QVERIFY(bench.ready());
    // An empty field, letters, a number too large for the address byte, a negative one, and 1e2,
    // which a lenient number parser would take for 100.
    for (const char* bad : {"", "abc", "300", "-1", "1e2"}) {
        bench.set(QString("Slaveaddr=") + bad);
        bench.click("Command12");
    }
    // The station is made valid again, so that the offset is the only thing left to refuse. In
    // hundredths 99999 would be 9999900, far beyond a 16-bit register.
    bench.set("Slaveaddr=1;just1=99999");
    bench.click("Command3");
    // Gives a frame sent by mistake time to reach the module; without the wait an empty list would
    // prove nothing.
    bench.waitQuiet();
    // One box for each refused press: five stations and one offset.
    QCOMPARE(bench.boxes.seen.size(), 6);
    QCOMPARE(bench.heard(), QStringList());
    QCOMPARE(bench.logged("发送: "), QStringList());
}

void TestFrmMainE2E::unpluggedModuleIsReportedNotLogged() {
    Bench bench(0);
    QVERIFY(bench.ready());
    // A working exchange first: it shows that the line was alive and sets the count of one sent
    // frame that the end of the test relies on.
    bench.ask("Command58");
    QCOMPARE(bench.received(), 1);
    bench.sim.process.kill(); // the module's line goes dead
    bench.sim.process.waitForFinished(3000);
    // The window lets go of the dead port: its controls show it closed and the
    // status line tells why.
    QTRY_VERIFY_WITH_TIMEOUT(!bench.w->Comm().PortOpen(), ReplyWaitMs);
    // The two buttons must swap together, so that the user can open the port again without first
    // closing one that is already gone.
    QVERIFY(Control<QPushButton>(bench.w, "cmdOpenPort")->isEnabled());
    QVERIFY(!Control<QPushButton>(bench.w, "cmdClosePort")->isEnabled());
    QVERIFY2(bench.w->StatusText().contains("已断开"), qPrintable(bench.w->StatusText()));
    bench.click("Command58");
    QCOMPARE(bench.boxes.texts(), QStringList{"串口未打开!"});
    // Only the request from before the line died. The second press was refused with a box, so it
    // must not appear as sent.
    QCOMPARE(bench.logged("发送: ").size(), 1);
}

QTM830_TEST_MAIN_SHARDED(TestFrmMainE2E)
#include "tst_frmMain_e2e.moc"
