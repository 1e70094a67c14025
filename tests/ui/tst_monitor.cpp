// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor: the slots the window logs through, saving what it shows,
// timestamps, the session log across a restart of the window and with a file
// that cannot be written, and its context menu.
#include "../support/controls.h"
#include "ui/frmMain.h"
#include "ui/monitor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString Sent = QStringLiteral("发送: \r\n01 03 00 00 00 02 C4 0B");
const QString Received = QStringLiteral("接收: \r\n01 03 04 00 FD 00 F9 8A 31");

QSettings Store() {
    return QSettings(QSettings::UserScope, QCoreApplication::applicationName());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

Monitor* MonitorOf(const std::unique_ptr<frmMain>& w) {
    return Control<Monitor>(w, "txtMonitor");
}

QAction* MenuAction(Monitor* monitor, const char* name) {
    return Control<QAction>(monitor, name);
}

} // namespace

class TestMonitor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void publicSlots_data();
    void publicSlots();
    void saveAndReload_data();
    void saveAndReload();
    void saveRefused_data();
    void saveRefused();
    void timestamps_data();
    void timestamps();
    void sessionLogAcrossRestart();
    void sessionLogUnwritable_data();
    void sessionLogUnwritable();
    void contextMenu();

private:
    QTemporaryDir dir;
};

void TestMonitor::initTestCase() {
    // One port that can always be opened, so that no "no port" box comes up.
    qputenv("QTM830_PORTS", "/dev/ptmx");
    QVERIFY(dir.isValid());
}

void TestMonitor::init() {
    QSettings s = Store();
    s.remove(QStringLiteral("Monitor"));
}

// The window logs and clears only through the monitor's slots, so they must be
// callable as slots (by name) and keep the window's text rules.
void TestMonitor::publicSlots_data() {
    QTest::addColumn<QStringList>("calls"); // an entry to append, or "CLR"
    QTest::addColumn<QString>("text");

    QTest::newRow("entries") << QStringList{Sent, Received} << Sent + "\r\n" + Received + "\r\n";
    QTest::newRow("clear") << QStringList{Sent, "CLR"} << " ";
    QTest::newRow("entry after clear continues the space")
        << QStringList{Sent, "CLR", Received} << " " + Received + "\r\n";
    QTest::newRow("lone CR and LF end lines") << QStringList{"a\rb\nc"} << "a\r\nb\r\nc\r\n";
}

void TestMonitor::publicSlots() {
    QFETCH(QStringList, calls);
    QFETCH(QString, text);

    Monitor monitor;
    QCOMPARE(monitor.objectName(), QStringLiteral("txtMonitor"));
    for (const QString& call : calls) {
        if (call == QLatin1String("CLR"))
            QVERIFY(QMetaObject::invokeMethod(&monitor, "clear"));
        else
            QVERIFY(QMetaObject::invokeMethod(&monitor, "append", Q_ARG(QString, call)));
    }
    QCOMPARE(monitor.text(), text);
    if (calls.last() != QLatin1String("CLR"))
        QVERIFY(monitor.textCursor().atEnd());
}

void TestMonitor::saveAndReload_data() {
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("timestamps");

    QTest::newRow("frames") << QStringList{Sent, Received} << false;
    QTest::newRow("stamped frames") << QStringList{Sent, Received} << true;
    QTest::newRow("after CLR") << QStringList{Sent, "CLR", Received} << false;
    QTest::newRow("just cleared") << QStringList{"CLR"} << false;
}

// The file holds exactly what the monitor shows, Chinese headers and CR LF
// line ends included, and replaces what was there.
void TestMonitor::saveAndReload() {
    QFETCH(QStringList, calls);
    QFETCH(bool, timestamps);

    auto w = std::make_unique<frmMain>();
    Monitor* monitor = MonitorOf(w);
    monitor->setTimestamps(timestamps);
    for (const QString& call : calls) {
        if (call == QLatin1String("CLR"))
            QTest::mouseClick(Control<QPushButton>(w, "Command23"), Qt::LeftButton);
        else
            w->AddMonitorText(call);
    }
    const QString path = dir.filePath(QStringLiteral("监视 %1.txt").arg(QTest::currentDataTag()));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'x'));
    }
    QVERIFY(monitor->saveTo(path));
    QCOMPARE(QString::fromUtf8(ReadFile(path)), w->MonitorText());
    QVERIFY(w->StatusText().contains(path));
}

void TestMonitor::saveRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("under a regular file") << "/dev/null/monitor.txt";
    QTest::newRow("a folder") << dir.path();
    QTest::newRow("missing folder") << dir.filePath("missing/monitor.txt");
}

void TestMonitor::saveRefused() {
    QFETCH(QString, path);
    auto w = std::make_unique<frmMain>();
    w->AddMonitorText(Sent);
    QVERIFY(!MonitorOf(w)->saveTo(path));
    QVERIFY2(w->StatusText().contains(path), qPrintable(w->StatusText()));
    QVERIFY(w->MonitorText().endsWith(Sent + "\r\n"));
}

void TestMonitor::timestamps_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

// Only entries logged after the switch carry the time, on their first line;
// the choice outlives the window.
void TestMonitor::timestamps() {
    QFETCH(bool, on);

    auto w = std::make_unique<frmMain>();
    Monitor* monitor = MonitorOf(w);
    QVERIFY(!monitor->timestamps()); // off by default
    w->AddMonitorText(Sent);
    QAction* menuEntry = MenuAction(monitor, "actionMonitorTimestamps");
    menuEntry->trigger(); // on
    if (!on)
        menuEntry->trigger(); // and off again
    QCOMPARE(monitor->timestamps(), on);

    const QTime before = QTime::currentTime();
    w->AddMonitorText(Received);
    const QTime after = QTime::currentTime();

    const QStringList lines = w->MonitorText().split("\r\n").mid(3); // after the form's text
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.mid(0, 2), Sent.split("\r\n"));
    QCOMPARE(lines.at(3), QStringLiteral("01 03 04 00 FD 00 F9 8A 31"));
    if (!on) {
        QCOMPARE(lines.at(2), QStringLiteral("接收: "));
    } else {
        const auto match =
            QRegularExpression("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) 接收: $").match(lines.at(2));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(2)));
        const QTime stamp = QTime::fromString(match.captured(1), "HH:mm:ss.zzz");
        if (before <= after) // not across midnight
            QVERIFY(stamp >= before && stamp <= after);
    }

    w = std::make_unique<frmMain>();
    QCOMPARE(MonitorOf(w)->timestamps(), on);
    QCOMPARE(MenuAction(MonitorOf(w), "actionMonitorTimestamps")->isChecked(), on);
}

// Every entry reaches the file as it is logged, stamped, and a new window goes
// on appending to the same file; what was there stays.
void TestMonitor::sessionLogAcrossRestart() {
    const QString path = dir.filePath("会话.log");
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }

    auto w = std::make_unique<frmMain>();
    Monitor* monitor = MonitorOf(w);
    QVERIFY(!monitor->sessionLogEnabled()); // off by default
    monitor->setSessionLogFile(path);
    QVERIFY(!monitor->sessionLogEnabled());
    monitor->setSessionLogEnabled(true);
    QVERIFY(monitor->sessionLogEnabled());
    QVERIFY(MenuAction(monitor, "actionMonitorSessionLog")->isChecked());

    w->AddMonitorText(Sent);
    QVERIFY(ReadFile(path).endsWith("01 03 00 00 00 02 C4 0B\r\n")); // in the file at once
    QTest::mouseClick(Control<QPushButton>(w, "Command23"), Qt::LeftButton);
    w->AddMonitorText(Received);
    QCOMPARE(w->MonitorText(), " " + Received + "\r\n"); // the monitor's rules are its own

    w = std::make_unique<frmMain>();
    QVERIFY(MonitorOf(w)->sessionLogEnabled());
    QCOMPARE(MonitorOf(w)->sessionLogFile(), path);
    QTest::qWait(10); // the remembered log opens once the window runs
    w->AddMonitorText(Sent);
    w.reset();

    const QStringList lines = QString::fromUtf8(ReadFile(path)).split("\r\n");
    QCOMPARE(lines.size(), 1 + 3 * 2 + 1);
    QCOMPARE(lines.first(), QStringLiteral("earlier"));
    QCOMPARE(lines.last(), QString()); // every line ends with CR LF
    const QRegularExpression header(
        "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)) (.*)$");
    const QStringList entries = {Sent, Received, Sent};
    QDateTime previous;
    for (int i = 0; i < entries.size(); ++i) {
        const auto match = header.match(lines.at(1 + 2 * i));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(1 + 2 * i)));
        const QDateTime when = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
        QVERIFY(when.isValid());
        QVERIFY(qAbs(when.msecsTo(QDateTime::currentDateTime())) < 60 * 1000);
        QVERIFY(!previous.isValid() || previous <= when);
        previous = when;
        QCOMPARE(match.captured(3) + "\r\n" + lines.at(2 + 2 * i), entries.at(i));
    }
}

void TestMonitor::sessionLogUnwritable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("remembered"); // turned on in an earlier run
    // Tests run as root, whom file modes do not stop: these fail for anyone.
    QTest::newRow("under a regular file") << "/dev/null/session.log" << false;
    QTest::newRow("a folder") << dir.path() << false;
    QTest::newRow("missing folder") << dir.filePath("missing/session.log") << false;
    QTest::newRow("full device") << "/dev/full" << false;
    QTest::newRow("gone since the last run") << "/dev/null/session.log" << true;
}

// The status line says so, the log stops and stays off, and the window logs on.
void TestMonitor::sessionLogUnwritable() {
    QFETCH(QString, path);
    QFETCH(bool, remembered);

    if (remembered) {
        QSettings s = Store();
        s.beginGroup("Monitor");
        s.setValue("SessionLog", true);
        s.setValue("SessionLogFile", path);
    }
    auto w = std::make_unique<frmMain>();
    Monitor* monitor = MonitorOf(w);
    if (remembered) {
        QVERIFY(monitor->sessionLogEnabled());
        QTRY_VERIFY(!monitor->sessionLogEnabled()); // told before the first frame
    } else {
        monitor->setSessionLogFile(path);
        monitor->setSessionLogEnabled(true);
    }
    w->AddMonitorText(Sent);

    QVERIFY(!monitor->sessionLogEnabled());
    QVERIFY2(w->StatusText().contains(path), qPrintable(w->StatusText()));
    QVERIFY(!MenuAction(monitor, "actionMonitorSessionLog")->isChecked());
    QVERIFY(w->MonitorText().endsWith(Sent + "\r\n"));
    w->AddMonitorText(Received);
    QVERIFY(w->MonitorText().endsWith(Received + "\r\n"));
    // Stopped stays in sight: in the menu, and on the status line past later messages.
    QVERIFY(monitor->sessionLogStopped());
    QCOMPARE(MenuAction(monitor, "actionMonitorSessionLog")->text(), QString("会话日志 (已停止)"));
    QVERIFY(!w->LoadProfileFile(dir.filePath("no such profile.ini")));
    QVERIFY2(w->StatusText().startsWith("[会话日志已停止] 载入参数失败"),
             qPrintable(w->StatusText()));
    // Until it is on again.
    monitor->setSessionLogFile(dir.filePath("good.log"));
    monitor->setSessionLogEnabled(true);
    QVERIFY(monitor->sessionLogEnabled() && !monitor->sessionLogStopped());
    QCOMPARE(MenuAction(monitor, "actionMonitorSessionLog")->text(), QString("会话日志"));
    QVERIFY2(!w->StatusText().contains("已停止"), qPrintable(w->StatusText()));
    monitor->setSessionLogEnabled(false);

    w = std::make_unique<frmMain>();
    QVERIFY(!MonitorOf(w)->sessionLogEnabled());
}

// Right-click opens the monitor's menu; its entries act on the monitor:
// select all and copy give the whole text, clear is "CLR".
void TestMonitor::contextMenu() {
    auto w = std::make_unique<frmMain>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    Monitor* monitor = MonitorOf(w);
    w->AddMonitorText(Sent);

    QStringList shown;
    bool copyEnabled = true;
    QTimer::singleShot(50, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    shown << a->text();
            copyEnabled = MenuAction(monitor, "actionMonitorCopy")->isEnabled();
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            monitor->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(monitor->viewport(), &event);
    QCOMPARE(shown, (QStringList{"复制", "全选", "另存为…", "清除", "时间戳", "会话日志",
                                 "会话日志文件…", "显示无效数据"}));
    // Showing invalid data is off until turned on, and remembered.
    QVERIFY(!monitor->showInvalid());
    MenuAction(monitor, "actionMonitorShowInvalid")->trigger();
    QVERIFY(monitor->showInvalid());
    QVERIFY(MonitorOf(std::make_unique<frmMain>())->showInvalid());
    MenuAction(monitor, "actionMonitorShowInvalid")->trigger();
    QVERIFY(!MonitorOf(std::make_unique<frmMain>())->showInvalid());
    QVERIFY(!copyEnabled); // nothing selected

    MenuAction(monitor, "actionMonitorSelectAll")->trigger();
    MenuAction(monitor, "actionMonitorCopy")->trigger();
    QCOMPARE(QApplication::clipboard()->text().replace('\n', "\r\n"), w->MonitorText());

    MenuAction(monitor, "actionMonitorClear")->trigger();
    QCOMPARE(w->MonitorText(), QStringLiteral(" "));
}

QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
