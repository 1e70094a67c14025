// SPDX-License-Identifier: GPL-3.0-or-later
// The change log: 修改记录… in the window's context menu shows the audit log's
// records of the module whose hardware ID the window has read, or all of
// them; a log that cannot be read says so, and lines that are no record are
// counted, not shown. And every write of the window, 设置 or 写入全部参数,
// against the simulated module: one record per field, the value before read
// first; a log that cannot be written asks before anything is sent.
#include "../audit/places.h"
#include "../support/bench.h"
#include "../support/controls.h"
#include "audit/log.h"
#include "protocol/commands.h"
#include "ui/bindings.h"
#include "ui/frmAudit.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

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

// The user's log emptied, its folder there.
void FreshLog() {
    const QString path = audit::DefaultPath();
    QFile::remove(path);
    QDir().rmdir(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
}

std::vector<audit::Record> Logged() {
    return audit::Read(audit::DefaultPath()).records;
}

// "parameter before→written result" of a record, to compare in one line.
QString Line(const audit::Record& r) {
    return QStringLiteral("%1 %2→%3 %4")
        .arg(r.parameter, r.before.value_or(QStringLiteral("?")), r.written,
             audit::OutcomeKey(r.outcome));
}

bool WaitRecords(std::size_t count, int waitMs = 4 * ReplyWaitMs) {
    QElapsedTimer waited;
    waited.start();
    while (Logged().size() < count) {
        if (waited.hasExpired(waitMs))
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The functions of the frames the module heard: "03", "06", "10".
QStringList Functions(Bench& bench) {
    QStringList functions;
    for (const QString& frame : bench.heard())
        functions << frame.mid(3, 2);
    return functions;
}

const char* WriteOffset1() {
    return bindings::ButtonOf(protocol::Op::WriteOffset1);
}

} // namespace

class TestAuditWindow : public QObject {
    Q_OBJECT

private slots:
    void filtered_data();
    void filtered();
    void unreadableLog();
    void fromTheContextMenu();
    void setRecorded_data();
    void setRecorded();
    void quickPressesEachRecorded();
    void writeAllRecorded();
    void unwritableLogAsks_data();
    void unwritableLogAsks();
    void operatorKept();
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

void TestAuditWindow::setRecorded_data() {
    QTest::addColumn<QStringList>("sim");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("status"); // the write's own status line, unchanged
    const int offset1 = protocol::RowAddress(protocol::FindRow(protocol::Op::WriteOffset1),
                                             protocol::ModelN, false);
    QTest::newRow("answered") << QStringList{} << "offset1 0→0.25 not-verified"
                              << "成功";
    QTest::newRow("refused") << QStringList{"--refuse-write", QString::number(offset1)}
                             << "offset1 0→0.25 failed"
                             << "异常 04";
}

void TestAuditWindow::setRecorded() {
    QFETCH(QStringList, sim);
    QFETCH(QString, record);
    QFETCH(QString, status);
    FreshLog();
    Bench bench(protocol::ModelN, sim);
    QVERIFY(bench.ready());
    Control<QLineEdit>(bench.w, "random_ID")->setText("14972");
    bench.set("just1=0.25");
    bench.click(WriteOffset1());
    QVERIFY(WaitRecords(1));
    // The field's register read just before, by a request that fills no field.
    QCOMPARE(Functions(bench), (QStringList{"03", "06"}));
    const std::vector<audit::Record> records = Logged();
    QCOMPARE(records.size(), std::size_t(1));
    const audit::Record& r = records.front();
    QCOMPARE(Line(r), record);
    QCOMPARE(r.station, 1);
    QCOMPARE(r.model, QStringLiteral("QTM830N"));
    QCOMPARE(r.hardwareId, std::optional<std::uint16_t>(14972));
    // As the window names it.
    QCOMPARE(r.port, Control<QComboBox>(bench.w, "ComboPort")->currentText());
    QCOMPARE(r.operatorName, audit::SystemUser());
    QVERIFY2(QRegularExpression("^qtm830-config \\d+\\.\\d+").match(r.program).hasMatch(),
             qPrintable(r.program));
    QCOMPARE(Control<QLineEdit>(bench.w, "just1")->text(), QStringLiteral("0.25"));
    QVERIFY2(bench.w->StatusText().contains(status), qPrintable(bench.w->StatusText()));
}

// Two fields written at once: each waits for its own read, none is lost.
void TestAuditWindow::quickPressesEachRecorded() {
    FreshLog();
    Bench bench(protocol::ModelN);
    QVERIFY(bench.ready());
    bench.set("just1=0.25;just2=-0.5");
    bench.click(WriteOffset1());
    bench.click(bindings::ButtonOf(protocol::Op::WriteOffset2));
    QVERIFY(WaitRecords(2));
    QStringList lines;
    for (const audit::Record& r : Logged())
        lines << Line(r);
    QCOMPARE(lines, (QStringList{"offset1 0→0.25 not-verified", "offset2 0→-0.5 not-verified"}));
    QCOMPARE(Functions(bench), (QStringList{"03", "03", "06", "06"}));
}

void TestAuditWindow::writeAllRecorded() {
    FreshLog();
    Bench bench(protocol::ModelN);
    QVERIFY(bench.ready());
    QTemporaryDir dir;
    const QString profile = dir.filePath("n.ini");
    QFile file(profile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[module]\nmodel = N\noffset1 = 0.25\nb1 = 3900\n");
    file.close();
    QVERIFY(bench.w->LoadProfileFile(profile));
    bench.w->findChild<QAction*>(QStringLiteral("actionWriteProfile"))->trigger();
    QVERIFY(WaitRecords(2));
    QStringList lines;
    for (const audit::Record& r : Logged())
        lines << Line(r);
    // The values before are those the box showed, from the reads made for it.
    QCOMPARE(lines, (QStringList{"offset1 0→0.25 verified", "b1 3950→3900 verified"}));
    QCOMPARE(bench.boxes.seen.size(), 1);
    QCOMPARE(Functions(bench), (QStringList{"03", "03", "06", "03", "06", "03"}));
}

void TestAuditWindow::unwritableLogAsks_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("yes");
    QTest::newRow("FIFO, no") << "fifo" << false;
    QTest::newRow("folder, no") << "folder" << false;
    QTest::newRow("FIFO, yes") << "fifo" << true;
}

void TestAuditWindow::unwritableLogAsks() {
    QFETCH(QString, place);
    QFETCH(bool, yes);
    FreshLog();
    const QString path = audit::DefaultPath();
    QVERIFY(place == "fifo" ? ::mkfifo(QFile::encodeName(path), 0600) == 0 : QDir().mkdir(path));
    Bench bench(protocol::ModelN);
    QVERIFY(bench.ready());
    bench.boxes.holdMs = 60000;
    bench.boxes.onOpen = [yes] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    };
    bench.set("just1=0.25");
    bench.click(WriteOffset1());
    QCOMPARE(bench.boxes.seen.size(), 1);
    const QString asked = bench.boxes.seen.front().text;
    QVERIFY2(asked.contains(QStringLiteral("修改记录无法写入: ")) && asked.contains(path) &&
                 asked.endsWith(QStringLiteral("仍然写入?")),
             qPrintable(asked));
    if (yes) {
        QVERIFY(bench.settled(1));
        QTRY_VERIFY_WITH_TIMEOUT(bench.w->StatusText().contains(QStringLiteral("修改记录未写入")),
                                 ReplyWaitMs);
        QCOMPARE(Functions(bench), (QStringList{"03", "06"}));
    } else {
        QVERIFY2(bench.w->StatusText().endsWith(QStringLiteral(": 未发送")),
                 qPrintable(bench.w->StatusText()));
        bench.waitQuiet();
        QCOMPARE(Functions(bench), QStringList{});
    }
    QVERIFY(QFile::remove(path) || QDir().rmdir(path));
}

// Answers the next input dialog with text; shown: what it offered.
void AnswerInput(const QString& text, QString* shown = nullptr) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, text, shown] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (shown)
            *shown = dialog->textValue();
        dialog->setTextValue(text);
        dialog->accept();
        poll->deleteLater();
    });
    poll->start(10);
}

void TestAuditWindow::operatorKept() {
    FreshLog();
    Bench bench(protocol::ModelN);
    QVERIFY(bench.ready());
    auto* action = bench.w->findChild<QAction*>("actionOperator");
    QVERIFY(action && bench.w->actions().contains(action));
    QCOMPARE(action->text(), QStringLiteral("操作员…"));
    // Failed halfway, the name set would stay for the next run's other cases.
    auto reset = qScopeGuard([] {
        frmMain again;
        AnswerInput(QString());
        again.findChild<QAction*>("actionOperator")->trigger();
    });
    AnswerInput(QStringLiteral("  Li Wei "));
    action->trigger();
    QCOMPARE(bench.w->StatusText(), QStringLiteral("操作员: Li Wei"));
    bench.set("just1=0.5");
    bench.click(WriteOffset1());
    QVERIFY(WaitRecords(1));
    QCOMPARE(Logged().front().operatorName, QStringLiteral("Li Wei"));
    // Kept: a window opened later offers the same name; emptied, the OS user again.
    frmMain later;
    QString shown;
    AnswerInput(QString(), &shown);
    later.findChild<QAction*>("actionOperator")->trigger();
    QCOMPARE(shown, QStringLiteral("Li Wei"));
    QCOMPARE(later.StatusText(), QStringLiteral("操作员: %1").arg(audit::SystemUser()));
}

QTEST_MAIN(TestAuditWindow)
#include "tst_audit_window.moc"
