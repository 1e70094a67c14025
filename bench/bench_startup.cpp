// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: from starting the process to the splash window shown, and the
// resident memory once the main window is shown. The program starts copies
// of itself with --child, each of which starts as the tool's main() does and
// reports when the splash and the main window were first painted and flushed
// (on the monotonic clock, which all processes share) and its memory.
//
//   bench_startup [--runs 11]
#include "app/frmSplash.h"
#include "app/startup.h"
#include "bench/benchutil.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QProcess>

#include <cstdio>

namespace {

constexpr double kSplashTargetMs = 300;
constexpr double kResidentTargetMB = 80;
// After the main window is shown the splash closes at its 20th tick, half a
// second later; memory is read again once it has.
constexpr int kSettleAfterMainMs = 700;

// Watches every paint of the program for the first one of each window.
class FirstPaints : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        if (!splash_ && qobject_cast<frmSplash*>(watched)) {
            splash_ = true;
            // Runs once this update, the paint and the flush, is done.
            QMetaObject::invokeMethod(
                this, [] { std::printf("SPLASH %lld\n", static_cast<long long>(bench::NowNs())); },
                Qt::QueuedConnection);
        } else if (!main_ && qobject_cast<frmMain*>(watched)) {
            main_ = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    const std::int64_t shown = bench::ResidentBytes();
                    std::printf("PLATFORM %s\n", qUtf8Printable(QGuiApplication::platformName()));
                    QTimer::singleShot(kSettleAfterMainMs, [shown] {
                        const std::int64_t later = bench::ResidentBytes();
                        std::printf("RSS %lld\n", static_cast<long long>(std::max(shown, later)));
                        std::fflush(stdout);
                        QCoreApplication::exit(0);
                    });
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool splash_ = false;
    bool main_ = false;
};

// The tool's own main(), watched.
int Child(int argc, char* argv[]) {
    QApplication app(argc, argv);
    FirstPaints watch;
    app.installEventFilter(&watch);
    Main();
    return app.exec();
}

struct Start {
    double splashMs = 0;
    double residentMB = 0;
    QString platform;
};

bool RunChild(Start& start, QString& error) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--child")});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::int64_t t0 = bench::NowNs();
    child.start();
    if (!child.waitForFinished(15000)) {
        child.kill();
        child.waitForFinished();
        error = QStringLiteral("the program did not show its main window within 15 s");
        return false;
    }
    std::int64_t splash = 0, resident = 0;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("SPLASH "))
            splash = line.mid(7).toLongLong();
        else if (line.startsWith("RSS "))
            resident = line.mid(4).toLongLong();
        else if (line.startsWith("PLATFORM "))
            start.platform = QString::fromUtf8(line.mid(9));
    }
    if (!splash || !resident) {
        error = QStringLiteral("the program reported no splash or no main window");
        return false;
    }
    start.splashMs = bench::Ms(splash - t0);
    start.residentMB = static_cast<double>(resident) / 1e6;
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--child") == 0)
            return Child(argc, argv);
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"runs", "Starts to time, after one that warms the caches.", "N", "11"});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());

    const QString whatSplash = QStringLiteral("Process start to splash shown");
    const QString whatMemory = QStringLiteral("Resident memory with the main window shown");
    const QString splashTarget = QStringLiteral("median < %1 ms").arg(kSplashTargetMs);
    const QString memoryTarget = QStringLiteral("< %1 MB").arg(kResidentTargetMB);

    std::vector<double> splash, resident;
    QString error, platform;
    for (int run = 0; run <= runs; ++run) {
        Start start;
        if (!RunChild(start, error)) {
            bench::Row(whatSplash, error, splashTarget, false);
            return 1;
        }
        if (run == 0)
            continue;
        splash.push_back(start.splashMs);
        resident.push_back(start.residentMB);
        platform = start.platform;
    }
    const double splashMs = bench::Median(splash);
    const double residentMB = bench::Median(resident);
    bench::Row(whatSplash,
               QStringLiteral("median %1 ms, worst %2 ms (%3 starts, platform %4)")
                   .arg(splashMs, 0, 'f', 0)
                   .arg(*std::max_element(splash.begin(), splash.end()), 0, 'f', 0)
                   .arg(runs)
                   .arg(platform),
               splashTarget, splashMs < kSplashTargetMs);
    bench::Row(whatMemory,
               QStringLiteral("median %1 MB, worst %2 MB (VmRSS, platform %3)")
                   .arg(residentMB, 0, 'f', 1)
                   .arg(*std::max_element(resident.begin(), resident.end()), 0, 'f', 1)
                   .arg(platform),
               memoryTarget, residentMB < kResidentTargetMB);
    return 0;
}
