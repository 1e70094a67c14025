// SPDX-License-Identifier: GPL-3.0-or-later
// Settings and session logs that are not regular files of a sane size: a FIFO,
// a folder, a file of hundreds of megabytes. Both programs start at once with
// the defaults and say so; the window's log refuses them without waiting and
// without SIGPIPE.
#include "../support/pty.h"
#include "app/startup.h"
#include "i18n/language.h"
#include "ui/frmMain.h"
#include "ui/monitor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

enum class Kind { Fifo, Folder, Huge };

// A settings file is kilobytes; this is what the issue measured, sparse here.
constexpr qint64 HugeSettingsBytes = qint64(200) << 20;
// Far above a start under a loaded machine's tests, far below waiting forever;
// whatever waits on a FIFO is freed after UnblockAfterMs and fails the bound.
constexpr int PromptMs = 8000;
constexpr int UnblockAfterMs = 10000;
// The session log's own bound.
constexpr qint64 LogLimitBytes = qint64(1) << 30;

void Remove(const QString& path) {
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

void Make(Kind kind, const QString& path, qint64 hugeBytes = HugeSettingsBytes) {
    // Whatever an earlier run or case left there, such as the window's settings.
    Remove(path);
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::Fifo:
        QVERIFY(::mkfifo(name.constData(), 0644) == 0);
        break;
    case Kind::Folder:
        QVERIFY(QDir().mkpath(path));
        break;
    case Kind::Huge:
        QVERIFY(::truncate(name.constData(), hugeBytes) == 0 ||
                ::creat(name.constData(), 0644) >= 0);
        QVERIFY(::truncate(name.constData(), hugeBytes) == 0);
        break;
    }
}

// Still what it was made: nothing wrote to it, replaced or shortened it.
bool Untouched(Kind kind, const QString& path, qint64 hugeBytes = HugeSettingsBytes) {
    const QFileInfo info(path);
    switch (kind) {
    case Kind::Fifo: {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
               S_ISFIFO(status.st_mode);
    }
    case Kind::Folder:
        return info.isDir();
    case Kind::Huge:
        return info.isFile() && info.size() == hugeBytes;
    }
    return false;
}

// Opens the other end of a FIFO after a while, should anything wait on it, so
// that a program stuck there goes on and the test fails on time, not by hanging.
class Unblocker {
public:
    explicit Unblocker(const QString& path) : path_(QFile::encodeName(path)) {
        thread_ = std::thread([this] {
            for (int i = 0; i < UnblockAfterMs / 50 && !done_; ++i)
                std::this_thread::sleep_for(50ms);
            if (done_)
                return;
            // Read and write at once never waits on Linux, and frees both a
            // reader and a writer that wait for their other end.
            const int fd = ::open(path_.constData(), O_RDWR | O_NONBLOCK);
            std::this_thread::sleep_for(100ms);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~Unblocker() {
        done_ = true;
        thread_.join();
    }

private:
    QByteArray path_;
    std::atomic_bool done_ = false;
    std::thread thread_;
};

long ChildrenMaxRssKB() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

QString ConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

} // namespace

class TestOddFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void ctlSettings_data();
    void ctlSettings();
    void windowSettings_data();
    void windowSettings();
    void sessionLog_data();
    void sessionLog();

private:
    void settingsKinds();

    QStringList made;
    Pty port;
    QTemporaryDir dir;
};

void TestOddFiles::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(dir.isValid());
    // The main window lists its ports when it opens: one of this test's own,
    // so that no "no port" box waits for an answer.
    QVERIFY(port.Ok());
    qputenv("QTM830_PORTS", port.Path().toLocal8Bit());
    QVERIFY(QDir().mkpath(ConfigFolder()));
}

void TestOddFiles::cleanup() {
    for (const QString& path : made)
        Remove(path);
    made.clear();
}

void TestOddFiles::settingsKinds() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("told");  // on standard error, in both languages
    QTest::addColumn<QString>("shown"); // on the window's status line
    QTest::newRow("FIFO") << Kind::Fifo << "not a regular file"
                          << "不是普通文件: 使用默认设置, 不保存设置";
    QTest::newRow("folder") << Kind::Folder << "not a regular file"
                            << "不是普通文件: 使用默认设置, 不保存设置";
    QTest::newRow("200 MB") << Kind::Huge << "take 200 MB"
                            << "有 200 MB, 过大: 使用默认设置, 不保存设置";
}

void TestOddFiles::ctlSettings_data() {
    settingsKinds();
}

// The settings both programs share, where qtm830ctl keeps the language: its
// version at once and in little memory, its language from --lang, and the
// file left as it was even when --lang asks to keep a choice.
void TestOddFiles::ctlSettings() {
    QFETCH(Kind, kind);
    QFETCH(QString, told);
    const QString path = ConfigFolder() + QStringLiteral("/qtm830-config.conf");
    made << path;
    Make(kind, path);
    const Unblocker unblocker(path);

    const QList<QStringList> runs = {
        {"--version"}, {"--version", "--lang", "en"}, {"list", "--lang", "zh"}};
    for (const QStringList& arguments : runs) {
        QProcess ctl;
        ctl.start(QStringLiteral(QTM830CTL_PATH), arguments);
        QElapsedTimer took;
        took.start();
        QVERIFY(ctl.waitForFinished(20000));
        QVERIFY2(took.elapsed() < PromptMs, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ctl.exitCode(), 0);
        const QString err = QString::fromUtf8(ctl.readAllStandardError());
        QVERIFY2(err.contains(path) && err.contains(told), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("使用默认设置")), qPrintable(err));
        if (arguments.first() == u"--version")
            QVERIFY(ctl.readAllStandardOutput().startsWith("qtm830ctl "));
        // Far below the file's size: the file was never read.
        QVERIFY2(ChildrenMaxRssKB() < 64 * 1024, qPrintable(QString::number(ChildrenMaxRssKB())));
        QVERIFY(Untouched(kind, path));
    }
}

void TestOddFiles::windowSettings_data() {
    settingsKinds();
}

// The window's own settings and the language it shares with qtm830ctl: the
// splash and the main window come up at once with the defaults, its status
// line says why, and closing the window keeps nothing there.
void TestOddFiles::windowSettings() {
    QFETCH(Kind, kind);
    QFETCH(QString, told);
    QFETCH(QString, shown);
    const QString language = ConfigFolder() + QStringLiteral("/qtm830-config.conf");
    const QString own = ConfigFolder() + QLatin1Char('/') + QCoreApplication::applicationName() +
                        QStringLiteral(".conf");
    made << language << own;
    Make(kind, language);
    Make(kind, own);
    const Unblocker unblockLanguage(language);
    const Unblocker unblockOwn(own);

    QElapsedTimer took;
    took.start();
    const i18n::Choice choice = i18n::ChooseLanguage({"qtm830-config", "--lang", "en"});
    QCOMPARE(choice.language, i18n::Language::English);
    QVERIFY2(choice.settingsRefused.contains(told), qPrintable(choice.settingsRefused));
    QVERIFY2(choice.notKept.isEmpty(), qPrintable(choice.notKept)); // told once, above
    QCOMPARE(i18n::RememberedLanguage(), i18n::Language::Chinese);

    Main();
    frmMain* window = ShowMainWindow();
    QVERIFY(window->isVisible());
    QVERIFY2(took.elapsed() < PromptMs, qPrintable(QString::number(took.elapsed())));
    const QString status = window->StatusText();
    QVERIFY2(status.contains(QDir::toNativeSeparators(own)) && status.contains(shown),
             qPrintable(status));
    window->close();
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty() || !window->isVisible());
    for (QWidget* top : QApplication::topLevelWidgets())
        top->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(Untouched(kind, language));
    QVERIFY(Untouched(kind, own));
}

void TestOddFiles::sessionLog_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("reader"); // someone holds the FIFO open to read
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("remembered"); // turned on in an earlier window, not in this one
    QTest::newRow("FIFO nobody reads") << Kind::Fifo << false << "不是普通文件" << false;
    QTest::newRow("FIFO someone reads") << Kind::Fifo << true << "不是普通文件" << false;
    QTest::newRow("at the size limit") << Kind::Huge << false << "已达 1024 MB 上限" << false;
    QTest::newRow("remembered, now a FIFO") << Kind::Fifo << false << "不是普通文件" << true;
    QTest::newRow("remembered, now at the limit")
        << Kind::Huge << false << "已达 1024 MB 上限" << true;
}

// Turned on, or remembered from an earlier run, the log is refused at once,
// the status line says why, and the monitor goes on.
void TestOddFiles::sessionLog() {
    QFETCH(Kind, kind);
    QFETCH(bool, reader);
    QFETCH(QString, told);
    QFETCH(bool, remembered);
    const QString path = dir.filePath(QStringLiteral("session.log"));
    made << path;
    if (remembered) {
        Remove(path);
        frmMain earlier;
        auto* monitor = earlier.findChild<Monitor*>(QStringLiteral("txtMonitor"));
        monitor->setSessionLogFile(path);
        monitor->setSessionLogEnabled(true);
        QVERIFY(monitor->sessionLogEnabled());
    }
    Make(kind, path, LogLimitBytes);
    const Unblocker unblocker(path);
    int readEnd = -1;
    if (reader)
        readEnd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);

    QElapsedTimer took;
    took.start();
    auto w = std::make_unique<frmMain>();
    auto* monitor = w->findChild<Monitor*>(QStringLiteral("txtMonitor"));
    QVERIFY(monitor);
    if (remembered) {
        // Opened as soon as the window runs, before any frame.
        QTRY_VERIFY_WITH_TIMEOUT(monitor->sessionLogStopped(), PromptMs);
    } else {
        monitor->setSessionLogFile(path);
        monitor->setSessionLogEnabled(true);
    }
    w->AddMonitorText(QStringLiteral("发送: \r\n01 03 00 00 00 02 C4 0B"));
    QVERIFY2(took.elapsed() < PromptMs, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!monitor->sessionLogEnabled());
    QVERIFY(monitor->sessionLogStopped());
    const QString status = w->StatusText();
    QVERIFY2(status.contains(path) && status.contains(told), qPrintable(status));
    if (readEnd >= 0) {
        char byte = 0;
        QVERIFY(::read(readEnd, &byte, 1) <= 0); // nothing was written to it
        // Its reader gone, the next entries raise no SIGPIPE.
        ::close(readEnd);
        w->AddMonitorText(QStringLiteral("接收: \r\n01 03 04 00 FD 00 F9 8A 31"));
        QVERIFY(!monitor->sessionLogEnabled());
    }
    QVERIFY(Untouched(kind, path, LogLimitBytes));
}

QTEST_MAIN(TestOddFiles)
#include "tst_odd_files.moc"
