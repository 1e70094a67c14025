// SPDX-License-Identifier: GPL-3.0-or-later
// The module's restart and 写入全部参数 through the window against the simulated
// module: after a restart the status line offers what was written, the station
// and the line in one click, whether a button or 写入全部参数 wrote them, and the
// next read is answered there; 写入全部参数 shows what it changes, old and new,
// and writes only after a yes.
#include "../support/bench.h"
#include "protocol/commands.h"
#include "protocol/replytext.h"
#include "ui/bindings.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QTemporaryDir>

namespace {

const char* ButtonOf(protocol::Op op) {
    return bindings::ButtonOf(op);
}

// Waits until the status line holds text.
bool StatusSays(Bench& bench, const QString& text, int waitMs = ReplyWaitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!bench.w->StatusText().contains(text)) {
        if (waited.hasExpired(waitMs))
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// 写入全部参数 of the profile text, answered by answer; its summary, once over.
QString WriteAll(Bench& bench, const QByteArray& profile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line7.ini"));
    if (!WriteFile(path, profile) || !bench.w->LoadProfileFile(path))
        return QStringLiteral("not loaded: ") + bench.w->StatusText();
    bench.w->findChild<QAction*>(QStringLiteral("actionWriteProfile"))->trigger();
    if (!StatusSays(bench, QStringLiteral("写入全部参数: "), 4 * ReplyWaitMs))
        return QStringLiteral("no summary: ") + bench.w->StatusText();
    return bench.w->StatusText();
}

int WritesHeard(Bench& bench) {
    const QStringList heard = bench.heard();
    return int(std::count_if(heard.begin(), heard.end(),
                             [](const QString& frame) { return frame.mid(3, 2) == "06"; }));
}

} // namespace

class TestRestartWindow : public QObject {
    Q_OBJECT

private slots:
    void offer_after_restart_data();
    void offer_after_restart();
    void write_all_asks_first_data();
    void write_all_asks_first();
    void write_all_refused_halfway_data();
    void write_all_refused_halfway();
};

void TestRestartWindow::offer_after_restart_data() {
    QTest::addColumn<bool>("station"); // 5 written
    QTest::addColumn<bool>("speed");   // 19200 written
    QTest::addColumn<bool>("profile"); // by 写入全部参数 rather than the buttons
    QTest::addColumn<QString>("offer");
    QTest::addColumn<QString>("link");

    QTest::newRow("station") << true << false << false << "改用站 5"
                             << "station";
    QTest::newRow("speed") << false << true << false << "以 19200-N-1 重新打开"
                           << "reopen";
    QTest::newRow("station and speed") << true << true << false << "改用站 5, 以 19200-N-1 重新打开"
                                       << "station-reopen";
    QTest::newRow("station and speed by 写入全部参数")
        << true << true << true << "改用站 5, 以 19200-N-1 重新打开"
        << "station-reopen";
}

void TestRestartWindow::offer_after_restart() {
    QFETCH(bool, station);
    QFETCH(bool, speed);
    QFETCH(bool, profile);
    QFETCH(QString, offer);
    QFETCH(QString, link);

    Bench bench(protocol::ModelN);
    QVERIFY(bench.ready());
    auto* bt = Control<QComboBox>(bench.w, "bt");
    if (profile) {
        const QString summary =
            WriteAll(bench, "[module]\nmodel = N\nstation = 5\nspeed = 19200\n");
        QVERIFY2(summary.contains(QStringLiteral("2 个一致, 0 个不同")), qPrintable(summary));
    } else {
        if (station) {
            bench.set(QStringLiteral("fhGPRSaddr=5"));
            bench.ask(ButtonOf(protocol::Op::WriteStation));
        }
        if (speed) {
            bt->setCurrentIndex(bt->findText(QStringLiteral("19200")));
            bench.ask(ButtonOf(protocol::Op::WriteSpeed));
        }
    }
    bench.ask(ButtonOf(protocol::Op::Restart));
    QVERIFY2(StatusSays(bench, offer), qPrintable(bench.w->StatusText()));
    if (station && speed)
        QVERIFY2(!bench.w->StatusText().contains(QStringLiteral("改用站 5 ")),
                 qPrintable(bench.w->StatusText()));

    emit Control<QLabel>(bench.w, "statusLine")->linkActivated(link);
    QCOMPARE(bench.show(QStringLiteral("Slaveaddr")),
             QStringLiteral("Slaveaddr=") + (station ? "5" : "1"));
    QCOMPARE(Control<QComboBox>(bench.w, "Combt")->currentText(),
             QString(speed ? "19200" : "9600"));
    QVERIFY(bench.w->Comm().PortOpen());
    if (station && speed)
        QVERIFY2(bench.w->StatusText().startsWith(QStringLiteral("地址已改为 5; ")) &&
                     bench.w->StatusText().contains(QStringLiteral("19200 bit/s")),
                 qPrintable(bench.w->StatusText()));

    // The module answers the next read where it now is.
    bench.ask(ButtonOf(protocol::Op::ReadId));
    const QString read = bench.w->StatusText();
    QVERIFY2(read.contains(QStringLiteral("(站 %1): ").arg(station ? 5 : 1)) &&
                 !read.contains(protocol::NoReplyText()),
             qPrintable(read));
    QVERIFY2(!Control<QLineEdit>(bench.w, bindings::FieldWidget(protocol::Field::HardwareId))
                  ->text()
                  .trimmed()
                  .isEmpty(),
             qPrintable(read));
}

void TestRestartWindow::write_all_asks_first_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("writes"); // heard by the module

    QTest::newRow("yes: written") << true << 5;
    QTest::newRow("no: nothing written") << false << 0;
}

void TestRestartWindow::write_all_asks_first() {
    QFETCH(bool, yes);
    QFETCH(int, writes);

    Bench bench(protocol::ModelN);
    QVERIFY(bench.ready());
    // The technician's answer, pressed on the box itself; the answerer's own OK
    // would come only after the box is gone.
    bench.boxes.holdMs = 60000;
    bench.boxes.onOpen = [yes] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    };
    const QString summary =
        WriteAll(bench, "[module]\nmodel = N\noffset1 = 0.25\nspeed = 19200\nb1 = 3900\n"
                        "stop = 2\nparity = EVEN\n");
    QCOMPARE(bench.boxes.seen.size(), 1);
    // Each field named as the window names it, with the value now and the one to come.
    const QString asked = bench.boxes.seen.front().text;
    const QString speedName = Control<QPushButton>(bench.w, ButtonOf(protocol::Op::WriteSpeed))
                                  ->parentWidget()
                                  ->property("title")
                                  .toString();
    QVERIFY2(asked.startsWith(QStringLiteral("写入全部参数 (站 1):\n")) &&
                 asked.contains(QStringLiteral("偏移值 CH1: 0 → 0.25")) &&
                 asked.contains(speedName + QStringLiteral(": 9600 → 19200")) &&
                 asked.contains(QStringLiteral("传感器B值 CH1: 3950 → 3900")) &&
                 asked.contains(QStringLiteral(": 1.0 → 2.0\n")) &&
                 !asked.contains(QStringLiteral("speed")) &&
                 !asked.contains(QStringLiteral("stop")) &&
                 !asked.contains(QStringLiteral("parity")),
             qPrintable(asked));
    QCOMPARE(WritesHeard(bench), writes);
    if (yes)
        QVERIFY2(summary.contains(QStringLiteral("写入全部参数: 5 个一致, 0 个不同")),
                 qPrintable(summary));
    else
        QCOMPARE(summary, QStringLiteral("写入全部参数: 未写入"));
}

// A module that refuses one register of the profile's: the fields before and
// after it are written, and the summary names each field by what came of it.
void TestRestartWindow::write_all_refused_halfway_data() {
    QTest::addColumn<QString>("refused"); // --refuse-write
    QTest::addColumn<QString>("failed");  // what the summary says of that field
    QTest::addColumn<QStringList>("verified");

    QTest::newRow("B value CH1, exception 04")
        << "0x0258"
        << "传感器B值 CH1: 写入失败 (" + protocol::ExceptionText(0x04) + "), 读回 3950"
        << QStringList{"偏移值 CH1", "传感器B值 CH2", "偏移值 CH2"};
    QTest::newRow("offset CH2, exception 03")
        << "0x01F5:3"
        << "偏移值 CH2: 写入失败 (" + protocol::ExceptionText(0x03) + "), 读回 0"
        << QStringList{"偏移值 CH1", "传感器B值 CH1", "传感器B值 CH2"};
}

void TestRestartWindow::write_all_refused_halfway() {
    QFETCH(QString, refused);
    QFETCH(QString, failed);
    QFETCH(QStringList, verified);

    Bench bench(protocol::ModelN, {"--refuse-write", refused});
    QVERIFY(bench.ready());
    bench.boxes.holdMs = 60000;
    bench.boxes.onOpen = [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box->button(QMessageBox::Yes)->click();
    };
    const QString summary = WriteAll(
        bench, "[module]\nmodel = N\noffset1 = 0.25\nb1 = 3900\nb2 = 3800\noffset2 = -0.5\n");
    QCOMPARE(bench.boxes.seen.size(), 1);
    QVERIFY2(summary.startsWith(QStringLiteral("写入全部参数: 3 个一致, 0 个不同, 1 个写入失败 (")),
             qPrintable(summary));
    QVERIFY2(summary.contains(failed), qPrintable(summary));
    const QString taken = QStringLiteral("已写入并读回一致: ");
    QVERIFY2(summary.contains(taken), qPrintable(summary));
    const QStringList named =
        summary.section(taken, 1).section(QLatin1Char(';'), 0, 0).split(QStringLiteral(", "));
    QCOMPARE(QSet<QString>(named.begin(), named.end()),
             QSet<QString>(verified.begin(), verified.end()));
    // Every write went; the module refused the one.
    QCOMPARE(WritesHeard(bench), 4);
    QCOMPARE(bench.traced(QStringLiteral("sent")).size(), bench.heard().size());
    QVERIFY(bench.trace.contains(QStringLiteral(" refused with exception")));
}

QTEST_MAIN(TestRestartWindow)
#include "tst_restart_window.moc"
