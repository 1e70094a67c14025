// SPDX-License-Identifier: GPL-3.0-or-later
// The windows on a laptop's screen, one screen setting a run: QTM830_FIT_SCREEN
// is "W x H @ scale outcome" (for example "1920x1080@1.5 shrunk"). The
// offscreen platform is given a screen of the work area Windows leaves above
// its taskbar (48 px at 100 %, scaled), and QT_SCALE_FACTOR the scale. Every
// control and the status line lie within the work area, with room above the
// window for Windows' title bar; the design's geometry stays where it fits.
#include "../support/controls.h"
#include "../support/pty.h"
#include "app/frmSplash.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace {

// Windows 11's taskbar at 100 %, and its title bar (about 45 px at 150 %).
constexpr int TaskbarHeight = 48;
constexpr int TitleBarHeight = 30;
const QSize DesignSize(664, 668);
const QRect DesignMonitor(16, 528, 629, 107);

struct Setting {
    int width = 0;
    int height = 0;
    double scale = 1;
    QString outcome; // design, shrunk or scrolled
};

Setting ScreenSetting() {
    const QRegularExpression form(QStringLiteral("^(\\d+)x(\\d+)@([0-9.]+) (\\w+)$"));
    const QRegularExpressionMatch m = form.match(qEnvironmentVariable("QTM830_FIT_SCREEN"));
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toDouble(), m.captured(4)};
}

// The rectangle of widget on the screen, in the screen's logical pixels.
QRect OnScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// A window's area with Windows' title bar above it.
QRect WithTitleBar(const QWidget* window) {
    return OnScreen(window).adjusted(0, -TitleBarHeight, 0, 0);
}

} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mainWindow();
    void trendAndFinder();
    void splash();

private:
    Setting setting = ScreenSetting();
    QRect area;
    Pty port;
};

void TestWindowFit::initTestCase() {
    QVERIFY2(setting.width > 0, "QTM830_FIT_SCREEN is not set");
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(port.Ok());
    qputenv("QTM830_PORTS", port.Path().toLocal8Bit());
    area = QApplication::primaryScreen()->availableGeometry();
    // The platform took the screen as described.
    QCOMPARE(area.height(),
             int(std::lround((setting.height - TaskbarHeight * setting.scale) / setting.scale)));
}

void TestWindowFit::mainWindow() {
    auto w = std::make_unique<frmMain>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QRect window = WithTitleBar(w.get());
    QVERIFY2(area.contains(window), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                   .arg(window.x())
                                                   .arg(window.y())
                                                   .arg(window.width())
                                                   .arg(window.height())));

    auto* status = Control<QLabel>(w, "statusLine");
    auto* monitor = Control<QPlainTextEdit>(w, "txtMonitor");
    auto* scroll = w->findChild<QScrollArea*>();
    // The status line is always in sight, never scrolled away.
    QCOMPARE(status->window(), w.get());
    QVERIFY(status->isVisible());
    QVERIFY(OnScreen(w.get()).contains(OnScreen(status)));
    QCOMPARE(scroll != nullptr, setting.outcome == u"scrolled");
    // Every control is on the window, or on what scrolls in it.
    QWidget* holder = scroll ? scroll->widget() : w.get();
    for (QWidget* control : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QVERIFY2(holder->rect().contains(control->geometry()), qPrintable(control->objectName()));
        QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
    }
    if (scroll) {
        QVERIFY(OnScreen(w.get()).contains(OnScreen(scroll)));
        QVERIFY(scroll->geometry().bottom() < status->y());
    }

    const int lines = monitor->fontMetrics().lineSpacing() * 3;
    if (setting.outcome == u"design") {
        QCOMPARE(w->size(), DesignSize);
        QCOMPARE(monitor->geometry(), DesignMonitor);
    } else {
        // Only the monitor's height is given up, and no more than needed.
        QCOMPARE(monitor->geometry().topLeft(), DesignMonitor.topLeft());
        QCOMPARE(monitor->width(), DesignMonitor.width());
        QVERIFY(monitor->height() < DesignMonitor.height());
        QVERIFY2(monitor->height() >= lines + 2 * monitor->frameWidth(),
                 qPrintable(QString::number(monitor->height())));
        // Shrunk just enough: the window with its title bar fills the height.
        if (setting.outcome == u"shrunk")
            QVERIFY2(area.height() - window.height() <= 4,
                     qPrintable(QString::number(window.height())));
    }
}

// The trend and the finder as the window opens them: within the work area.
void TestWindowFit::trendAndFinder() {
    auto w = std::make_unique<frmMain>();
    w->show();
    for (const char* key : {"Ctrl+T", "Ctrl+F"}) {
        QAction* open = nullptr;
        for (QAction* action : w->actions()) {
            if (action->shortcut() == QKeySequence(QString::fromLatin1(key)))
                open = action;
        }
        QVERIFY2(open, key);
        open->trigger();
    }
    int checked = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == w.get() || !top->isVisible() || !top->isWindow())
            continue;
        QVERIFY(QTest::qWaitForWindowExposed(top));
        QVERIFY2(area.contains(WithTitleBar(top)),
                 qPrintable(top->objectName() + QStringLiteral(" %1x%2 at %3,%4")
                                                    .arg(top->width())
                                                    .arg(top->height())
                                                    .arg(top->x())
                                                    .arg(top->y())));
        ++checked;
    }
    QCOMPARE(checked, 2);
    // Closing one may delete another.
    QList<QPointer<QWidget>> opened;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != w.get())
            opened << top;
    }
    for (const QPointer<QWidget>& top : opened) {
        if (top)
            top->close();
    }
}

// The splash keeps its picture's size where it fits. Where the work area is
// lower, the picture gives up height just enough, and the strip at its bottom
// (the maker, the version, the address) stays whole above the taskbar.
void TestWindowFit::splash() {
    const QSize design(801, 712);
    const QRect designStrip(0, 642, 801, 67);
    frmSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    const QRect shown = OnScreen(&splash);
    const auto* strip = splash.findChild<QWidget*>("Frame1");
    QVERIFY(strip);
    QVERIFY2(area.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(shown.x())
                                                  .arg(shown.y())
                                                  .arg(shown.width())
                                                  .arg(shown.height())));
    QVERIFY(area.contains(OnScreen(strip)));
    QCOMPARE(strip->size(), designStrip.size());
    // As far from the bottom edge as in the design.
    QCOMPARE(splash.height() - strip->geometry().bottom(), design.height() - designStrip.bottom());
    if (design.height() <= area.height()) {
        QCOMPARE(shown.size(), design);
        QCOMPARE(strip->geometry(), designStrip);
    } else {
        QCOMPARE(shown.size(), QSize(design.width(), area.height()));
    }
    splash.Timer1.stop();
}

// The platform and the scale are chosen before the application starts.
int main(int argc, char* argv[]) {
    const Setting setting = ScreenSetting();
    QTemporaryDir dir;
    if (setting.width > 0) {
        const int taskbar = int(std::lround(TaskbarHeight * setting.scale));
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write(QStringLiteral("{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, "
                                  "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                                  "\"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                       .arg(setting.width)
                       .arg(setting.height - taskbar)
                       .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
        qputenv("QT_SCALE_FACTOR", QByteArray::number(setting.scale));
    }
    QApplication app(argc, argv);
    TestWindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_fit.moc"
