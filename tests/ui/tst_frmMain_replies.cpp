// SPDX-License-Identifier: GPL-3.0-or-later
// What the window makes of each reply, played byte for byte on the far end of
// its line: only a reply that answers the request on the line fills fields;
// every valid frame is logged; the status line says what happened; requests go
// out one at a time; and nothing of it opens a box.
#include "../support/bench.h"
#include "i18n/language.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

// Reads of station 1 as the window sends them.
const ByteArray ReadId = {0x01, 0x03, 0x00, 0x21, 0x00, 0x01, 0xD4, 0x00};

QString Dump(const ByteArray& frame) {
    return QString::fromStdString(GetHEXString(frame));
}

} // namespace

class TestFrmMainReplies : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replyToTheIdRead_data();
    void replyToTheIdRead();
    void stationZeroReadAll_data();
    void stationZeroReadAll();
    void bValuesShownUnsigned();
    void stationZeroFromTheSimulator_data();
    void stationZeroFromTheSimulator();
    void decodedAsAsked_data();
    void decodedAsAsked();
    void resetBoxOpensWithTheRequestOver();
    void twoFramesInOneBurst();
    void invalidDataOnDemand();
    void receivedStampedWithItsLastByte();
    void readEverythingSummed();
    void escapeEmptiesTheQueue();
    void restartOffersTheNewSettings();
    void restartOffersTheStopBitsWritten_data();
    void restartOffersTheStopBitsWritten();
    void writeConfirmedByItsEcho();
    void replySettlingWhenTheNextButtonIsPressed();
    void quickClicksGoOneAtATime();
    void noReplyAndALateOne();
    void refusedOpensSayWhy();
    void lineSettingChangedWhileOpen();
    void readEveryParameter();
    void sameModelAgainRunsItsHandler();
    void profileSavedWithItsSuffix();
    void loadedProfileWrittenAndReadBack();
    void frameTooltipStaysOffItsButtons();
    void finderIsReachable();
    void profileLoadsIntoTheFieldsWithoutSending();

private:
    // Presses button, checks the frame the line heard, answers with reply and
    // waits until the window is done with it.
    void exchange(const char* button, const ByteArray& heard, const ByteArray& reply) {
        bench->click(button);
        answerAuditRead(heard, 5000);
        QCOMPARE(bench->pty.Burst(100), heard);
        QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
        QVERIFY(bench->pty.Write(reply));
        QVERIFY(finished.wait(ReplyWaitMs));
    }
    // The same for a new station: the line first hears a read of the ID at that
    // station, which nobody answers, and the write only after its timeout.
    void exchangeStation(const ByteArray& heard, const ByteArray& reply) {
        const std::uint8_t station = heard[5];
        bench->click("Command21");
        QCOMPARE(bench->pty.Burst(100), WithCrc({station, 0x03, 0x00, 0x21, 0x00, 0x01}));
        QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
        answerAuditRead(heard, frmMain::MaxResponseTimeoutMs + ReplyWaitMs);
        QCOMPARE(bench->pty.Burst(100), heard);
        QVERIFY(bench->pty.Write(reply));
        QVERIFY(finished.wait(ReplyWaitMs));
    }
    // Before a write of a field, the window reads its register for the audit
    // log: answered here with 0. The restart writes no field.
    void answerAuditRead(const ByteArray& write, int waitMs) {
        constexpr std::uint8_t kRestartRegister = 0x25;
        if (write.size() < 4 || write[1] != 0x06 || (write[2] == 0 && write[3] == kRestartRegister))
            return;
        QCOMPARE(bench->pty.Burst(100, waitMs),
                 WithCrc({write[0], 0x03, write[2], write[3], 0x00, 0x01}));
        QVERIFY(bench->pty.Write(WithCrc({write[0], 0x03, 0x02, 0x00, 0x00})));
    }
    QString field(const char* name) const { return Control<QLineEdit>(bench->w, name)->text(); }
    QStringList received() const {
        QStringList frames;
        const QStringList lines = bench->w->MonitorText().split("\r\n");
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].endsWith("接收: "))
                frames << lines[i + 1];
        return frames;
    }

    std::unique_ptr<PtyBench> bench;
};

void TestFrmMainReplies::init() {
    bench = std::make_unique<PtyBench>();
    QVERIFY(bench->ready());
}

void TestFrmMainReplies::cleanup() {
    if (bench)
        QVERIFY2(bench->boxes.seen.isEmpty(), qPrintable(bench->boxes.texts().join('|')));
    bench.reset();
}

void TestFrmMainReplies::replyToTheIdRead_data() {
    QTest::addColumn<ByteArray>("reply"); // what the line brings back to "ID 读取"
    QTest::addColumn<QString>("id");      // random_ID afterwards
    QTest::addColumn<QString>("logged");  // the frame logged as received, if any
    QTest::addColumn<QString>("status");  // a part of the status line

    const ByteArray good = WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C});
    QTest::newRow("the reply") << good << "14972" << Dump(good) << "ID 读取 (站 1): 读取成功";
    ByteArray stray = good;
    stray.insert(stray.end(), {0x00, 0x5A, 0xFF});
    QTest::newRow("reply and stray bytes") << stray << "14972" << Dump(good) << "读取成功";
    const ByteArray other = WithCrc({0x07, 0x03, 0x02, 0x00, 0x07});
    QTest::newRow("another station")
        << other << "" << Dump(other) << "站地址不符: 应为 01, 收到 07";
    const ByteArray echo = WithCrc({0x01, 0x06, 0x00, 0x21, 0x21, 0x3A});
    QTest::newRow("a write's echo") << echo << "" << Dump(echo) << "功能码不符";
    const ByteArray shortCount = WithCrc({0x01, 0x03, 0x01, 0x3A});
    QTest::newRow("byte count short") << shortCount << "" << Dump(shortCount) << "字节数不符";
    const ByteArray longCount = WithCrc({0x01, 0x03, 0x04, 0x3A, 0x7C, 0x00, 0x01});
    QTest::newRow("byte count long") << longCount << "" << Dump(longCount) << "字节数不符";
    const ByteArray exception = WithCrc({0x01, 0x83, 0x02});
    QTest::newRow("exception") << exception << "" << Dump(exception) << "异常 02 非法数据地址";
    // The design's decoder read an ID of 4660 from the two extra bytes.
    const ByteArray padded = WithCrc({0x01, 0x83, 0x02, 0x12, 0x34});
    QTest::newRow("exception with extra bytes") << padded << "" << Dump(padded) << "异常 02";
    const struct {
        std::uint8_t code;
        const char* text;
    } codes[] = {{0x01, "异常 01 非法功能"},
                 {0x03, "异常 03 非法数据值"},
                 {0x04, "异常 04 从站设备故障"},
                 {0x0B, "异常 0B"}};
    for (const auto& c : codes) {
        const ByteArray frame = WithCrc({0x01, 0x83, c.code});
        QTest::addRow("exception %02X", c.code) << frame << "" << Dump(frame) << c.text;
    }
    ByteArray bad = good;
    bad.back() ^= 0x01;
    QTest::newRow("failed check") << bad << "" << QString() << "校验错误";
}

void TestFrmMainReplies::replyToTheIdRead() {
    QFETCH(ByteArray, reply);
    QFETCH(QString, id);
    QFETCH(QString, logged);
    QFETCH(QString, status);
    exchange("Command58", ReadId, reply);
    QCOMPARE(field("random_ID"), id);
    QCOMPARE(received(), logged.isEmpty() ? QStringList() : QStringList{logged});
    QVERIFY2(bench->w->StatusText().contains(status), qPrintable(bench->w->StatusText()));
    QVERIFY(!bench->w->Busy());
}

void TestFrmMainReplies::stationZeroReadAll_data() {
    QTest::addColumn<int>("answeredBy");
    QTest::addColumn<QString>("values");
    // A module answers station 00 as its own, from 00 or from its address,
    // whatever station the window has typed.
    QTest::newRow("station 00") << 0x00 << "3950|4100";
    QTest::newRow("the typed station") << 0x05 << "3950|4100";
    QTest::newRow("another station") << 0x07 << "3950|4100";
}

void TestFrmMainReplies::stationZeroReadAll() {
    QFETCH(int, answeredBy);
    QFETCH(QString, values);
    Control<QLineEdit>(bench->w, "Slaveaddr")->setText("5");
    const ByteArray reply = WithCrc({std::uint8_t(answeredBy), 0x03, 0x04, 0x0F, 0x6E, 0x10, 0x04});
    exchange("Command54", WithCrc({0x00, 0x03, 0x02, 0x58, 0x00, 0x02}), reply);
    QCOMPARE(field("Array_type_CH1") + "|" + field("Array_type_CH2"), values);
    QCOMPARE(received(), QStringList{Dump(reply)});
    const QString by = QString("读取成功, 由站 %1 应答").arg(answeredBy);
    QVERIFY2(bench->w->StatusText().contains(by), qPrintable(bench->w->StatusText()));
}

void TestFrmMainReplies::bValuesShownUnsigned() {
    // Written from a signed value, shown as the module keeps the register.
    Control<QLineEdit>(bench->w, "Array_type_CH1")->setText("-1");
    const ByteArray write = WithCrc({0x01, 0x06, 0x02, 0x58, 0xFF, 0xFF});
    exchange("Command26", write, write);
    QVERIFY2(bench->w->StatusText().contains("写入成功"), qPrintable(bench->w->StatusText()));
    exchange("Command27", WithCrc({0x01, 0x03, 0x02, 0x58, 0x00, 0x01}),
             WithCrc({0x01, 0x03, 0x02, 0xFF, 0xFF}));
    QCOMPARE(field("Array_type_CH1"), QString("65535"));
    exchange("Command54", WithCrc({0x00, 0x03, 0x02, 0x58, 0x00, 0x02}),
             WithCrc({0x01, 0x03, 0x04, 0x80, 0x00, 0x7F, 0xFF}));
    QCOMPARE(field("Array_type_CH1") + "|" + field("Array_type_CH2"), QString("32768|32767"));
}

void TestFrmMainReplies::stationZeroFromTheSimulator_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("answeredBy");
    QTest::newRow("answers from 00") << QStringList{"--address", "5"} << 0;
    QTest::newRow("answers from its address")
        << QStringList{"--address", "5", "--own-address"} << 5;
}

void TestFrmMainReplies::stationZeroFromTheSimulator() {
    QFETCH(QStringList, options);
    QFETCH(int, answeredBy);
    bench.reset();
    Bench sim(protocol::ModelN, options);
    QVERIFY(sim.ready());
    sim.ask("Command22"); // offsets of both channels, from station 00
    sim.ask("Command54"); // B values of both channels
    QCOMPARE(sim.show("just1;just2;Array_type_CH1;Array_type_CH2"),
             QString("just1=0;just2=0;Array_type_CH1=3950;Array_type_CH2=3950"));
    QVERIFY2(sim.w->StatusText().contains(QString("由站 %1 应答").arg(answeredBy)),
             qPrintable(sim.w->StatusText()));
    QVERIFY(sim.boxes.seen.isEmpty());
}

void TestFrmMainReplies::decodedAsAsked_data() {
    QTest::addColumn<bool>("tickedAtThePress");
    QTest::addColumn<QString>("ch1");
    QTest::newRow("0.1 at the press, 0.01 at the reply") << false << "25";
    QTest::newRow("0.01 at the press, 0.1 at the reply") << true << "2.5";
}

void TestFrmMainReplies::decodedAsAsked() {
    // The reply means what the request asked for: the register of the
    // resolution ticked at the press, at that resolution's scale.
    QFETCH(bool, tickedAtThePress);
    QFETCH(QString, ch1);
    auto* fine = Control<QCheckBox>(bench->w, "temp_High");
    fine->setChecked(tickedAtThePress);
    bench->click("Command8");
    QCOMPARE(bench->pty.Burst(100),
             WithCrc({0x01, 0x03, std::uint8_t(tickedAtThePress ? 0x02 : 0x00),
                      std::uint8_t(tickedAtThePress ? 0xA8 : 0x28), 0x00, 0x01}));
    fine->setChecked(!tickedAtThePress);
    QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
    QVERIFY(bench->pty.Write(WithCrc({0x01, 0x03, 0x02, 0x00, 0xFA})));
    QVERIFY(finished.wait(ReplyWaitMs));
    QCOMPARE(field("CH1"), ch1);
}

void TestFrmMainReplies::resetBoxOpensWithTheRequestOver() {
    // "复位成功" stays open longer than a response timeout: its request is over
    // before it opens, its reply is logged after it closes, the requests pressed
    // meanwhile wait for it to close, and
    // each of the three finishes once, its reply logged once. The test itself
    // runs inside the box's event loop while it is open: what happens there is
    // noted by timers.
    QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
    int finishedAtOpen = -1;
    bool awaitingAtOpen = true;
    ByteArray writtenDuringBox = {0xEE};
    QStringList loggedAtOpen{"not opened"};
    bench->boxes.holdMs = frmMain::MaxResponseTimeoutMs;
    bench->boxes.onOpen = [&] {
        finishedAtOpen = finished.size();
        loggedAtOpen = received();
        awaitingAtOpen = bench->w->Requests().Current() != nullptr;
        // Twice the first request's response timeout, well before the box closes.
        QTimer::singleShot(2 * frmMain::MinResponseTimeoutMs, Qt::PreciseTimer, bench->w.get(),
                           [&] { writtenDuringBox = bench->pty.ReadNow(); });
    };
    bench->click("Command61");
    bench->click("Command58");
    bench->click("Command20");
    const ByteArray reset = WithCrc({0x01, 0x06, 0x01, 0x09, 0x12, 0x34});
    QCOMPARE(bench->pty.Burst(100), reset);
    QVERIFY(bench->pty.Write(reset));
    QTRY_COMPARE_WITH_TIMEOUT(bench->boxes.seen.size(), 1, ReplyWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), ReplyWaitMs);
    QCOMPARE(bench->boxes.seen[0].text, QString("复位成功"));
    QCOMPARE(finishedAtOpen, 1);
    // The confirmation comes first, then its reply in the monitor.
    QCOMPARE(loggedAtOpen, QStringList());
    QVERIFY(!awaitingAtOpen);
    QCOMPARE(writtenDuringBox, ByteArray());

    const ByteArray idReply = WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C});
    const ByteArray stationReply = WithCrc({0x01, 0x03, 0x02, 0x00, 0x01});
    QCOMPARE(bench->pty.Burst(150), ReadId);
    QVERIFY(bench->pty.Write(idReply));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, ReplyWaitMs);
    QCOMPARE(bench->pty.Burst(150), WithCrc({0x01, 0x03, 0x00, 0x1E, 0x00, 0x01}));
    QVERIFY(bench->pty.Write(stationReply));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, ReplyWaitMs);
    QTest::qWait(frmMain::MaxResponseTimeoutMs);
    QCOMPARE(finished.size(), 3);
    QCOMPARE(received(), (QStringList{Dump(reset), Dump(idReply), Dump(stationReply)}));
    QCOMPARE(field("random_ID") + "|" + field("fhGPRSaddr"), QString("14972|1"));
    bench->boxes.seen.clear();
}

void TestFrmMainReplies::twoFramesInOneBurst() {
    // Another station's frame and the reply in one burst: both logged, the
    // reply decoded, the other named.
    const ByteArray other = WithCrc({0x07, 0x03, 0x02, 0x00, 0x07});
    const ByteArray good = WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C});
    ByteArray both = other;
    both.insert(both.end(), good.begin(), good.end());
    exchange("Command58", ReadId, both);
    QCOMPARE(received(), (QStringList{Dump(other), Dump(good)}));
    QCOMPARE(field("random_ID"), QString("14972"));
    const QString status = bench->w->StatusText();
    QVERIFY2(status.contains("ID 读取 (站 1): 读取成功") &&
                 status.contains("站 7 的帧 (站地址不符: 应为 01, 收到 07)"),
             qPrintable(status));
}

void TestFrmMainReplies::invalidDataOnDemand() {
    // Off, the monitor shows what it always has; on, every byte received that
    // made no valid frame is an entry of its own with why.
    const ByteArray good = WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C});
    ByteArray stray = good;
    stray.insert(stray.end(), {0x00, 0x5A, 0xFF});
    ByteArray bad = good;
    bad.back() ^= 0x01;
    auto* monitor = Control<Monitor>(bench->w, "txtMonitor");
    QVERIFY(!monitor->showInvalid());
    bench->click("Command23");
    exchange("Command58", ReadId, stray);
    exchange("Command58", ReadId, bad);
    QCOMPARE(
        bench->w->MonitorText(),
        QString(" 发送: \r\n%1\r\n接收: \r\n%2\r\n发送: \r\n%1\r\n").arg(Dump(ReadId), Dump(good)));
    monitor->setShowInvalid(true);
    bench->w->AddMonitorText("CLR");
    exchange("Command58", ReadId, stray);
    exchange("Command58", ReadId, bad);
    // Bytes while nothing is awaited.
    QSignalSpy processed(bench->w.get(), &frmMain::replyProcessed);
    QVERIFY(bench->pty.Write({0x5A, 0x00, 0xFF, 0x13, 0x37}));
    QVERIFY(processed.wait(ReplyWaitMs));
    const QString after = bench->w->MonitorText().section("CLR\r\n", 1);
    QCOMPARE(after, QString("发送: \r\n%1\r\n接收: \r\n%2\r\n无效数据 (多余字节): \r\n00 5A FF\r\n"
                            "发送: \r\n%1\r\n无效数据 (校验错误): \r\n%3\r\n"
                            "无效数据 (无应答帧外数据): \r\n5A 00 FF 13 37\r\n")
                        .arg(Dump(ReadId), Dump(good), Dump(bad)));
    monitor->setShowInvalid(false);
}

void TestFrmMainReplies::receivedStampedWithItsLastByte() {
    // A reply is logged after 100 ms of silence and a 300 ms settle; its stamp
    // is when its last byte came, and a request's when it left.
    auto* monitor = Control<Monitor>(bench->w, "txtMonitor");
    monitor->setTimestamps(true);
    const QTime pressed = QTime::currentTime();
    bench->click("Command58");
    QCOMPARE(bench->pty.Burst(100), ReadId);
    const QTime written = QTime::currentTime();
    QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
    QVERIFY(bench->pty.Write(WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C})));
    QVERIFY(finished.wait(ReplyWaitMs));
    const QTime logged = QTime::currentTime();
    monitor->setTimestamps(false);
    const QStringList lines = bench->w->MonitorText().split("\r\n");
    QTime sentAt, receivedAt;
    for (const QString& line : lines) {
        if (line.endsWith("发送: "))
            sentAt = QTime::fromString(line.left(12), "HH:mm:ss.zzz");
        if (line.endsWith("接收: "))
            receivedAt = QTime::fromString(line.left(12), "HH:mm:ss.zzz");
    }
    QVERIFY(sentAt.isValid() && receivedAt.isValid());
    QVERIFY2(pressed.msecsTo(sentAt) >= 0 && pressed.msecsTo(sentAt) < 100,
             qPrintable(sentAt.toString("HH:mm:ss.zzz")));
    // The poll sees the last byte within 50 ms of its arrival; the settle alone is 300.
    QVERIFY2(
        written.msecsTo(receivedAt) >= 0 && receivedAt.msecsTo(logged) >= 300,
        qPrintable(receivedAt.toString("HH:mm:ss.zzz") + " " + logged.toString("HH:mm:ss.zzz")));
}

void TestFrmMainReplies::readEverythingSummed() {
    // QTM830P's nine reads: seven answered, offset CH2 fails its check, ID is
    // not answered. One text sums them up; the finder is not offered.
    Control<QComboBox>(bench->w, "MODEL_X")->setCurrentIndex(protocol::ModelP);
    bench->w->findChild<QAction*>("actionReadAll")->trigger();
    for (int i = 0; i < 9; ++i) {
        const ByteArray request = bench->pty.Burst(150);
        QCOMPARE(request.size(), std::size_t(8));
        QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
        const std::uint16_t reg = request[2] << 8 | request[3];
        if (reg != 0x0021) {
            ByteArray reply =
                WithCrc({0x01, 0x03, std::uint8_t(2 * request[5]), 0x00, 0x01, 0x00, 0x01});
            if (request[5] == 1)
                reply = WithCrc({0x01, 0x03, 0x02, 0x00, 0x01});
            if (reg == 0x02F9)
                reply.back() ^= 0x01;
            QVERIFY(bench->pty.Write(reply));
        }
        QVERIFY(finished.wait(frmMain::MaxResponseTimeoutMs + 2000));
    }
    QCOMPARE(bench->pty.Drain(300), ByteArray());
    QCOMPARE(bench->w->StatusText(),
             QString("读取所有: 7 成功, 2 失败 (偏移值 CH2: 校验错误; ID: 无应答)"));
    QVERIFY(!Control<QLabel>(bench->w, "statusLine")->text().contains("href"));
}

void TestFrmMainReplies::escapeEmptiesTheQueue() {
    // Esc drops the reads still waiting; the one on the line is still awaited.
    // Nothing answered: the summary offers the finder.
    Control<QComboBox>(bench->w, "MODEL_X")->setCurrentIndex(protocol::ModelP);
    bench->w->findChild<QAction*>("actionReadAll")->trigger();
    QCOMPARE(bench->pty.Burst(100).size(), std::size_t(8));
    QVERIFY(bench->w->Requests().Waiting() == 8);
    QAction* clear = bench->w->findChild<QAction*>("actionClearQueue");
    QVERIFY(clear);
    QCOMPARE(clear->shortcut(), QKeySequence(Qt::Key_Escape));
    clear->trigger();
    QVERIFY(bench->w->Busy());
    QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
    QVERIFY(finished.wait(frmMain::MaxResponseTimeoutMs + 2000));
    QCOMPARE(bench->pty.Drain(300), ByteArray());
    QVERIFY(!bench->w->Busy());
    QCOMPARE(bench->w->StatusText(),
             QString("读取所有: 0 成功, 1 失败 (实时温度(℃): 无应答), 8 个已取消 搜索模块…"));
}

void TestFrmMainReplies::restartOffersTheNewSettings() {
    // A new station written and the module restarted: one click uses it.
    auto* status = Control<QLabel>(bench->w, "statusLine");
    Control<QLineEdit>(bench->w, "fhGPRSaddr")->setText("5");
    const ByteArray station = WithCrc({0x01, 0x06, 0x00, 0x1E, 0x00, 0x05});
    const ByteArray restart = WithCrc({0x01, 0x06, 0x00, 0x25, 0x55, 0xAA});
    exchangeStation(station, station);
    QVERIFY(!status->text().contains("href"));
    exchange("Command59", restart, restart);
    QVERIFY2(bench->w->StatusText().endsWith("写入成功 改用站 5"),
             qPrintable(bench->w->StatusText()));
    emit status->linkActivated("station");
    QCOMPARE(Control<QLineEdit>(bench->w, "Slaveaddr")->text(), QString("5"));

    // A new speed and stop bits: one click reopens the port at them.
    auto* speed = Control<QComboBox>(bench->w, "bt");
    speed->setCurrentIndex(speed->findText("19200"));
    Control<QComboBox>(bench->w, "usart_stop")->setCurrentIndex(1);
    exchange("Command6", WithCrc({0x05, 0x06, 0x00, 0x1F, 0x00, 0x06}),
             WithCrc({0x05, 0x06, 0x00, 0x1F, 0x00, 0x06}));
    exchange("Command64", WithCrc({0x05, 0x06, 0x00, 0x22, 0x00, 0x01}),
             WithCrc({0x05, 0x06, 0x00, 0x22, 0x00, 0x01}));
    const ByteArray restart5 = WithCrc({0x05, 0x06, 0x00, 0x25, 0x55, 0xAA});
    exchange("Command59", restart5, restart5);
    QVERIFY2(bench->w->StatusText().endsWith(
                 "以 19200-N-2 重新打开 (PC端不支持1.5停止位, 以2.0停止位代替)"),
             qPrintable(bench->w->StatusText()));
    emit status->linkActivated("reopen");
    QVERIFY(bench->w->Comm().PortOpen());
    QCOMPARE(Control<QComboBox>(bench->w, "Combt")->currentText(), QString("19200"));
    QCOMPARE(Control<QComboBox>(bench->w, "StopBit")->currentIndex(), 1);
    QVERIFY2(bench->w->StatusText().contains("已打开: 19200"), qPrintable(bench->w->StatusText()));
}

void TestFrmMainReplies::restartOffersTheStopBitsWritten_data() {
    QTest::addColumn<int>("entry"); // of the module's list: 1.0, 1.5, 2.0
    QTest::addColumn<QString>("offer");
    QTest::addColumn<int>("portEntry"); // of the PC's list: 1, 2
    QTest::newRow("1.0") << 0 << "以 9600-N-1 重新打开" << 0;
    QTest::newRow("1.5, stood in for by 2")
        << 1 << "以 9600-N-2 重新打开 (PC端不支持1.5停止位, 以2.0停止位代替)" << 1;
    QTest::newRow("2.0") << 2 << "以 9600-N-2 重新打开" << 1;
}

void TestFrmMainReplies::restartOffersTheStopBitsWritten() {
    QFETCH(int, entry);
    QFETCH(QString, offer);
    QFETCH(int, portEntry);
    Control<QComboBox>(bench->w, "usart_stop")->setCurrentIndex(entry);
    const ByteArray write = WithCrc({0x01, 0x06, 0x00, 0x22, 0x00, std::uint8_t(entry)});
    exchange("Command64", write, write);
    const ByteArray restart = WithCrc({0x01, 0x06, 0x00, 0x25, 0x55, 0xAA});
    exchange("Command59", restart, restart);
    QVERIFY2(bench->w->StatusText().endsWith(offer), qPrintable(bench->w->StatusText()));
    emit Control<QLabel>(bench->w, "statusLine")->linkActivated("reopen");
    QVERIFY(bench->w->Comm().PortOpen());
    QCOMPARE(Control<QComboBox>(bench->w, "StopBit")->currentIndex(), portEntry);
}

void TestFrmMainReplies::writeConfirmedByItsEcho() {
    Control<QLineEdit>(bench->w, "fhGPRSaddr")->setText("3");
    const ByteArray write = WithCrc({0x01, 0x06, 0x00, 0x1E, 0x00, 0x03});
    exchangeStation(write, write);
    QVERIFY2(bench->w->StatusText().contains("站地址设置 设置 (站 1): 写入成功"),
             qPrintable(bench->w->StatusText()));
    // An echo of another value is no confirmation.
    exchangeStation(write, WithCrc({0x01, 0x06, 0x00, 0x1E, 0x00, 0x04}));
    QVERIFY2(bench->w->StatusText().contains("回显数值不符"), qPrintable(bench->w->StatusText()));
}

void TestFrmMainReplies::replySettlingWhenTheNextButtonIsPressed() {
    bench->click("Command58");
    QCOMPARE(bench->pty.Burst(100), ReadId);
    QVERIFY(bench->pty.Write(WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C})));
    // Pressed while the reply settles: the reply is decoded under its own request,
    // then the next request goes.
    QTRY_VERIFY_WITH_TIMEOUT(bench->w->ReplyPending(), ReplyWaitMs);
    bench->click("Command20");
    QCOMPARE(bench->pty.Drain(100), ByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(field("random_ID"), QString("14972"), ReplyWaitMs);
    QCOMPARE(bench->pty.Burst(100), WithCrc({0x01, 0x03, 0x00, 0x1E, 0x00, 0x01}));
    QCOMPARE(field("fhGPRSaddr"), QString(" ")); // blanked as it went out
}

void TestFrmMainReplies::quickClicksGoOneAtATime() {
    // Twenty quick clicks on three buttons: each button waits its turn once, in
    // the order pressed, and each goes only after the one before was answered.
    // The first button, on the line at its second press, waits once more.
    const char* const order[] = {"Command58", "Command20", "Command25"};
    for (int i = 0; i < 20; ++i)
        bench->click(order[i % 3]);
    const ByteArray requests[] = {ReadId, WithCrc({0x01, 0x03, 0x00, 0x1E, 0x00, 0x01}),
                                  WithCrc({0x01, 0x03, 0x00, 0x20, 0x00, 0x01})};
    const ByteArray replies[] = {WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C}),
                                 WithCrc({0x01, 0x03, 0x02, 0x00, 0x01}),
                                 WithCrc({0x01, 0x03, 0x02, 0x00, 0xFD})};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(bench->pty.Burst(150), requests[i % 3]);
        QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
        QVERIFY(bench->pty.Write(replies[i % 3]));
        QVERIFY(finished.wait(ReplyWaitMs));
    }
    QCOMPARE(bench->pty.Drain(300), ByteArray());
    QVERIFY(!bench->w->Busy());
    QCOMPARE(field("random_ID") + "|" + field("fhGPRSaddr") + "|" + field("NtcTemp"),
             QString("14972|1|25.3"));
}

void TestFrmMainReplies::noReplyAndALateOne() {
    QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
    QElapsedTimer asked;
    asked.start();
    bench->click("Command58");
    QVERIFY(finished.wait(frmMain::MaxResponseTimeoutMs + 2000));
    QVERIFY(asked.elapsed() >= frmMain::MinResponseTimeoutMs);
    QVERIFY2(bench->w->StatusText().contains("ID 读取 (站 1): 无应答"),
             qPrintable(bench->w->StatusText()));
    // The reply after its request was given up, with nothing sent since, is
    // still its reply: logged, decoded, and the status says how late it was.
    const ByteArray late = WithCrc({0x01, 0x03, 0x02, 0x3A, 0x7C});
    QTest::qWait(200);
    QVERIFY(bench->pty.Write(late));
    QSignalSpy processed(bench->w.get(), &frmMain::replyProcessed);
    QVERIFY(processed.wait(ReplyWaitMs));
    QCOMPARE(received(), QStringList{Dump(late)});
    QCOMPARE(field("random_ID"), QString("14972"));
    QCOMPARE(bench->pty.Burst(100), ReadId);
    const QString status = bench->w->StatusText();
    QVERIFY2(
        status.contains(QRegularExpression("ID 读取 \\(站 1\\): 读取成功 \\(迟到 [0-9]+ ms\\)")),
        qPrintable(status));
    // Once something else was sent, a reply to the request given up before
    // is none to the other: it fills nothing.
    Control<QLineEdit>(bench->w, "random_ID")->clear();
    bench->click("Command58");
    QCOMPARE(bench->pty.Burst(100), ReadId);
    QVERIFY(finished.wait(frmMain::MaxResponseTimeoutMs + 2000));
    bench->click("Command12"); // CH1 and CH2: a reply of two registers
    QCOMPARE(bench->pty.Burst(100).size(), std::size_t(8));
    QVERIFY(finished.wait(frmMain::MaxResponseTimeoutMs + 2000));
    QVERIFY(bench->pty.Write(late));
    QVERIFY(processed.wait(ReplyWaitMs));
    QCOMPARE(field("random_ID") + "|" + field("CH1"), QString("| "));
}

void TestFrmMainReplies::refusedOpensSayWhy() {
    bench->click("cmdClosePort");
    QVERIFY(bench->w->StatusText().contains("已关闭"));
    // Another program holds the port.
    QSerialPort other(bench->pty.Path());
    QVERIFY(other.open(QIODevice::ReadWrite));
    bench->click("cmdOpenPort");
    QVERIFY(!bench->w->Comm().PortOpen());
    QVERIFY2(bench->w->StatusText().contains("被其他程序占用"), qPrintable(bench->w->StatusText()));
    other.close();
    // A speed the port cannot take.
    auto* speeds = Control<QComboBox>(bench->w, "Combt");
    speeds->setCurrentIndex(speeds->findText("43000"));
    bench->click("cmdOpenPort");
    QVERIFY(!bench->w->Comm().PortOpen());
    QVERIFY2(bench->w->StatusText().contains("不支持波特率 43000"),
             qPrintable(bench->w->StatusText()));
    speeds->setCurrentIndex(speeds->findText("9600"));
    bench->click("cmdOpenPort");
    QVERIFY(bench->w->Comm().PortOpen());
    QVERIFY2(bench->w->StatusText().contains("已打开: 9600"), qPrintable(bench->w->StatusText()));
}

void TestFrmMainReplies::lineSettingChangedWhileOpen() {
    auto* stop = Control<QComboBox>(bench->w, "StopBit");
    stop->setFocus();
    QTest::keyClick(stop, Qt::Key_Down);
    QCOMPARE(stop->currentIndex(), 1);
    QVERIFY2(bench->w->StatusText().contains("下次打开时生效"), qPrintable(bench->w->StatusText()));
}

void TestFrmMainReplies::readEveryParameter() {
    // QTM830P: offsets, station, speed, stop bits, parity, ID, sensor type, and
    // the temperatures first; no B value, resistance or update speed.
    Control<QComboBox>(bench->w, "MODEL_X")->setCurrentIndex(3);
    QAction* readAll = bench->w->findChild<QAction*>("actionReadAll");
    QVERIFY(readAll);
    QCOMPARE(readAll->shortcut(), QKeySequence(Qt::Key_F5));
    QVERIFY(bench->w->actions().contains(readAll));
    readAll->trigger();
    const std::uint8_t registers[][2] = {{0x00, 0x28}, {0x02, 0xF8}, {0x02, 0xF9},
                                         {0x00, 0x1E}, {0x00, 0x1F}, {0x00, 0x22},
                                         {0x00, 0x23}, {0x00, 0x21}, {0x00, 0xDC}};
    for (const auto& reg : registers) {
        const ByteArray request = bench->pty.Burst(150);
        QCOMPARE(request.size(), std::size_t(8));
        QCOMPARE(request[2], reg[0]);
        QCOMPARE(request[3], reg[1]);
        const std::uint8_t count = request[5];
        ByteArray reply = {0x01, 0x03, std::uint8_t(2 * count)};
        for (int i = 0; i < count; ++i)
            reply.insert(reply.end(), {0x00, 0x01});
        QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
        QVERIFY(bench->pty.Write(WithCrc(reply)));
        QVERIFY(finished.wait(ReplyWaitMs));
    }
    QCOMPARE(bench->pty.Drain(300), ByteArray());
    QCOMPARE(field("CH1") + "|" + field("just1") + "|" + field("random_ID"), QString("0.1|0.1|1"));
    QCOMPARE(Control<QComboBox>(bench->w, "sensor_TYPE")->currentIndex(), 1);
}

void TestFrmMainReplies::sameModelAgainRunsItsHandler() {
    auto* model = Control<QComboBox>(bench->w, "MODEL_X");
    auto* types = Control<QComboBox>(bench->w, "sensor_TYPE");
    model->setCurrentIndex(4);
    QCoreApplication::processEvents(); // a later click comes through the event loop
    types->setCurrentIndex(2);
    // Choosing QTM830K again, as a click on the list does, loads its types anew.
    emit model->activated(4);
    QCOMPARE(types->currentIndex(), -1);
    QCOMPARE(types->count(), 8);
    // A new choice runs the handler once: the types are loaded, not cleared again.
    model->setCurrentIndex(3);
    types->setCurrentIndex(1);
    QCOMPARE(types->count(), 2);
    QCOMPARE(types->currentIndex(), 1);
}

void TestFrmMainReplies::frameTooltipStaysOffItsButtons() {
    bench->w->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench->w.get()));
    auto* frame = Control<QGroupBox>(bench->w, "Frame2");
    auto* button = Control<QPushButton>(bench->w, "Command3");
    const QPoint onButton = button->geometry().center();
    QHelpEvent overButton(QEvent::ToolTip, onButton, frame->mapToGlobal(onButton));
    QApplication::sendEvent(frame, &overButton);
    QVERIFY(!QToolTip::isVisible());
    // Over the frame itself the frame's own tooltip shows.
    const QPoint onFrame(frame->width() - 4, frame->height() - 4);
    QVERIFY(!frame->childAt(onFrame));
    QHelpEvent overFrame(QEvent::ToolTip, onFrame, frame->mapToGlobal(onFrame));
    QApplication::sendEvent(frame, &overFrame);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString("(-12.8-12.7)"));
    QToolTip::hideText();
}

void TestFrmMainReplies::finderIsReachable() {
    auto* find = bench->w->findChild<QAction*>("actionFind");
    QVERIFY(find);
    QCOMPARE(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QVERIFY(Control<QComboBox>(bench->w, "ComboPort")->actions().contains(find));
    QVERIFY(Control<QGroupBox>(bench->w, "Frame1")->actions().contains(find));
    // After no reply the status line offers it; following the offer opens the
    // dialog, once, and frees the window's port for the scan.
    QSignalSpy finished(bench->w.get(), &frmMain::requestFinished);
    bench->click("Command58");
    QVERIFY(finished.wait(frmMain::MaxResponseTimeoutMs + 2000));
    auto* status = Control<QLabel>(bench->w, "statusLine");
    QVERIFY2(status->text().contains("href"), qPrintable(status->text()));
    emit status->linkActivated("find");
    find->trigger();
    const QList<QDialog*> dialogs = bench->w->findChildren<QDialog*>();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs[0]->windowTitle(), QString("搜索模块"));
    QVERIFY(dialogs[0]->isVisible() && !dialogs[0]->isModal());
    QVERIFY(!bench->w->Comm().PortOpen());
    dialogs[0]->close();
}

void TestFrmMainReplies::profileLoadsIntoTheFieldsWithoutSending() {
    QVERIFY(bench->w->findChild<QAction*>("actionSaveProfile"));
    QVERIFY(bench->w->findChild<QAction*>("actionLoadProfile"));
    QTemporaryDir dir;
    const QString good = dir.filePath("good.ini");
    const QString bad = dir.filePath("bad.ini");
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    QVERIFY(write(good, "[module]\nmodel = QTM830K\nstation = 5\nspeed = 19200\n"
                        "offset1 = -1.5\nsensor = J\n"));
    QVERIFY(write(bad, "[module]\nmodel = QTM830K\noffset1 = 99999\n"));

    QVERIFY(bench->w->LoadProfileFile(good));
    QCOMPARE(Control<QComboBox>(bench->w, "MODEL_X")->currentText(), QString("QTM830K"));
    QCOMPARE(field("fhGPRSaddr") + "|" + field("just1"), QString("5|-1.5"));
    QCOMPARE(Control<QComboBox>(bench->w, "bt")->currentText(), QString("19200"));
    QCOMPARE(Control<QComboBox>(bench->w, "sensor_TYPE")->currentText(), QString("J"));
    QVERIFY2(bench->w->StatusText().contains("未发送"), qPrintable(bench->w->StatusText()));

    // A value that cannot be sent names its line and changes nothing.
    QVERIFY(!bench->w->LoadProfileFile(bad));
    QVERIFY2(bench->w->StatusText().contains("第 3 行"), qPrintable(bench->w->StatusText()));
    // The parser's own messages in the window's language.
    QVERIFY(write(bad, "[module]\nmodel = QTM830N\nspeed = 9600\n"));
    i18n::InstallLanguage(i18n::Language::Chinese);
    QVERIFY(!bench->w->LoadProfileFile(bad));
    i18n::RemoveLanguage();
    QVERIFY2(bench->w->StatusText().contains(
                 QStringLiteral("第 2 行: 该参数文件适用于 QTM830N, 而不是 QTM830K")),
             qPrintable(bench->w->StatusText()));
    QCOMPARE(field("just1"), QString("-1.5"));
    QCOMPARE(bench->pty.Drain(200), ByteArray());
    QCOMPARE(bench->w->MonitorText().count("发送"), 0);
}

void TestFrmMainReplies::profileSavedWithItsSuffix() {
    Control<QComboBox>(bench->w, "MODEL_X")->setCurrentIndex(protocol::ModelN);
    bench->w->findChild<QLineEdit*>("just1")->setText("0.5");
    QTemporaryDir dir;
    // A name without a suffix gets .ini; one with a suffix keeps it.
    QVERIFY(bench->w->SaveProfileFile(dir.filePath("line7")));
    QVERIFY(QFile::exists(dir.filePath("line7.ini")));
    QVERIFY(!QFile::exists(dir.filePath("line7")));
    QVERIFY2(bench->w->StatusText().contains(dir.filePath("line7.ini")),
             qPrintable(bench->w->StatusText()));
    QVERIFY(bench->w->SaveProfileFile(dir.filePath("line7.txt")));
    QVERIFY(QFile::exists(dir.filePath("line7.txt")));
    QVERIFY(!QFile::exists(dir.filePath("line7.txt.ini")));
    QCOMPARE(bench->pty.Drain(100), ByteArray());
}

void TestFrmMainReplies::loadedProfileWrittenAndReadBack() {
    bench.reset();
    Bench sim(protocol::ModelN);
    QVERIFY(sim.ready());
    auto* write = sim.w->findChild<QAction*>("actionWriteProfile");
    QVERIFY(write && sim.w->actions().contains(write));
    QVERIFY(!write->isEnabled()); // nothing loaded to write
    QTemporaryDir dir;
    const QString path = dir.filePath("line7.ini");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 20 °C is more than the module takes: refused as qtm830ctl apply refuses it.
        file.write("[module]\nmodel = N\nspeed = 19200\noffset1 = 0.25\noffset2 = 20\n"
                   "b1 = 3900\n");
    }
    QVERIFY(!sim.w->LoadProfileFile(path));
    QVERIFY2(sim.w->StatusText().contains(QStringLiteral("-10.00 到 10.00")),
             qPrintable(sim.w->StatusText()));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[module]\nmodel = N\nspeed = 19200\noffset1 = 0.25\noffset2 = 10\n"
                   "b1 = 3900\n");
    }
    QVERIFY(sim.w->LoadProfileFile(path));
    QVERIFY(write->isEnabled());
    sim.set("just1=7;Array_type_CH1=1"); // what is written is what was loaded

    const auto summary = [&sim] {
        QElapsedTimer waited;
        waited.start();
        while (!sim.w->StatusText().contains(QStringLiteral("写入全部参数: ")) &&
               !waited.hasExpired(30000))
            QTest::qWait(50);
        return sim.w->StatusText();
    };
    write->trigger();
    const QString status = summary();
    QVERIFY2(status.contains(QStringLiteral("写入全部参数: 4 个一致, 0 个不同")) &&
                 status.contains(QStringLiteral("重启后生效")),
             qPrintable(status));
    // Each value written as its button writes it, the line settings last, and
    // each read back into its field.
    const QStringList heard = sim.heard();
    QStringList writes;
    for (const QString& frame : heard) {
        if (frame.startsWith(QStringLiteral("01 06")))
            writes << frame.left(17);
    }
    QCOMPARE(writes, QStringList({"01 06 01 F4 00 19", "01 06 01 F5 03 E8", "01 06 02 58 0F 3C",
                                  "01 06 00 1F 00 06"}));
    QCOMPARE(sim.show("just1;just2;Array_type_CH1;bt"),
             QString("just1=0.25;just2=10;Array_type_CH1=3900;bt#6"));

    // No model chosen, or another one since: its registers differ, nothing is sent.
    Control<QComboBox>(sim.w, "MODEL_X")->setCurrentIndex(-1);
    write->trigger();
    QVERIFY2(sim.w->StatusText().contains(QStringLiteral("写入全部参数: 请先选择型号")),
             qPrintable(sim.w->StatusText()));
    Control<QComboBox>(sim.w, "MODEL_X")->setCurrentIndex(protocol::ModelP);
    const int before = int(sim.heard().size());
    write->trigger();
    QVERIFY2(sim.w->StatusText().contains(QStringLiteral("适用于 QTM830N")),
             qPrintable(sim.w->StatusText()));
    sim.waitQuiet(300);
    QCOMPARE(int(sim.heard().size()), before);
    // Nor with the port closed.
    Control<QComboBox>(sim.w, "MODEL_X")->setCurrentIndex(protocol::ModelN);
    sim.click("cmdClosePort");
    write->trigger();
    QVERIFY2(sim.w->StatusText().contains(QStringLiteral("写入全部参数: 串口未打开")),
             qPrintable(sim.w->StatusText()));
}

QTEST_MAIN(TestFrmMainReplies)
#include "tst_frmMain_replies.moc"
