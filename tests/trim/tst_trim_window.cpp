// SPDX-License-Identifier: GPL-3.0-or-later
// "校准偏移…" against the simulated module, through the main window's one
// request queue: a trim of both channels shows as found and as left side by
// side and leaves the offsets in the module; a trim cancelled while reading
// writes nothing and says so.
#include "../support/controls.h"
#include "../support/simwindow.h"
#include "protocol/fields.h"
#include "ui/frmMain.h"
#include "ui/frmTrim.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

namespace {

// The window's rhythm: each request takes some 400 ms, a trim of three
// readings a set some twelve of them.
constexpr int kTrimWaitMs = 30000;
constexpr int kSamples = 3;
constexpr int kIntervalMs = 100;
constexpr int kMeanRow = 1;
constexpr int kOffsetRow = 5;
constexpr int kCh1Left = 1;
constexpr int kCh2Left = 3;

// From the window's context menu, both channels against 25.00 °C.
frmTrim* StartTrim(frmMain& w) {
    auto* action = Control<QAction>(w, "actionTrim");
    if (!w.actions().contains(action) || w.contextMenuPolicy() != Qt::ActionsContextMenu)
        return nullptr;
    action->trigger();
    auto* dialog = w.findChild<frmTrim*>();
    if (!dialog)
        return nullptr;
    Control<QDoubleSpinBox>(dialog, "spinRef1")->setValue(25.00);
    Control<QDoubleSpinBox>(dialog, "spinRef2")->setValue(25.00);
    Control<QSpinBox>(dialog, "spinSamples")->setValue(kSamples);
    Control<QSpinBox>(dialog, "spinInterval")->setValue(kIntervalMs);
    QTest::mouseClick(Control<QPushButton>(dialog, "btnStart"), Qt::LeftButton);
    return dialog;
}

QString Cell(frmTrim* dialog, int row, int column) {
    const QTableWidgetItem* item = Control<QTableWidget>(dialog, "table")->item(row, column);
    return item ? item->text() : QString();
}

std::int16_t Offset(const SimProcess& sim, protocol::Field field) {
    Master master(sim.device);
    const Reply reply = master.read(1, *protocol::FieldRegister(field, protocol::ModelN));
    return reply.error == 0 ? static_cast<std::int16_t>(reply.values.at(0)) : -32768;
}

} // namespace

class TestTrimWindow : public QObject {
    Q_OBJECT

private slots:
    void trimsBoth();
    void cancelledWhileReading();
};

void TestTrimWindow::trimsBoth() {
    SimProcess sim({"--model", "N", "--temp1", "24.8", "--temp2", "25.3"});
    QVERIFY(!sim.device.isEmpty());
    {
        auto w = OpenWindow(sim);
        frmTrim* dialog = StartTrim(*w);
        QVERIFY(dialog);
        QVERIFY(!Control<QPushButton>(dialog, "btnStart")->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !dialog->Engine().Running(); }, kTrimWaitMs));
        const trim::Record& r = dialog->Engine().Result();
        QVERIFY2(r.end == trim::Record::End::Done, qPrintable(r.why));
        QVERIFY(r.WithinStep());
        QCOMPARE(Cell(dialog, kMeanRow, 0), QStringLiteral("24.80 °C"));
        QCOMPARE(Cell(dialog, kMeanRow, kCh1Left), QStringLiteral("25.00 °C"));
        QCOMPARE(Cell(dialog, kOffsetRow, kCh1Left), QStringLiteral("0.20"));
        QCOMPARE(Cell(dialog, kOffsetRow, kCh2Left), QStringLiteral("-0.30"));
        QCOMPARE(Control<QProgressBar>(dialog, "progress")->value(), 2 * kSamples);
        QVERIFY(Control<QPushButton>(dialog, "btnStart")->isEnabled());
    }
    // The window gone, its port is free for a second master.
    QCOMPARE(Offset(sim, protocol::Field::Offset1), 20);
    QCOMPARE(Offset(sim, protocol::Field::Offset2), -30);
}

void TestTrimWindow::cancelledWhileReading() {
    SimProcess sim({"--model", "N", "--temp1", "24.8"});
    QVERIFY(!sim.device.isEmpty());
    {
        auto w = OpenWindow(sim);
        frmTrim* dialog = StartTrim(*w);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor(
            [&] { return dialog->Engine().CurrentPhase() == trim::Phase::AsFound; }, kTrimWaitMs));
        QTest::mouseClick(Control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
        QVERIFY(!dialog->Engine().Running());
        QVERIFY(dialog->Engine().Result().end == trim::Record::End::Cancelled);
        QVERIFY(!dialog->Engine().Result().AnyWritten());
        QVERIFY2(Control<QLabel>(dialog, "labelStatus")->text().contains("未写入模块"),
                 qPrintable(Control<QLabel>(dialog, "labelStatus")->text()));
    }
    QCOMPARE(Offset(sim, protocol::Field::Offset1), 0);
}

QTEST_MAIN(TestTrimWindow)
#include "tst_trim_window.moc"
