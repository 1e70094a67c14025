// SPDX-License-Identifier: GPL-3.0-or-later
// What the window writes is what the technician meant, on a simulated bus of
// two modules: a write to station 0 on a line known to carry several modules
// asks first and, written, says that every module may hold the value; an
// offset beyond the module's range is refused with qtm830ctl's text; a value
// rounded to be sent shows as written; a station where another module answers
// is asked about before it is written, whether a sweep found it or not.
#include "../support/controls.h"
#include "../support/frames.h"
#include "../support/modal.h"
#include "../tools/sim_process.h"
#include "protocol/parameters.h"
#include "serial/ccomm.h"
#include "serial/pcomm/pcomm.h"
#include "ui/frmFind.h"
#include "ui/frmMain.h"

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kReplyWaitMs = 5000;
constexpr int kFirst = 1;
constexpr int kSecond = 2;
const QStringList kBus = {"--module", "N:1", "--module", "N:2"};

enum class Answer { None, Yes, No };

QString Hex(const ByteArray& frame) {
    return QString::fromStdString(GetHEXString(frame));
}

// The frames a stretch of the monitor logs as sent.
QStringList Sent(const QString& monitor) {
    QStringList frames;
    const QStringList lines = monitor.split("\r\n");
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].endsWith("发送: "))
            frames << lines[i + 1];
    }
    return frames;
}

// The window on the simulator's bus, N chosen, the port open at 9600. known:
// as after a bus sweep that found both modules and 使用 on the first.
struct Bench {
    explicit Bench(bool known) : sim(kBus) {
        qputenv("QTM830_PORTS", sim.device.toLocal8Bit());
        sio_ResetPortTable();
        w = std::make_unique<frmMain>();
        auto* speeds = Control<QComboBox>(w, "Combt");
        speeds->setCurrentIndex(speeds->findText("9600"));
        Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(protocol::ModelN);
        if (known)
            KnowBus();
        QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
        // The box's buttons, as the technician presses them.
        boxes.onOpen = [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QAbstractButton* button =
                box ? box->button(answer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No)
                    : nullptr;
            if (button && answer != Answer::None)
                button->click();
        };
    }
    ~Bench() { qunsetenv("QTM830_PORTS"); }

    void KnowBus() {
        w->findChild<QAction*>("actionFind")->trigger();
        auto* finder = w->findChild<frmFind*>();
        QVERIFY(finder);
        FindChoice choice;
        choice.port = Control<QComboBox>(w, "ComboPort")->itemText(0).mid(3).toInt();
        choice.device = sim.device;
        for (const int station : {kFirst, kSecond}) {
            detect::Module module;
            module.station = station;
            choice.bus.push_back(module);
        }
        choice.module = choice.bus.front();
        emit finder->use(choice);
        finder->close();
    }

    // Presses a button and waits until its requests are over.
    void Press(const char* button) {
        QTest::mouseClick(Control<QPushButton>(w, button), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), kReplyWaitMs);
        QTest::qWait(50); // a box deferred past the queue's signal
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), kReplyWaitMs);
    }
    void Type(const char* field, const QString& text) {
        Control<QLineEdit>(w, field)->setText(text);
    }
    // What a read of field at station shows.
    QString ReadAt(int station, const char* readButton, const char* field) {
        Type("Slaveaddr", QString::number(station));
        Type(field, "x");
        Press(readButton);
        return Control<QLineEdit>(w, field)->text();
    }

    SimProcess sim;
    std::unique_ptr<frmMain> w;
    ModalAnswerer boxes;
    Answer answer = Answer::None;
};

} // namespace

class TestWindowTrust : public QObject {
    Q_OBJECT

private slots:
    void anyStationWrite_data() {
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("held"); // by both modules afterwards

        // Without a sweep the window cannot know; the design's frame goes at once.
        QTest::newRow("bus unknown")
            << false << int(Answer::None) << "线路上的每个模块都可能已写入该值"
            << "0.1";
        QTest::newRow("bus known, no") << true << int(Answer::No) << "未发送"
                                       << "0";
        QTest::newRow("bus known, yes")
            << true << int(Answer::Yes)
            << "线路上的每个模块都可能已写入该值 (已知在线路上的站: 1, 2)"
            << "0.1";
    }
    void anyStationWrite() {
        QFETCH(bool, known);
        QFETCH(int, answer);
        QFETCH(QString, status);
        QFETCH(QString, held);
        Bench b(known);
        QVERIFY(b.w->Comm().PortOpen());
        b.answer = Answer(answer);
        b.Type("Slaveaddr", "0");
        b.Type("just1", "0.1");
        b.Press("Command3");
        QCOMPARE(b.boxes.seen.size(), known ? 1 : 0);
        if (known)
            QVERIFY2(b.boxes.texts().front().contains("本线路上的站 1, 2 都会写入该值"),
                     qPrintable(b.boxes.texts().front()));
        QVERIFY2(b.w->StatusText().contains(status), qPrintable(b.w->StatusText()));
        b.answer = Answer::None;
        QCOMPARE(b.ReadAt(kFirst, "Command2", "just1"), held);
        QCOMPARE(b.ReadAt(kSecond, "Command2", "just1"), held);
    }

    // 写入全部参数 to station 0 on the known bus: asked first, as a button is.
    void anyStationProfileWrite() {
        Bench b(true);
        QTemporaryDir dir;
        const QString path = dir.filePath("offset.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[module]\nmodel = N\noffset1 = 0.5\n");
        file.close();
        QVERIFY(b.w->LoadProfileFile(path));
        b.answer = Answer::No;
        b.Type("Slaveaddr", "0");
        b.w->findChild<QAction*>("actionWriteProfile")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!b.w->Busy(), kReplyWaitMs);
        QCOMPARE(b.boxes.seen.size(), 1);
        QVERIFY2(b.boxes.texts().front().contains("本线路上的站 1, 2 都会写入该值"),
                 qPrintable(b.boxes.texts().front()));
        QVERIFY2(b.w->StatusText().contains("写入全部参数: 未写入"), qPrintable(b.w->StatusText()));
        b.answer = Answer::None;
        QCOMPARE(b.ReadAt(kFirst, "Command2", "just1"), QString("0"));
    }

    // Refused before anything is sent, with the text qtm830ctl refuses it with.
    void offsetRange_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("range");
        QTest::newRow("N 15") << int(protocol::ModelN) << "15"
                              << "-10.00 到 10.00";
        QTest::newRow("N -10.01") << int(protocol::ModelN) << "-10.01"
                                  << "-10.00 到 10.00";
        QTest::newRow("N abc") << int(protocol::ModelN) << "abc"
                               << "-10.00 到 10.00";
        QTest::newRow("K 13") << int(protocol::ModelK) << "13"
                              << "-12.8 到 12.7";
        QTest::newRow("K -12.9") << int(protocol::ModelK) << "-12.9"
                                 << "-12.8 到 12.7";
    }
    void offsetRange() {
        QFETCH(int, model);
        QFETCH(QString, typed);
        QFETCH(QString, range);
        Bench b(false);
        Control<QComboBox>(b.w, "MODEL_X")->setCurrentIndex(model);
        b.Type("Slaveaddr", "1");
        b.Type("just1", typed);
        const QString before = b.w->MonitorText();
        b.Press("Command3");
        QCOMPARE(b.boxes.seen.size(), 1);
        const QString shown = b.boxes.texts().front();
        QVERIFY2(shown.contains(range), qPrintable(shown));
        const protocol::Request ctl =
            protocol::ComposeWrite(*protocol::FindParameter("offset1"), typed, model, kFirst);
        QCOMPARE(QString("offset1: ") + QString(shown).replace("\r\n", " "), ctl.message);
        QCOMPARE(b.w->MonitorText(), before); // nothing sent
    }

    void rounding_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("0.257") << "0.257"
                               << "0.26";
        QTest::newRow("0.125, half to even") << "0.125"
                                             << "0.12";
        QTest::newRow("exact") << "0.25"
                               << "0.25";
    }
    void rounding() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        Bench b(false);
        b.Type("Slaveaddr", "1");
        b.Type("just1", typed);
        b.Press("Command3");
        QCOMPARE(Control<QLineEdit>(b.w, "just1")->text(), written);
        const bool rounded = typed != written;
        QVERIFY2(b.w->StatusText().contains(
                     QString("已舍入后写入: 偏移值 CH1 %1 → %2").arg(typed, written)) == rounded,
                 qPrintable(b.w->StatusText()));
        QCOMPARE(b.ReadAt(kFirst, "Command2", "just1"), written);
    }

    void stationInUse_data() {
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("held"); // the first module's station register afterwards
        QTest::addColumn<bool>("known");
        QTest::newRow("in use, no") << kSecond << int(Answer::No) << true << "1" << true;
        QTest::newRow("in use, yes") << kSecond << int(Answer::Yes) << true << "2" << true;
        QTest::newRow("free") << 3 << int(Answer::None) << false << "3" << true;
        // No sweep has run: the window asks the line all the same.
        QTest::newRow("bus unknown, in use, no")
            << kSecond << int(Answer::No) << true << "1" << false;
        QTest::newRow("bus unknown, free") << 3 << int(Answer::None) << false << "3" << false;
    }
    void stationInUse() {
        QFETCH(int, station);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(QString, held);
        QFETCH(bool, known);
        Bench b(known);
        b.answer = Answer(answer);
        b.Type("Slaveaddr", QString::number(kFirst));
        b.Type("fhGPRSaddr", QString::number(station));
        const qsizetype before = b.w->MonitorText().size();
        b.Press("Command21");
        QCOMPARE(b.boxes.seen.size(), asked ? 1 : 0);
        // The ID read at the new station, then the design's write unless refused.
        QStringList expected = {
            Hex(WithCrc({std::uint8_t(station), 0x03, 0x00, 0x21, 0x00, 0x01}))};
        if (Answer(answer) != Answer::No)
            expected << Hex(WithCrc({kFirst, 0x06, 0x00, 0x1E, 0x00, std::uint8_t(station)}));
        QCOMPARE(Sent(b.w->MonitorText().mid(before)), expected);
        if (asked) {
            QVERIFY2(
                b.boxes.texts().front().contains(QString("站 %1 已有模块应答 (ID ").arg(station)),
                qPrintable(b.boxes.texts().front()));
            QCOMPARE(b.w->StatusText().contains("未发送"), Answer(answer) == Answer::No);
        }
        b.answer = Answer::None;
        QCOMPARE(b.ReadAt(kFirst, "Command20", "fhGPRSaddr"), held);
    }
};

QTEST_MAIN(TestWindowTrust)
#include "tst_window_trust.moc"
