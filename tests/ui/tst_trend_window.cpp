// SPDX-License-Identifier: GPL-3.0-or-later
// "温度曲线" against the simulated module: readings go through the main
// window's one request queue and show with their statistics; a button pressed
// meanwhile goes between two of the trend's reads; the monitor logs the
// trend's frames only when asked; gaps are marked and never drawn as a value;
// the CSV export holds what the window shows, each gap's reason as a keyword;
// a port closed under the trend makes gaps that say so. The trend is of the
// module it started with: another one stops it. Exports hold every reading
// under the module's name, survive a full disk and start where the last went.
#include "../support/controls.h"
#include "../support/simwindow.h"
#include "../tools/sim_process.h"
#include "protocol/settings.h"
#include "serial/ccomm.h"
#include "serial/pcomm/pcomm.h"
#include "ui/frmMain.h"
#include "ui/frmTrend.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLineSeries>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

namespace {

constexpr int kReadingsWaitMs = 20000;
constexpr int kReplyWaitMs = 5000;
constexpr int kStatsRowCh1 = 0;
constexpr int kStatsRowCh2 = 1;
constexpr int kCurrentColumn = 0;
constexpr int kGapsColumn = 5;
// The rows naming the module before the columns' heads, the empty one after them left out.
constexpr int kModuleRows = 5;

// Ctrl+T, offered in the window's context menu as well.
frmTrend* OpenTrend(frmMain& w) {
    auto* action = Control<QAction>(w, "actionTrend");
    if (action->shortcut() != QKeySequence(Qt::CTRL | Qt::Key_T) || !w.actions().contains(action) ||
        w.contextMenuPolicy() != Qt::ActionsContextMenu)
        return nullptr;
    action->trigger();
    return w.findChild<frmTrend*>();
}

// The ID "读取 ID" shows; empty when the module did not answer.
QString ReadId(frmMain& w) {
    QTest::mouseClick(Control<QPushButton>(w, "Command58"), Qt::LeftButton);
    auto* id = Control<QLineEdit>(w, "random_ID");
    if (!QTest::qWaitFor([&] { return !id->text().isEmpty(); }, kReplyWaitMs))
        return {};
    return id->text();
}

QString Status(frmTrend* trend) {
    return Control<QLabel>(trend, "labelStatus")->text();
}

// A trend of the module at station 1 with its ID read, paused with
// `minutes` of readings more after its own.
frmTrend* RecordedTrend(frmMain& w, int minutes) {
    if (ReadId(w).isEmpty())
        return nullptr;
    frmTrend* trend = OpenTrend(w);
    if (!trend || !QTest::qWaitFor([&] { return trend->Readings().Size() >= 1; }, kReadingsWaitMs))
        return nullptr;
    QTest::mouseClick(Control<QPushButton>(trend, "cmdPause"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !trend->ReadingUnderway() && !w.Busy(); }, kReplyWaitMs))
        return nullptr;
    const std::int64_t last = trend->Readings().LastMs();
    for (int t = 1; t <= minutes * 60; ++t) {
        trend::Reading r = trend::EmptyReading(0, last + t * 1000LL);
        for (int c = 0; c < trend::kChannels; ++c) {
            r.state[c] = trend::State::Value;
            r.value[c] = 25.0f;
        }
        trend->Feed(r);
    }
    trend->Redraw();
    return trend;
}

QString Cell(frmTrend* trend, int row, int column) {
    return Control<QTableWidget>(trend, "tableStats")->item(row, column)->text();
}

// The rows "导出 CSV" writes to path, the module's rows first, then the
// columns' heads; none when it fails or the file lacks its byte order mark.
QStringList ExportedRows(frmTrend* trend, const QString& path) {
    QFile file(path);
    if (!trend->ExportCsv(path) || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return {};
    return QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

class TestTrendWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("QTM830_PORTS"); }

    void readsThroughTheQueueAndShows();
    void buttonGoesBetweenTrendReads();
    void gapsMarkedAndExported_data();
    void gapsMarkedAndExported();
    void portClosedUnderTheTrend();
    void boundToTheModuleItStartedWith();
    void exportsNameTheModuleAndHoldEverything();
    void aFullDiskLeavesTheOlderExport_data();
    void aFullDiskLeavesTheOlderExport();
    void exportDialogStartsWhereExportsWent();
};

void TestTrendWindow::readsThroughTheQueueAndShows() {
    SimProcess sim({"--model", "N", "--temp1", "31.5"});
    QVERIFY(!sim.device.isEmpty());
    auto w = OpenWindow(sim);
    QVERIFY(w->Comm().PortOpen());
    const QString monitorBefore = w->MonitorText();
    QSignalSpy started(&w->Requests(), &requests::Queue::started);

    frmTrend* trend = OpenTrend(*w);
    QVERIFY(trend);
    QVERIFY(trend->isWindow() && !trend->isModal());
    QCOMPARE(trend->windowTitle(), QStringLiteral("温度曲线"));
    QCOMPARE(Control<QSpinBox>(trend, "spinInterval")->value(), frmTrend::DefaultIntervalMs);
    QVERIFY(!trend->LogsFrames());

    QTRY_VERIFY_WITH_TIMEOUT(trend->Readings().Size() >= 3, kReadingsWaitMs);
    for (const QList<QVariant>& args : started)
        QCOMPARE(args.at(0).value<requests::Request>().owner, frmTrend::RequestOwner);
    trend->Redraw();
    QCOMPARE(Cell(trend, kStatsRowCh1, kCurrentColumn), QStringLiteral("31.5"));
    QCOMPARE(Cell(trend, kStatsRowCh1, 1), QStringLiteral("31.5")); // min
    QCOMPARE(Cell(trend, kStatsRowCh1, 4), QStringLiteral("0.00")); // standard deviation
    QCOMPARE(Cell(trend, kStatsRowCh1, kGapsColumn), QStringLiteral("0"));
    // Not the main window's fields, not its monitor: the trend's own.
    QCOMPARE(Control<QLineEdit>(w, "CH1")->text(), QString());
    QCOMPARE(w->MonitorText(), monitorBefore);

    // "记录曲线报文": the trend's frames in the monitor from then on.
    Control<QCheckBox>(trend, "chkLogFrames")->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(w->MonitorText().contains(QStringLiteral("接收:")), kReadingsWaitMs);

    // An interval the line cannot carry is refused, naming the shortest.
    auto* interval = Control<QSpinBox>(trend, "spinInterval");
    interval->setValue(10);
    QCOMPARE(interval->value(), frmTrend::DefaultIntervalMs);
    const QString said = Control<QLabel>(trend, "labelStatus")->text();
    QVERIFY2(said.contains(QString::number(trend->ShortestIntervalMs())) &&
                 said.contains(QStringLiteral("太短")),
             qPrintable(said));

    // Pause: nothing more is asked; clear: nothing is shown.
    QTest::mouseClick(Control<QPushButton>(trend, "cmdPause"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!trend->ReadingUnderway() && !w->Busy(), kReplyWaitMs);
    const std::size_t paused = trend->Readings().Size();
    QTest::qWait(2 * frmTrend::DefaultIntervalMs + 500);
    QCOMPARE(trend->Readings().Size(), paused);
    QTest::mouseClick(Control<QPushButton>(trend, "cmdClear"), Qt::LeftButton);
    QCOMPARE(trend->Readings().Size(), std::size_t(0));
    QCOMPARE(trend->ChartPoints(), std::size_t(0));

    // Hours of readings shown: never more points than the plot has pixel columns.
    auto* span = Control<QComboBox>(trend, "comboSpan");
    span->setCurrentIndex(span->count() - 1);
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - 6 * 3600 * 1000LL;
    for (int t = 0; t < 6 * 3600; ++t) {
        trend::Reading r = trend::EmptyReading(0, start + t * 1000LL);
        for (int c = 0; c < trend::kChannels; ++c) {
            r.state[c] = t % 50 == 0 ? trend::State::NoReply : trend::State::Value;
            r.value[c] = 20.0f + static_cast<float>(t % 300) / 10.0f;
        }
        trend->Feed(r);
    }
    trend->Redraw();
    const auto width = static_cast<std::size_t>(
        Control<QChartView>(trend, "chartView")->chart()->plotArea().width());
    QVERIFY(trend->ChartPoints() > 0);
    QVERIFY2(trend->ChartPoints() <= width,
             qPrintable(QString("%1 points on %2 px").arg(trend->ChartPoints()).arg(width)));
}

void TestTrendWindow::buttonGoesBetweenTrendReads() {
    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    auto w = OpenWindow(sim);
    QVERIFY(w->Comm().PortOpen());
    QSignalSpy started(&w->Requests(), &requests::Queue::started);
    frmTrend* trend = OpenTrend(*w);
    QVERIFY(trend);

    // Pressed while one of the trend's reads is on the line.
    QTRY_VERIFY_WITH_TIMEOUT(w->Requests().Current() &&
                                 w->Requests().Current()->owner == frmTrend::RequestOwner,
                             kReadingsWaitMs);
    const int before = started.size();
    QTest::mouseClick(Control<QPushButton>(w, "Command58"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Control<QLineEdit>(w, "random_ID")->text().isEmpty(), kReplyWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(started.size() >= before + 2, kReadingsWaitMs);
    QCOMPARE(started.at(before).at(0).value<requests::Request>().owner, 0);
    QCOMPARE(started.at(before + 1).at(0).value<requests::Request>().owner, frmTrend::RequestOwner);
    // The trend goes on.
    const std::size_t readings = trend->Readings().Size();
    QTRY_VERIFY_WITH_TIMEOUT(trend->Readings().Size() > readings, kReadingsWaitMs);
}

void TestTrendWindow::gapsMarkedAndExported_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<int>("row");           // the statistics row that shows the gap
    QTest::addColumn<QString>("current");   // what that row's current value says
    QTest::addColumn<QString>("gapColumn"); // the CSV's gap column of a reading
    QTest::addColumn<QString>("ch2Column");
    QTest::addColumn<int>("intervalMs");

    QTest::newRow("sensor error") << QStringList{"--sensor-error", "2"} << kStatsRowCh2
                                  << QStringLiteral("错误") << QStringLiteral("sensor-error")
                                  << QStringLiteral("错误") << frmTrend::DefaultIntervalMs;
    // Every second request unanswered: a reading's second read, the module
    // temperature's. It waits out its timeout, a second at least: at a reading
    // a second the slots it overlaps would be gaps of their own ("overdue").
    QTest::newRow("missed reply") << QStringList{"--drop", "2"} << 2 << QStringLiteral("无应答")
                                  << QStringLiteral("no-reply") << QStringLiteral("25") << 2500;
}

void TestTrendWindow::gapsMarkedAndExported() {
    QFETCH(QStringList, simArguments);
    QFETCH(int, row);
    QFETCH(QString, current);
    QFETCH(QString, gapColumn);
    QFETCH(QString, ch2Column);
    QFETCH(int, intervalMs);

    SimProcess sim(QStringList{"--model", "N"} + simArguments);
    QVERIFY(!sim.device.isEmpty());
    auto w = OpenWindow(sim);
    QVERIFY(w->Comm().PortOpen());
    frmTrend* trend = OpenTrend(*w);
    QVERIFY(trend);
    Control<QSpinBox>(trend, "spinInterval")->setValue(intervalMs);
    QTRY_VERIFY_WITH_TIMEOUT(trend->Readings().Size() >= 2, kReadingsWaitMs);
    trend->Redraw();

    QCOMPARE(Cell(trend, row, kCurrentColumn), current);
    QVERIFY(Cell(trend, row, kGapsColumn).toInt() >= 2);
    // Marked on the chart, and never a point at 0 °C.
    QChart* chart = Control<QChartView>(trend, "chartView")->chart();
    bool marked = false;
    for (QAbstractSeries* series : chart->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        QVERIFY(line);
        if (line->name() == QStringLiteral("缺口"))
            marked = line->count() > 0;
        for (const QPointF& p : line->points())
            QVERIFY2(p.y() != 0, qPrintable(line->name()));
    }
    QVERIFY(marked);
    QVERIFY(trend->ChartPoints() <= static_cast<std::size_t>(chart->plotArea().width()));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList lines =
        ExportedRows(trend, dir.filePath(QStringLiteral("trend.csv"))).mid(kModuleRows);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.takeFirst(), QStringLiteral("时间,CH1,CH2,模块温度,缺口"));
    QVERIFY(lines.size() >= 2);
    const QRegularExpression rowPattern(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}([+-]\\d\\d:\\d\\d|Z),"
                       "25,%1,[^,]*,%2$")
            .arg(QRegularExpression::escape(ch2Column), QRegularExpression::escape(gapColumn)));
    for (const QString& line : lines)
        QVERIFY2(rowPattern.match(line).hasMatch(), qPrintable(line));

    // A file that cannot be written is said, not taken for done.
    QVERIFY(!trend->ExportCsv(dir.filePath(QStringLiteral("missing/trend.csv"))));
    QVERIFY(Control<QLabel>(trend, "labelStatus")->text().contains(QStringLiteral("missing")));
}

void TestTrendWindow::portClosedUnderTheTrend() {
    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    auto w = OpenWindow(sim);
    QVERIFY(w->Comm().PortOpen());
    frmTrend* trend = OpenTrend(*w);
    QVERIFY(trend);
    QTRY_VERIFY_WITH_TIMEOUT(trend->Readings().Size() >= 1, kReadingsWaitMs);
    // Closed while the trend reads: its request is dropped with the port, and
    // every reading due until it opens again is a gap that says why.
    QTRY_VERIFY_WITH_TIMEOUT(trend->ReadingUnderway(), kReadingsWaitMs);
    QTest::mouseClick(Control<QPushButton>(w, "cmdClosePort"), Qt::LeftButton);
    QVERIFY(!w->Comm().PortOpen());
    const std::size_t before = trend->Readings().Size();
    QTRY_VERIFY_WITH_TIMEOUT(trend->Readings().Size() >= before + 2, kReadingsWaitMs);
    for (std::size_t i = before; i < trend->Readings().Size(); ++i)
        QCOMPARE(trend::GapKey(trend->Readings().At(i)), QStringLiteral("port-closed"));
    const QString said = Control<QLabel>(trend, "labelStatus")->text();
    QVERIFY2(said.contains(QStringLiteral("缺口: 串口未打开")), qPrintable(said));
    trend->Redraw();
    QCOMPARE(Cell(trend, kStatsRowCh1, kCurrentColumn), QStringLiteral("串口未打开"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList rows = ExportedRows(trend, dir.filePath(QStringLiteral("trend.csv")));
    QVERIFY(rows.size() > 2);
    QVERIFY2(rows.last().endsWith(QStringLiteral(",,,,port-closed")), qPrintable(rows.last()));
}

void TestTrendWindow::boundToTheModuleItStartedWith() {
    SimProcess sim({"--module", "N:1,temp1=21.5", "--module", "P:200,temp1=80"});
    QVERIFY(!sim.device.isEmpty());
    auto w = OpenWindow(sim);
    QVERIFY(w->Comm().PortOpen());
    const QString id = ReadId(*w);
    QVERIFY(!id.isEmpty());
    frmTrend* trend = OpenTrend(*w);
    QVERIFY(trend);
    QTRY_VERIFY_WITH_TIMEOUT(trend->Readings().Size() >= 2, kReadingsWaitMs);
    QCOMPARE(trend->windowTitle(), QStringLiteral("温度曲线 - COM1, 站 1, QTM830N, ID ") + id);

    // Another station and model chosen under the trend: it stops, and says why.
    Control<QLineEdit>(w, "Slaveaddr")->setText("200");
    Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(3);
    QTRY_VERIFY_WITH_TIMEOUT(Status(trend).startsWith(QStringLiteral("曲线已停止")),
                             kReadingsWaitMs);
    QVERIFY2(Status(trend).contains(QStringLiteral("站 1, QTM830N")) &&
                 Status(trend).contains(QStringLiteral("站 200, QTM830P")),
             qPrintable(Status(trend)));
    QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), kReplyWaitMs);
    const std::size_t stopped = trend->Readings().Size();
    // "继续" on the other module is refused: the readings would join two modules'.
    QTest::mouseClick(Control<QPushButton>(trend, "cmdPause"), Qt::LeftButton);
    QVERIFY2(Status(trend).startsWith(QStringLiteral("读数属于")), qPrintable(Status(trend)));
    QTest::qWait(frmTrend::DefaultIntervalMs + 500);
    QCOMPARE(trend->Readings().Size(), stopped);
    for (std::size_t i = 0; i < stopped; ++i)
        QCOMPARE(trend::ValueText(trend->Readings().At(i), trend::Ch1), QStringLiteral("21.5"));

    // Cleared, the trend takes the module chosen now, and only its readings.
    QTest::mouseClick(Control<QPushButton>(trend, "cmdClear"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(trend, "cmdPause"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(trend->Readings().Size() >= 2, kReadingsWaitMs);
    QVERIFY2(trend->windowTitle().startsWith(QStringLiteral("温度曲线 - COM1, 站 200, QTM830P")),
             qPrintable(trend->windowTitle()));
    trend->Redraw();
    QCOMPARE(Cell(trend, kStatsRowCh1, 1), QStringLiteral("80")); // min
    QCOMPARE(Cell(trend, kStatsRowCh1, 2), QStringLiteral("80")); // max
}

void TestTrendWindow::exportsNameTheModuleAndHoldEverything() {
    SimProcess sim({"--model", "N", "--id", "0x2B67"});
    QVERIFY(!sim.device.isEmpty());
    auto w = OpenWindow(sim);
    QVERIFY(w->Comm().PortOpen());
    // Five minutes recorded, one shown.
    frmTrend* trend = RecordedTrend(*w, 5);
    QVERIFY(trend);
    Control<QComboBox>(trend, "comboSpan")->setCurrentIndex(0);
    const QString module =
        QStringLiteral("COM1, 站 1, QTM830N, ID ") + Control<QLineEdit>(w, "random_ID")->text();
    const trend::Series& series = trend->Readings();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList rows = ExportedRows(trend, dir.filePath(QStringLiteral("trend.csv")));
    QVERIFY(rows.size() > kModuleRows + 2);
    const QStringList head{
        QStringLiteral("端口,COM1"),
        QStringLiteral("站,1"),
        QStringLiteral("型号,QTM830N"),
        QStringLiteral("ID,") + Control<QLineEdit>(w, "random_ID")->text(),
        QStringLiteral("时间范围,%1,%2")
            .arg(trend::IsoTime(series.FirstMs()), trend::IsoTime(series.LastMs())),
        QString(),
        QStringLiteral("时间,CH1,CH2,模块温度,缺口")};
    // The empty row after the module's is dropped with the split: compared apart.
    QCOMPARE(rows.mid(0, kModuleRows), head.mid(0, kModuleRows));
    QCOMPARE(rows.at(kModuleRows), head.at(kModuleRows + 1));
    QCOMPARE(rows.size() - kModuleRows - 1, static_cast<qsizetype>(series.Size()));
    QVERIFY(rows.at(kModuleRows + 1).startsWith(trend::IsoTime(series.FirstMs())));

    // The picture is captioned with the module and the span shown, in its image and its text.
    const QString png = dir.filePath(QStringLiteral("trend.png"));
    QVERIFY(trend->ExportPng(png));
    QImageReader reader(png);
    const QString title = reader.text(QStringLiteral("Title"));
    const QString last = QDateTime::fromMSecsSinceEpoch(series.LastMs())
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString first = QDateTime::fromMSecsSinceEpoch(series.LastMs() - 60 * 1000)
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(title, QStringLiteral("%1; %2 – %3").arg(module, first, last));
    // The chart in the picture is of that span, though the span was chosen just before.
    const auto* axis = qobject_cast<QDateTimeAxis*>(
        Control<QChartView>(trend, "chartView")->chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(axis);
    QCOMPARE(axis->min().toMSecsSinceEpoch(), series.LastMs() - 60 * 1000);
    const QImage image = reader.read();
    QVERIFY(image.height() > Control<QChartView>(trend, "chartView")->height());
}

void TestTrendWindow::aFullDiskLeavesTheOlderExport_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("csv") << QStringLiteral("csv");
    QTest::newRow("png") << QStringLiteral("png");
}

void TestTrendWindow::aFullDiskLeavesTheOlderExport() {
    QFETCH(QString, suffix);
    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    auto w = OpenWindow(sim);
    QVERIFY(w->Comm().PortOpen());
    frmTrend* trend = RecordedTrend(*w, 5);
    QVERIFY(trend);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("trend.") + suffix);
    const QByteArray older("the export before\r\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
    }

    // A disk that fills up after a few kilobytes, as the limit on a file's
    // size makes it: the writes beyond it fail, as on a full disk.
    constexpr rlim_t kRoomBytes = 2048;
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit before = limit;
    limit.rlim_cur = kRoomBytes;
    const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool written =
        suffix == QStringLiteral("csv") ? trend->ExportCsv(path) : trend->ExportPng(path);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);

    QVERIFY(!written);
    QVERIFY2(Status(trend).startsWith(QStringLiteral("无法写入 ") + path),
             qPrintable(Status(trend)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), older);
    // Nothing half-written left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
    // With room again, the new export replaces the older.
    QVERIFY(suffix == QStringLiteral("csv") ? trend->ExportCsv(path) : trend->ExportPng(path));
    QVERIFY(QFileInfo(path).size() > static_cast<qint64>(kRoomBytes));
}

void TestTrendWindow::exportDialogStartsWhereExportsWent() {
    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    auto w = OpenWindow(sim);
    QVERIFY(w->Comm().PortOpen());
    UserSettings().remove(QStringLiteral("Trend/ExportFolder"));
    frmTrend* trend = OpenTrend(*w);
    QVERIFY(trend);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const auto folder = [&](const QString& suffix) {
        return QFileInfo(trend->ExportProposal(suffix)).absolutePath();
    };
    QCOMPARE(folder(QStringLiteral("csv")), QDir(documents).absolutePath());

    auto dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(trend->ExportCsv(dir->filePath(QStringLiteral("first.csv"))));
    QCOMPARE(folder(QStringLiteral("png")), dir->path());

    // The dialog itself opens there, on a name stamped with the time.
    QString opened;
    QTimer::singleShot(0, trend, [&] {
        const auto dialog = [] {
            return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        };
        if (!QTest::qWaitFor([&] { return dialog() != nullptr; }, kReplyWaitMs))
            return;
        opened = dialog()->selectedFiles().value(0);
        dialog()->reject();
    });
    QTest::mouseClick(Control<QPushButton>(trend, "cmdExportPng"), Qt::LeftButton);
    QCOMPARE(QFileInfo(opened).absolutePath(), dir->path());
    QVERIFY2(QFileInfo(opened).fileName().startsWith(QStringLiteral("trend-")) &&
                 opened.endsWith(QStringLiteral(".png")),
             qPrintable(opened));

    // A folder since removed: the documents folder again.
    const QString gone = dir->path();
    dir.reset();
    QVERIFY(!QFileInfo::exists(gone));
    QCOMPARE(folder(QStringLiteral("csv")), QDir(documents).absolutePath());
}

QTEST_MAIN(TestTrendWindow)
#include "tst_trend_window.moc"
