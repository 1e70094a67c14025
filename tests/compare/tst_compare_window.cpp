// SPDX-License-Identifier: GPL-3.0-or-later
// "对比参数…" against the simulated module, through the main window's one
// request queue: a loaded profile beside the module, the rows that differ
// marked and ticked, written and read back; a module that stops answering
// halfway leaves every row ticked saying what became of it; and the module
// kept as a profile compares the same.
#include "../support/files.h"
#include "../support/shard.h"
#include "../support/simwindow.h"
#include "protocol/fields.h"
#include "ui/frmCompare.h"

#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The window's rhythm: each request takes some 400 ms, one not answered a second more.
constexpr int kWaitMs = 60000;
constexpr int kNameColumn = 0;
constexpr int kMarkColumn = 3;
constexpr int kResultColumn = 4;

const QByteArray kProfile = "[module]\nmodel = N\nstation = 1\nb1 = 3900\noffset1 = 0.5\n";

// From the window's context menu, once the profile is loaded; read and compared.
frmCompare* OpenCompare(frmMain& w, const QString& profile) {
    auto* action = Control<QAction>(w, "actionCompare");
    if (!w.actions().contains(action) || action->isEnabled() || !w.LoadProfileFile(profile) ||
        !action->isEnabled())
        return nullptr;
    action->trigger();
    auto* dialog = w.findChild<frmCompare*>();
    if (!dialog || !QTest::qWaitFor([&] { return !dialog->Busy(); }, kWaitMs))
        return nullptr;
    return dialog;
}

// Each row's name (the parameter's) with its column's text: "b1:≠".
QString Column(frmCompare* dialog, int column, bool ticked = false) {
    auto* table = Control<QTableWidget>(dialog, "table");
    QStringList told;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* name = table->item(r, kNameColumn);
        const QString text = table->item(r, column)->text();
        if (!text.isEmpty() && (!ticked || name->checkState() == Qt::Checked))
            told << name->data(Qt::UserRole).toString() + ':' + text;
    }
    return told.join(' ');
}

std::uint16_t Held(const SimProcess& sim, protocol::Field field) {
    Master master(sim.device);
    const Reply reply = master.read(1, *protocol::FieldRegister(field, protocol::ModelN));
    return reply.error == 0 ? reply.values.at(0) : 0xFFFF;
}

} // namespace

class TestCompareWindow : public QObject {
    Q_OBJECT

private slots:
    void writesWhatDiffers();
    void silentHalfway();
    void profileForAnotherModel();
    void escDropsWhatWaits();
};

void TestCompareWindow::writesWhatDiffers() {
    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    QTemporaryDir dir;
    {
        auto w = OpenWindow(sim);
        frmCompare* dialog = OpenCompare(*w, WriteProfile(dir, kProfile));
        QVERIFY(dialog);
        // Every field the model has is a row; only those that differ are marked and ticked.
        QVERIFY2(Control<QTableWidget>(dialog, "table")->rowCount() > 0,
                 qPrintable(Control<QLabel>(dialog, "labelStatus")->text()));
        QCOMPARE(Control<QTableWidget>(dialog, "table")->rowCount(),
                 int(dialog->Comparison().rows.size()));
        QCOMPARE(Column(dialog, kMarkColumn), QStringLiteral("offset1:≠ b1:≠"));
        QCOMPARE(Column(dialog, kNameColumn, true).count(':'), 2);

        QTest::mouseClick(Control<QPushButton>(dialog, "btnWrite"), Qt::LeftButton);
        QVERIFY(dialog->Busy());
        QVERIFY(QTest::qWaitFor([&] { return !dialog->Busy(); }, kWaitMs));
        QVERIFY(dialog->Written().AllVerified());
        QCOMPARE(Column(dialog, kResultColumn),
                 QStringLiteral("offset1:已写入并核对 b1:已写入并核对"));
        QVERIFY2(dialog->Comparison().Matches(),
                 qPrintable(Control<QLabel>(dialog, "labelStatus")->text()));
        QCOMPARE(Column(dialog, kMarkColumn), QString());

        // What the module holds now, kept as a profile, is the profile again.
        const QString saved = dir.filePath("module.ini");
        QVERIFY(dialog->SaveModule(saved));
        const protocol::profile::Parsed parsed = protocol::profile::ReadFile(saved);
        QVERIFY(parsed.Ok());
        QCOMPARE(compare::Compare(parsed.profile, {}).rows.size(),
                 dialog->Comparison().rows.size());
    }
    QCOMPARE(Held(sim, protocol::Field::B1), std::uint16_t{3900});
    QCOMPARE(Held(sim, protocol::Field::Offset1), std::uint16_t{50});
}

// The module answers the comparison's reads and the first write and its read
// back, then nothing: offset1 is written and verified, b1 failed and said to
// be perhaps written; nothing is left without its end.
void TestCompareWindow::silentHalfway() {
    // The reads of the comparison: one for each row of the model's fields.
    int reads = 0;
    std::vector<const protocol::Command*> rows;
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        const protocol::Command* row = protocol::ReadRow(parameter);
        if (row && protocol::ModelHas(parameter, protocol::ModelN) &&
            std::find(rows.begin(), rows.end(), row) == rows.end()) {
            rows.push_back(row);
            ++reads;
        }
    }
    SimProcess sim({"--model", "N", "--silent-after", QString::number(reads + 2)});
    QVERIFY(!sim.device.isEmpty());
    QTemporaryDir dir;
    auto w = OpenWindow(sim);
    frmCompare* dialog = OpenCompare(*w, WriteProfile(dir, kProfile));
    QVERIFY(dialog);
    QTest::mouseClick(Control<QPushButton>(dialog, "btnWrite"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !dialog->Busy(); }, kWaitMs));
    const QString results = Column(dialog, kResultColumn);
    QVERIFY2(results.startsWith(QStringLiteral("offset1:已写入并核对 b1:失败: ")),
             qPrintable(results));
    QVERIFY2(results.endsWith(QStringLiteral("可能已写入")), qPrintable(results));
    QVERIFY(!dialog->Written().AllVerified());
    // Read again after the writes, the module answers no more: what it holds
    // is shown as not known, never as the value read before the writes.
    QCOMPARE(Column(dialog, kMarkColumn), QStringLiteral("offset1:? b1:?"));
    QVERIFY(Control<QLabel>(dialog, "labelStatus")->text().contains("写入未全部完成"));
}

// The profile loaded for N, the window set to K since: nothing is read, and
// the dialog says why.
void TestCompareWindow::profileForAnotherModel() {
    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    QTemporaryDir dir;
    auto w = OpenWindow(sim);
    QVERIFY(w->LoadProfileFile(WriteProfile(dir, kProfile)));
    Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(protocol::ModelK);
    Control<QAction>(w, "actionCompare")->trigger();
    auto* dialog = w->findChild<frmCompare*>();
    QVERIFY(dialog);
    QVERIFY(!dialog->Busy());
    QCOMPARE(Control<QTableWidget>(dialog, "table")->rowCount(), 0);
    QCOMPARE(Control<QLabel>(dialog, "labelStatus")->text(),
             QStringLiteral("参数文件适用于 QTM830N, 请选择该型号"));
    QVERIFY(!Control<QPushButton>(dialog, "btnWrite")->isEnabled());
}

// The main window's Esc while the rows are written: the write on the line
// ends as it ends, those still waiting are not written and say so, and the
// dialog is free again.
void TestCompareWindow::escDropsWhatWaits() {
    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    QTemporaryDir dir;
    auto w = OpenWindow(sim);
    frmCompare* dialog = OpenCompare(*w, WriteProfile(dir, kProfile));
    QVERIFY(dialog);
    QTest::mouseClick(Control<QPushButton>(dialog, "btnWrite"), Qt::LeftButton);
    Control<QAction>(w, "actionClearQueue")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !dialog->Busy(); }, kWaitMs));
    const QString results = Column(dialog, kResultColumn);
    QVERIFY2(results.contains(QStringLiteral("b1:未写入: 已取消")), qPrintable(results));
    QVERIFY(Control<QPushButton>(dialog, "btnRead")->isEnabled());
}

QTM830_TEST_MAIN_SHARDED(TestCompareWindow)
#include "tst_compare_window.moc"
