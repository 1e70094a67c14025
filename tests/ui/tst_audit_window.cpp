// SPDX-License-Identifier: GPL-3.0-or-later
// The change log: 修改记录… in the window's context menu shows the audit log's
// records of the module whose hardware ID the window has read, or all of
// them; a log that cannot be read says so, and lines that are no record are
// counted, not shown.
#include "../audit/places.h"
#include "../support/controls.h"
#include "audit/log.h"
#include "ui/frmAudit.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Columns of the table the test reads.
constexpr int kHardwareIdColumn = 5;
constexpr int kParameterColumn = 6;
constexpr int kResultColumn = 9;

audit::Record At(std::optional<std::uint16_t> id, const char* parameter, audit::Outcome outcome) {
    audit::Record r = audit::NewRecord(QStringLiteral("qtm830ctl 1.0.0"));
    r.port = QStringLiteral("/dev/ttyUSB0");
    r.station = 1;
    r.model = QStringLiteral("QTM830N");
    r.hardwareId = id;
    r.parameter = QString::fromLatin1(parameter);
    r.before = QStringLiteral("0");
    r.written = QStringLiteral("0.25");
    r.outcome = outcome;
    return r;
}

void Fill(const QString& path) {
    for (const audit::Record& r :
         {At(7, "offset1", audit::Outcome::Verified), At(8, "b1", audit::Outcome::Failed),
          At(7, "b2", audit::Outcome::NotWritten),
          At(std::nullopt, "speed", audit::Outcome::Unverified)})
        QVERIFY(audit::Append(path, r).Ok());
}

QStringList Column(const QTableWidget* table, int column) {
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells << table->item(row, column)->text();
    return cells;
}

} // namespace

class TestAuditWindow : public QObject {
    Q_OBJECT

private slots:
    void filtered_data();
    void filtered();
    void unreadableLog();
    void fromTheContextMenu();
};

void TestAuditWindow::filtered_data() {
    QTest::addColumn<std::optional<std::uint16_t>>("id");
    QTest::addColumn<QStringList>("parameters");
    QTest::newRow("one module") << std::optional<std::uint16_t>(7) << QStringList{"offset1", "b2"};
    QTest::newRow("a module with none") << std::optional<std::uint16_t>(9) << QStringList{};
    QTest::newRow("ID not known: all")
        << std::optional<std::uint16_t>() << QStringList{"offset1", "b1", "b2", "speed"};
}

void TestAuditWindow::filtered() {
    QFETCH(std::optional<std::uint16_t>, id);
    QFETCH(QStringList, parameters);
    QTemporaryDir dir;
    const QString path = dir.filePath("audit.jsonl");
    Fill(path);
    QFile garbage(path);
    QVERIFY(garbage.open(QIODevice::Append));
    garbage.write("{cut\n");
    garbage.close();
    frmAudit log(path, id);
    auto* table = Control<QTableWidget>(&log, "tableRecords");
    QCOMPARE(Column(table, kParameterColumn), parameters);
    const QString summary = Control<QLabel>(&log, "labelSummary")->text();
    QVERIFY2(summary.contains(path) && summary.contains("1 行不是记录"), qPrintable(summary));
    if (id && *id == 7) {
        QCOMPARE(Column(table, kHardwareIdColumn), (QStringList{"7", "7"}));
        QCOMPARE(Column(table, kResultColumn), (QStringList{"已核对", "未写入"}));
    }
    // Every module's, once asked.
    Control<QCheckBox>(&log, "checkThisModule")->setChecked(false);
    QCOMPARE(table->rowCount(), 4);
}

void TestAuditWindow::unreadableLog() {
    QTemporaryDir dir;
    const QString path = UnwritableLog(dir, "fifo");
    QVERIFY(!path.isEmpty());
    // Not opened, so not waited on for a writer that never comes.
    frmAudit log(path, 7);
    QCOMPARE(Control<QTableWidget>(&log, "tableRecords")->rowCount(), 0);
    QCOMPARE(Control<QLabel>(&log, "labelSummary")->text(),
             QStringLiteral("修改记录 %1 不是普通文件").arg(path));
}

void TestAuditWindow::fromTheContextMenu() {
    // The log of the user's data folder, which CTest gives each test of its own.
    QVERIFY(qEnvironmentVariableIsSet("XDG_DATA_HOME"));
    QFile::remove(audit::DefaultPath());
    Fill(audit::DefaultPath());
    frmMain w;
    Control<QLineEdit>(&w, "random_ID")->setText("8");
    auto* action = w.findChild<QAction*>("actionAuditLog");
    QVERIFY(action && w.actions().contains(action));
    QCOMPARE(action->text(), QStringLiteral("修改记录…"));
    action->trigger();
    auto* log = w.findChild<frmAudit*>();
    QVERIFY(log && log->isVisible());
    QCOMPARE(Column(Control<QTableWidget>(log, "tableRecords"), kParameterColumn),
             QStringList{"b1"});
    log->close();
    // Before any ID is read: every module's.
    Control<QLineEdit>(&w, "random_ID")->clear();
    action->trigger();
    log = w.findChild<frmAudit*>();
    QTRY_VERIFY(w.findChildren<frmAudit*>().size() == 1);
    log = w.findChild<frmAudit*>();
    QCOMPARE(Control<QTableWidget>(log, "tableRecords")->rowCount(), 4);
}

QTEST_MAIN(TestAuditWindow)
#include "tst_audit_window.moc"
