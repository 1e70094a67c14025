// SPDX-License-Identifier: GPL-3.0-or-later
// Faults on the line and in the settings store, end to end through the main
// window: a module unplugged and plugged back, late, lost, damaged, split, merged
// and noisy replies, exception replies, a chattering device, a 300 bit/s line and
// a corrupt settings file. The tool must survive each, show nothing wrong, and
// work again once the fault is gone.
#include "../support/bench.h"
#include "../support/shard.h"
#include "codec/codec.h"
#include "i18n/store.h"
#include "protocol/commands.h"
#include "ui/bindings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <termios.h>
#include <unistd.h>

namespace {

// Line garbage that is no frame: a byte pattern whose CRC never checks out.
ByteArray Chatter(std::size_t n) {
    ByteArray bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 253);
    return bytes;
}

// Whether this process holds a descriptor of the device (also once its node is gone).
bool HoldsDevice(const QString& device) {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target == device || target.startsWith(device + " "))
            return true;
    }
    return false;
}

// What a read button's blanking leaves in its fields: "CH1= ", "bt#-1", ...
QString Blanked(const protocol::Command& command) {
    QStringList out;
    for (const protocol::Field id : command.fields) {
        if (id == protocol::Field::None)
            continue;
        const QLatin1String field(bindings::FieldWidget(id));
        switch (command.blank) {
        case protocol::Blank::Selection:
            out << QString("%1#-1").arg(field);
            break;
        case protocol::Blank::Space:
            out << QString("%1= ").arg(field);
            break;
        case protocol::Blank::Empty:
            out << QString("%1=").arg(field);
            break;
        }
    }
    return out.join(';');
}

// The same form of what the command's fields show now.
QString Shown(const frmMain& w, const protocol::Command& command) {
    QStringList out;
    for (const protocol::Field id : command.fields) {
        if (id == protocol::Field::None)
            continue;
        const QLatin1String field(bindings::FieldWidget(id));
        if (const auto* list = w.findChild<QComboBox*>(field))
            out << QString("%1#%2").arg(field).arg(list->currentIndex());
        else
            out << QString("%1=%2").arg(field, w.findChild<QLineEdit*>(field)->text());
    }
    return out.join(';');
}

// Puts something in each of the command's fields, for the read to blank.
void Mark(frmMain& w, const protocol::Command& command) {
    for (const protocol::Field id : command.fields) {
        if (id == protocol::Field::None)
            continue;
        const QLatin1String field(bindings::FieldWidget(id));
        if (auto* list = w.findChild<QComboBox*>(field))
            list->setCurrentIndex(0);
        else
            w.findChild<QLineEdit*>(field)->setText("x");
    }
}

bool IsRead(const protocol::Command& command) {
    return command.kind == protocol::Kind::Read || command.kind == protocol::Kind::ReadStation0;
}

// Lock files are named after the last part of a port's path: keep ours unique.
QString LinkName(const QTemporaryDir& dir) {
    return dir.filePath(QString("qtm830-faults-%1").arg(QCoreApplication::applicationPid()));
}

// A module asked for registers it lacks because the window's model is another.
struct Mismatch {
    const char* name;
    int module;
    int window;
    bool tempHigh;
    QStringList buttons;
};

const QList<Mismatch>& Mismatches() {
    static const QList<Mismatch> rows = {
        // A QTM830D has no module temperature, B values or NTC resistances.
        {"D taken for N",
         1,
         0,
         false,
         {"Command25", "Command27", "Command40", "Command54", "Command70", "Command69",
          "Command66"}},
        // A QTM830P has no 0.01 °C temperatures and keeps its offsets elsewhere.
        {"P taken for N",
         3,
         0,
         true,
         {"Command8", "Command9", "Command12", "Command2", "Command14", "Command22"}},
        // A QTM830N has no sensor type or update speed, and the offsets of N elsewhere.
        {"N taken for P", 0, 3, false, {"Command10", "Command2", "Command14", "Command22"}},
        {"N taken for D", 0, 1, false, {"Command15"}},
    };
    return rows;
}

// Read buttons whose registers every model has (temperatures at 0.1 °C, hardware
// ID, station address, line settings): only a failing module refuses them.
const QStringList EveryModelHas = {"Command8",  "Command9", "Command12", "Command58",
                                   "Command20", "Command7", "Command65", "Command57"};

// Figures for the closing summary.
int FaultsSurvived = 0;

} // namespace

class TestLineFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void cleanupTestCase();

    void unpluggedAndPluggedBack();
    void simulatedFaults_data();
    void simulatedFaults();
    void noiseBetweenReplies();
    void twoRequestsNeverOverlap();
    void staleBytesBeforeARequest();
    void exceptionsFromAnotherModel_data();
    void exceptionsFromAnotherModel();
    void exceptionFromAFailingModule();
    void chatteringDevice_data();
    void chatteringDevice();
    void endlessChatter();
    void slowLine300();
    void corruptSettingsFile_data();
    void corruptSettingsFile();
};

void TestLineFaults::cleanup() {
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    if (!QTest::currentTestFailed())
        ++FaultsSurvived;
}

void TestLineFaults::cleanupTestCase() {
    qInfo("faults survived: %d", FaultsSurvived);
}

void TestLineFaults::unpluggedAndPluggedBack() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = LinkName(dir);
    // The module answers 300 ms late, so that it can be pulled while a reply is due.
    Bench bench(0, {"--link", link, "--delay", "300"}, link);
    QVERIFY(bench.ready());
    bench.ask("Command58");
    QCOMPARE(bench.show("random_ID"), QString("random_ID=14972"));

    // Unplugged in the middle of a session, a request on its way: the module and its
    // device node go, and the port lets go of the device.
    const QString first = bench.sim.device;
    QVERIFY(HoldsDevice(first));
    bench.click("Command20");
    bench.sim.process.kill();
    QVERIFY(bench.sim.process.waitForFinished(3000));
    QVERIFY(QFile::remove(link));
    QTRY_VERIFY_WITH_TIMEOUT(!HoldsDevice(first), ReplyWaitMs);
    QCOMPARE(bench.show("fhGPRSaddr"), QString("fhGPRSaddr= "));

    // The window closes the lost port and says so; every request then meets a
    // closed port and is not logged as sent.
    QTRY_VERIFY_WITH_TIMEOUT(!bench.w->Comm().PortOpen(), ReplyWaitMs);
    QVERIFY(Control<QPushButton>(bench.w, "cmdOpenPort")->isEnabled());
    QVERIFY(!Control<QPushButton>(bench.w, "cmdClosePort")->isEnabled());
    QVERIFY2(bench.w->StatusText().contains("已断开"), qPrintable(bench.w->StatusText()));
    bench.set("fhGPRSaddr=3;bt#5");
    const char* const buttons[] = {"Command58", "Command21", "Command6", "Command54", "Command59"};
    for (const char* button : buttons)
        bench.click(button);
    QCOMPARE(bench.boxes.texts(), QStringList(std::size(buttons), "串口未打开!"));
    QCOMPARE(bench.boxes.seen[0].icon, QMessageBox::Information);
    QCOMPARE(bench.boxes.seen[0].title, QStringLiteral("QTM830 调试软件"));
    QCOMPARE(bench.logged("发送: ").size(), 2);
    QCOMPARE(bench.show("random_ID"), QString("random_ID="));

    // "打开" while still unplugged: refused, with the reason on the status line.
    bench.click("cmdOpenPort");
    QVERIFY(!bench.w->Comm().PortOpen());
    QVERIFY(Control<QPushButton>(bench.w, "cmdOpenPort")->isEnabled());
    QVERIFY2(bench.w->StatusText().contains("打开失败"), qPrintable(bench.w->StatusText()));
    QCOMPARE(bench.boxes.seen.size(), qsizetype(std::size(buttons)));

    // Plugged back: a new device behind the same name, and "打开" works again.
    SimProcess again({"--model", "N", "--verbose", "--link", link});
    QVERIFY(!again.device.isEmpty());
    QVERIFY(again.device != first || QFile::symLinkTarget(link) == again.device);
    bench.click("cmdOpenPort");
    QVERIFY(bench.w->Comm().PortOpen());
    bench.ask("Command58");
    QCOMPARE(bench.show("random_ID"), QString("random_ID=14972"));
    QCOMPARE(bench.received(), 2);
    QVERIFY(QString::fromLocal8Bit(again.process.readAllStandardError())
                .contains("heard: 01 03 00 21 00 01 D4 00"));
    QCOMPARE(bench.boxes.seen.size(), qsizetype(std::size(buttons)));
}

void TestLineFaults::simulatedFaults_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("expected"); // the fields afterwards
    QTest::addColumn<int>("received");     // frames accepted and logged
    QTest::addColumn<int>("bursts");       // bursts the port object reported
    QTest::addColumn<int>("quietMs");      // how long a request may go unanswered

    const QStringList id = {"Command58"};
    const QStringList idThenStation = {"Command58", "Command20"};
    const QStringList both = {"Command12"};
    // Past the response timeout the request is over, but with nothing sent since
    // the late frame is still its reply: logged, and it fills its field.
    QTest::newRow("reply 1.5 s late") << 0 << QStringList{"--delay", "1500"} << false << id
                                      << "random_ID=14972" << 1 << 1 << 3000;
    QTest::newRow("every request lost")
        << 0 << QStringList{"--drop", "1"} << false << id << "random_ID=" << 0 << 0 << 800;
    QTest::newRow("every 2nd request lost")
        << 0 << QStringList{"--drop", "2"} << false << idThenStation
        << "random_ID=14972;fhGPRSaddr= " << 1 << 1 << 800;
    QTest::newRow("every CRC bad") << 0 << QStringList{"--bad-crc", "1"} << false << idThenStation
                                   << "random_ID=;fhGPRSaddr= " << 0 << 2 << 800;
    QTest::newRow("every 2nd CRC bad")
        << 0 << QStringList{"--bad-crc", "2"} << false << idThenStation
        << "random_ID=14972;fhGPRSaddr= " << 1 << 2 << 800;
    // Halves less than 100 ms apart make one burst, one frame.
    QTest::newRow("split 30 ms") << 0 << QStringList{"--split", "30"} << false << both
                                 << "CH1=25;CH2=25" << 1 << 1 << 800;
    // Further apart they end two bursts; the second arrives while the first settles,
    // and what the window then takes is the whole frame.
    QTest::newRow("split 200 ms") << 0 << QStringList{"--split", "200"} << false << both
                                  << "CH1=25;CH2=25" << 1 << 2 << 800;
    // Beyond the settling time each half is taken alone: both rejected.
    QTest::newRow("split 900 ms") << 0 << QStringList{"--split", "900"} << false << both
                                  << "CH1= ;CH2= " << 0 << 2 << 800;
    QTest::newRow("both sensors broken")
        << 1 << QStringList{"--sensor-error", "1", "--sensor-error", "2"} << true << both
        << "CH1=错误;CH2=错误" << 1 << 1 << 800;
    QTest::newRow("CH1 sensor broken")
        << 2 << QStringList{"--sensor-error", "1"} << false << QStringList{"Command8", "Command9"}
        << "CH1=错误;CH2=25" << 2 << 2 << 800;
}

void TestLineFaults::simulatedFaults() {
    QFETCH(int, model);
    QFETCH(QStringList, simOptions);
    QFETCH(bool, tempHigh);
    QFETCH(QStringList, buttons);
    QFETCH(QString, expected);
    QFETCH(int, received);
    QFETCH(int, bursts);
    QFETCH(int, quietMs);

    Bench bench(model, simOptions);
    QVERIFY(bench.ready());
    Control<QCheckBox>(bench.w, "temp_High")->setChecked(tempHigh);
    for (const QString& button : buttons) {
        const int before = bench.onComm;
        bench.click(button.toLatin1());
        QElapsedTimer waited;
        waited.start();
        while (bench.onComm == before && !waited.hasExpired(quietMs))
            QTest::qWait(10);
        QVERIFY(bench.settled(before));
    }
    // A late half is taken too, and nothing more comes.
    QVERIFY(bench.settled(bursts));
    QTest::qWait(300);
    QVERIFY(bench.settled(bursts));
    QCOMPARE(bench.show(Bench::names(expected)), expected);
    QCOMPARE(bench.received(), received);
    QCOMPARE(bench.onComm, bursts);
    QCOMPARE(bench.heard().size(), buttons.size());
    QVERIFY(bench.boxes.seen.isEmpty());
}

void TestLineFaults::noiseBetweenReplies() {
    // Garbage bytes now and then while the line is idle: a burst of noise is
    // rejected, and so is a reply that it joins; nothing else is shown.
    Bench bench(0, {"--noise"});
    QVERIFY(bench.ready());
    constexpr int Requests = 6;
    int decoded = 0;
    for (int i = 0; i < Requests; ++i) {
        const int before = bench.onComm;
        bench.click("Command58");
        QTRY_VERIFY_WITH_TIMEOUT(bench.onComm > before, ReplyWaitMs);
        QVERIFY(bench.settled(before + 1));
        const QString shown = bench.show("random_ID");
        QVERIFY2(shown == "random_ID=14972" || shown == "random_ID=", qPrintable(shown));
        decoded += shown == "random_ID=14972";
        QTest::qWait(500); // room for noise on the idle line
    }
    QVERIFY(bench.settled(0));
    const int noises = bench.traced("noise").size();
    qInfo("noise bursts %d, bursts %d, replies decoded %d of %d", noises, bench.onComm, decoded,
          Requests);
    QVERIFY(noises > 0);
    QVERIFY(decoded > 0);
    QCOMPARE(bench.received(), decoded);
    QCOMPARE(bench.heard(), QStringList(Requests, "01 03 00 21 00 01 D4 00"));
    QVERIFY(bench.boxes.seen.isEmpty());
}

void TestLineFaults::twoRequestsNeverOverlap() {
    // A second button pressed before the first reply: it waits for that reply, so
    // the module, answering each request 80 ms late, never answers two at once and
    // both replies are decoded.
    Bench bench(0, {"--delay", "80"});
    QVERIFY(bench.ready());
    bench.click("Command58");
    QTRY_COMPARE_WITH_TIMEOUT(bench.heard().size(), 1, ReplyWaitMs);
    bench.click("Command20");
    QTest::qWait(50);
    QCOMPARE(bench.heard().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(bench.received(), 2, ReplyWaitMs);
    QCOMPARE(bench.heard().size(), 2);
    QCOMPARE(bench.show("random_ID;fhGPRSaddr"), QString("random_ID=14972;fhGPRSaddr=1"));
    QVERIFY(bench.boxes.seen.isEmpty());
}

void TestLineFaults::staleBytesBeforeARequest() {
    // Line noise that came in before a request, still waiting to be taken, is no
    // part of the reply: the reply alone is decoded.
    PtyBench bench;
    QVERIFY(bench.ready());
    QVERIFY(bench.pty.Write({0x5A, 0x00, 0xFF}));
    QTRY_VERIFY_WITH_TIMEOUT(bench.w->Comm().DataLen() > 0, ReplyWaitMs);
    bench.click("Command58");
    QCOMPARE(bench.pty.Burst(60).size(), std::size_t(8));
    QVERIFY(bench.pty.Write(WithCrc({0x01, 0x03, 0x02, 0x12, 0x34})));
    QTRY_VERIFY_WITH_TIMEOUT(bench.onComm > 0, ReplyWaitMs);
    QVERIFY(bench.settled(1));
    QCOMPARE(Control<QLineEdit>(bench.w, "random_ID")->text(), QString("4660"));
    QCOMPARE(bench.w->LastReply(), WithCrc({0x01, 0x03, 0x02, 0x12, 0x34}));
}

void TestLineFaults::exceptionsFromAnotherModel_data() {
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QStringList>("buttons");
    for (const Mismatch& row : Mismatches())
        QTest::newRow(row.name) << row.module << row.window << row.tempHigh << row.buttons;
}

void TestLineFaults::exceptionsFromAnotherModel() {
    QFETCH(int, module);
    QFETCH(int, window);
    QFETCH(bool, tempHigh);
    QFETCH(QStringList, buttons);

    Bench bench(module);
    QVERIFY(bench.ready());
    Control<QComboBox>(bench.w, "MODEL_X")->setCurrentIndex(window);
    Control<QCheckBox>(bench.w, "temp_High")->setChecked(tempHigh);
    for (const QString& button : buttons) {
        const protocol::Command* command = bindings::RowOfButton(button);
        QVERIFY(command && IsRead(*command));
        Mark(*bench.w, *command);
        bench.ask(button.toLatin1());
        QCOMPARE(Shown(*bench.w, *command), Blanked(*command));
        // Exception 02, illegal data address, from the station asked.
        const QString station = command->kind == protocol::Kind::ReadStation0 ? "00" : "01";
        QCOMPARE(bench.logged("接收: ").last().left(8), station + " 83 02");
    }
    QCOMPARE(bench.received(), buttons.size());
    QVERIFY(bench.boxes.seen.isEmpty());
}

void TestLineFaults::exceptionFromAFailingModule() {
    // A module that fails every read (exception 04, device failure): the read
    // buttons that no model mismatch can refuse leave their fields blank, log the
    // reply and show no message.
    PtyBench bench;
    QVERIFY(bench.ready());
    int reads = 0;
    for (const protocol::Command& command : protocol::CommandTable()) {
        if (!IsRead(command))
            continue;
        ++reads;
        const char* const name = bindings::ButtonOf(command);
        const QString button = QLatin1String(name);
        bool mismatched = false;
        for (const Mismatch& row : Mismatches())
            mismatched = mismatched || row.buttons.contains(button);
        // Every read button meets an exception here or in the model mismatches.
        QVERIFY2(mismatched || EveryModelHas.contains(button), name);
        if (!EveryModelHas.contains(button))
            continue;

        const int before = bench.onComm;
        Mark(*bench.w, command);
        bench.click(name);
        const ByteArray request = bench.pty.Burst(60);
        QVERIFY2(request.size() == 8 && CheckCRC(request, request.size()), name);
        const ByteArray exception = WithCrc({request[0], 0x83, 0x04});
        QVERIFY(bench.pty.Write(exception));
        QVERIFY(bench.settled(before + 1));
        QCOMPARE(bench.w->LastReply(), exception);
        QCOMPARE(Shown(*bench.w, command), Blanked(command));
        QCOMPARE(bench.w->AwaitedReply(), command.curCmd);
    }
    QCOMPARE(reads, 20);
    QCOMPARE(bench.w->MonitorText().count("接收: "), EveryModelHas.size());
    QVERIFY(bench.boxes.seen.isEmpty());
}

void TestLineFaults::chatteringDevice_data() {
    QTest::addColumn<int>("bytes");
    QTest::newRow("1 000") << 1000;
    QTest::newRow("the buffer") << int(cComm::kDataBuffSize);
    QTest::newRow("one over") << int(cComm::kDataBuffSize) + 1;
    QTest::newRow("30 000") << 30000;
}

void TestLineFaults::chatteringDevice() {
    // A device babbles while a reply is awaited: what fits the receive buffer is
    // taken as it came, the rest is dropped, and after GetData the next reply is
    // decoded.
    QFETCH(int, bytes);
    PtyBench bench;
    QVERIFY(bench.ready());
    bench.click("Command58");
    QCOMPARE(bench.pty.Burst(60).size(), std::size_t(8));

    const ByteArray chatter = Chatter(std::size_t(bytes));
    QVERIFY(bench.pty.Write(chatter));
    QVERIFY(bench.settled(1, 20000));
    const std::size_t kept = std::min(chatter.size(), cComm::kDataBuffSize);
    QCOMPARE(bench.w->LastReply().size(), kept);
    QVERIFY(std::equal(bench.w->LastReply().begin(), bench.w->LastReply().end(), chatter.begin()));
    QCOMPARE(bench.w->Comm().DroppedBytes(), std::uint64_t(chatter.size() - kept));
    QCOMPARE(bench.onComm, 1);
    QCOMPARE(Control<QLineEdit>(bench.w, "random_ID")->text(), QString());

    bench.click("Command58");
    QCOMPARE(bench.pty.Burst(60).size(), std::size_t(8));
    QVERIFY(bench.pty.Write(WithCrc({0x01, 0x03, 0x02, 0x12, 0x34})));
    QVERIFY(bench.settled(2));
    QCOMPARE(Control<QLineEdit>(bench.w, "random_ID")->text(), QString("4660"));
    qInfo("%d bytes of chatter: %zu kept, %llu dropped", bytes, kept,
          static_cast<unsigned long long>(bench.w->Comm().DroppedBytes()));
}

void TestLineFaults::endlessChatter() {
    // A device that sends as fast as the line takes, for two seconds: the port
    // holds a bounded backlog (beyond it the line stays full), and once the device
    // stops, the tool hears the end of the burst and decodes the next reply.
    PtyBench bench;
    QVERIFY(bench.ready());
    bench.click("Command58");
    QCOMPARE(bench.pty.Burst(60).size(), std::size_t(8));
    const ByteArray chunk = Chatter(4096);
    std::uint64_t accepted = 0;
    QElapsedTimer chattering;
    chattering.start();
    while (!chattering.hasExpired(2000)) {
        const std::size_t n = bench.pty.WriteSome(chunk);
        accepted += n;
        if (n == 0)
            QTest::qWait(1);
    }
    const cComm& comm = bench.w->Comm();
    const std::uint64_t taken = std::uint64_t(comm.DataLen()) + comm.DroppedBytes();
    const std::uint64_t backlog = accepted - taken;
    // What a pseudo-terminal itself holds in flight.
    constexpr std::uint64_t LineBuffer = 64 * 1024;
    QVERIFY2(backlog <= std::uint64_t(Sio::kInputQueueSize) + LineBuffer,
             qPrintable(QString("%1 bytes waiting").arg(backlog)));

    QVERIFY(bench.settled(1, 20000));
    QCOMPARE(comm.DroppedBytes(), accepted - cComm::kDataBuffSize);
    QCOMPARE(bench.w->LastReply().size(), cComm::kDataBuffSize);
    bench.click("Command58");
    QCOMPARE(bench.pty.Burst(60).size(), std::size_t(8));
    QVERIFY(bench.pty.Write(WithCrc({0x01, 0x03, 0x02, 0x12, 0x34})));
    QVERIFY(bench.settled(2));
    QCOMPARE(Control<QLineEdit>(bench.w, "random_ID")->text(), QString("4660"));
    qInfo("%llu bytes of chatter in 2 s: %llu waiting when it stopped, %llu dropped",
          static_cast<unsigned long long>(accepted), static_cast<unsigned long long>(backlog),
          static_cast<unsigned long long>(comm.DroppedBytes()));
}

void TestLineFaults::slowLine300() {
    // The PC at 300 bit/s, the lowest speed of its list, and a module answering at
    // that pace: one character every 33 ms still makes one burst.
    PtyBench bench("300");
    QVERIFY(bench.ready());
    const termios line = bench.pty.Attr();
    QCOMPARE(cfgetospeed(&line), speed_t(B300));
    bench.click("Command8");
    QCOMPARE(bench.pty.Burst(200), WithCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x01}));
    QCOMPARE(bench.w->Comm().WriteTimeoutMs(), 1707);
    constexpr int CharacterMs = 34; // 10 bits at 300 bit/s
    for (std::uint8_t byte : WithCrc({0x01, 0x03, 0x02, 0x00, 0xFD})) {
        QVERIFY(bench.pty.Write({byte}));
        QTest::qWait(CharacterMs);
    }
    QVERIFY(bench.settled(1));
    QCOMPARE(bench.onComm, 1);
    QCOMPARE(Control<QLineEdit>(bench.w, "CH1")->text(), QString("25.3"));
    QVERIFY(bench.boxes.seen.isEmpty());
}

void TestLineFaults::corruptSettingsFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("port"); // entry of the port list after load
    QTest::addColumn<int>("speed");

    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 37 + 11) % 256);
    QTest::newRow("control: valid") << QByteArray("[Config]\nComPort=1\nBaudrate=3\n") << 1 << 3;
    QTest::newRow("garbage text") << QByteArray("@#$%^&*\n[[[[\n=====\n]]]=[\nComPort\n") << 0 << 0;
    QTest::newRow("binary") << binary << 0 << 0;
    // What the file holds in good order before the garbage still counts.
    QTest::newRow("binary after a valid section")
        << QByteArray("[Config]\nComPort=1\nBaudrate=2\n") + binary << 1 << 2;
    QTest::newRow("huge values")
        << QByteArray("[Config]\nComPort=99999999999999999999999\nBaudrate=-2147483649\n") << 0
        << 0;
    QTest::newRow("not whole") << QByteArray("[Config]\nComPort=1.0\nBaudrate=1e1\n") << 0 << 0;
    QTest::newRow("huge line") << "[Config]\nComPort=" + QByteArray(2 << 20, '7') + "\n" << 0 << 0;
    QTest::newRow("variants")
        << QByteArray("[Config]\nComPort=@Variant(\\0\\0\\0\\x7f\\xff\\xff\\xff\\xff)\n"
                      "Baudrate=@ByteArray(\\xff\\xfe)\n")
        << 0 << 0;
    // Serialized values whose lengths claim billions of elements or bytes.
    QTest::newRow("variant string list of 4 billion")
        << QByteArray("[Config]\nComPort=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\n") << 0 << 0;
    QTest::newRow("variant list of 4 billion")
        << QByteArray("[Config]\nBaudrate=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)\n") << 0 << 0;
    QTest::newRow("variant string of 4 GB")
        << QByteArray("[Config]\nComPort=@Variant(\\0\\0\\0\\n\\xff\\xff\\xff\\xfe)\n") << 0 << 0;
    QTest::newRow("variant byte array of 4 GB")
        << QByteArray("[Config]\nComPort=@Variant(\\0\\0\\0\\f\\xff\\xff\\xff\\xfe)\n") << 0 << 0;
    QTest::newRow("variant map of 4 billion")
        << QByteArray("[Config]\nComPort=@Variant(\\0\\0\\0\\b\\xff\\xff\\xff\\xff)\n") << 0 << 0;
    QTest::newRow("lists") << QByteArray("[Config]\nComPort=1, 2\nBaudrate=, \n") << 0 << 0;
}

void TestLineFaults::corruptSettingsFile() {
    QFETCH(QByteArray, content);
    const QString file =
        QSettings(QSettings::UserScope, QCoreApplication::applicationName()).fileName();
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    const bool directory = content == "<directory>";
    if (directory) {
        QVERIFY(QDir().mkpath(file));
    } else {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(content), content.size());
    }

    Pty ports[2];
    qputenv("QTM830_PORTS", (ports[0].Path() + ':' + ports[1].Path()).toLocal8Bit());
    sio_ResetPortTable();
    ModalAnswerer boxes;
    auto w = std::make_unique<frmMain>();
    QTEST(Control<QComboBox>(w, "ComboPort")->currentIndex(), "port");
    QTEST(Control<QComboBox>(w, "Combt")->currentIndex(), "speed");
    QVERIFY(boxes.seen.isEmpty());

    // The choice made now replaces whatever the file held.
    Control<QComboBox>(w, "ComboPort")->setCurrentIndex(1);
    Control<QComboBox>(w, "Combt")->setCurrentIndex(5);
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(w->Comm().PortOpen());
    w.reset();
    // A file too big to be settings is passed over, and left as it was.
    const bool tooBig = content.size() > store::kMaxSettingsBytes;
    if (tooBig) {
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    } else if (!directory) {
        QSettings stored(QSettings::UserScope, QCoreApplication::applicationName());
        QCOMPARE(stored.value("Config/ComPort").toString(), QString("1"));
        QCOMPARE(stored.value("Config/Baudrate").toString(), QString("5"));
    }
    if (directory)
        QVERIFY(QDir(file).removeRecursively());
    else
        QVERIFY(QFile::remove(file));
}

QTM830_TEST_MAIN_SHARDED(TestLineFaults)
#include "tst_line_faults.moc"
