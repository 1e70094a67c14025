// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the splash window: its timer, clicks, link and hover colours.
#include "../support/pty.h"
#include "app/frmSplash.h"
#include "app/startup.h"
#include "ui/frmMain.h"
#include "ui/maker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

// Checks the splash window with both of its ways out replaced: ShowMain only counts, and OpenUrl
// only collects addresses. init() builds a fresh splash for each case, and cleanup() destroys it
// along with stray windows. Time is mostly driven by hand, tick() calling Timer1_Timer directly,
// while startUpOpensMainThenClosesSplash() lets the real timer run from Main(). The global
// SplashRun is shared by the cases: true until the main window has been opened and false
// afterwards, so init() has to set it again.
class TestFrmSplash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void ticks_data();
    void ticks();
    void startUpOpensMainThenClosesSplash();
    void clickOnPicture_data();
    void clickOnPicture();
    void clickOnFrameKeepsSplash();
    void hoverColours();
    void linkClickOpensAddress();
    void activation_data();
    void activation();
    void returnFromOtherProgramKeepsTimer();

private:
    void tick(int n) {
        for (int i = 0; i < n; ++i)
            splash->Timer1_Timer();
    }
    QWidget* child(const char* name) const { return splash->findChild<QWidget*>(name); }
    QColor linkColour() const {
        return child("labURL")->palette().color(QPalette::Active, QPalette::WindowText);
    }

    QPointer<frmSplash> splash;
    int mainShown = 0;
    QList<QUrl> opened;
    Pty port;
};

void TestFrmSplash::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    // The real main window lists its ports when it opens: give it one of this
    // test's own, so that no "no port" box waits for an answer.
    QVERIFY(port.Ok());
    qputenv("QTM830_PORTS", port.Path().toLocal8Bit());
}

void TestFrmSplash::init() {
    SplashRun = true;
    mainShown = 0;
    opened.clear();
    splash = new frmSplash;
    splash->ShowMain = [this] { ++mainShown; };
    splash->OpenUrl = [this](const QUrl& url) { opened << url; };
}

void TestFrmSplash::cleanup() {
    delete splash;
    // A start-up case that fails halfway leaves windows that the splash pointer does not know. The
    // list is made after the splash is gone, so it holds no deleted splash.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmMain") ||
            w->objectName() == QLatin1String("frmSplash"))
            delete w;
    }
}

void TestFrmSplash::window() {
    QCOMPARE(splash->objectName(), QStringLiteral("frmSplash"));
    // At 15 twips to the pixel, 12015 / 15 = 801 and 10680 / 15 = 712.
    QCOMPARE(splash->size(), QSize(801, 712)); // 12015 x 10680 twips
    QCOMPARE(splash->windowType(), Qt::SplashScreen);
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash->geometry().center(), splash->screen()->availableGeometry().center());
    QCOMPARE(splash->findChild<QTimer*>("Timer1"), &splash->Timer1);
    QCOMPARE(splash->Timer1.interval(), 100);
    QVERIFY(!splash->Timer1.isActive());

    auto* frame = qobject_cast<QGroupBox*>(child("Frame1"));
    QVERIFY(frame);
    QCOMPARE(frame->title(), QStringLiteral("版权信息"));
    // QRect counts its last row as inside, hence the minus one: top 642 and height 67 give bottom
    // 708, in a splash whose last row is 711.
    QCOMPARE(frame->geometry().bottom(), 642 + 67 - 1); // along the bottom edge

    auto* label = qobject_cast<QLabel*>(child("Label1"));
    QCOMPARE(label->parentWidget(), frame);
    QCOMPARE(label->text(), QStringLiteral("QTM830 温度变送模块调试软件 示例仪表有限公司 V1.0"));
    QVERIFY(label->text().contains(QString::fromUtf8(maker::CompanyName)));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());

    auto* link = qobject_cast<QLabel*>(child("labURL"));
    QCOMPARE(link->parentWidget(), frame);
    QCOMPARE(link->text(), QString::fromUtf8(maker::WebAddress));
    QVERIFY(QUrl(link->text()).host().endsWith(QLatin1String("example.com")));
    QCOMPARE(link->size(), link->sizeHint()); // sized to its text
    QVERIFY(frame->rect().contains(link->geometry()));
    QCOMPARE(link->font().pointSize(), 9);
    QCOMPARE(label->font().pointSize(), 9);
}

// Rows stand on both sides of the two thresholds, 15 and 20. At 100 ms a tick these are 1.5 s and
// 2 s. Closing at tick 20 also sets the count back, which is why the last row expects 0 and not
// 20.
void TestFrmSplash::ticks_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("mainShownTimes");
    QTest::addColumn<bool>("splashVisible");
    QTest::addColumn<bool>("timerRunning");
    QTest::addColumn<int>("splashTicks");

    QTest::newRow("tick 1") << 1 << 0 << true << true << 1;
    QTest::newRow("tick 14") << 14 << 0 << true << true << 14;
    QTest::newRow("tick 15 opens main") << 15 << 1 << true << true << 15;
    QTest::newRow("tick 19") << 19 << 1 << true << true << 19;
    QTest::newRow("tick 20 closes") << 20 << 1 << false << false << 0;
}

// Ticks are driven directly; the event loop does not run, so no real tick interferes.
void TestFrmSplash::ticks() {
    QFETCH(int, ticks);
    QFETCH(int, mainShownTimes);
    QFETCH(bool, splashVisible);
    QFETCH(bool, timerRunning);
    QFETCH(int, splashTicks);

    splash->show();
    QVERIFY(splash->Timer1.isActive());
    tick(ticks);
    QCOMPARE(mainShown, mainShownTimes);
    // The ShowMain used here only counts, so SplashRun has to be cleared by the splash itself and
    // not by the opening of the main window.
    QCOMPARE(SplashRun, mainShownTimes == 0);
    QCOMPARE(splash->isVisible(), splashVisible);
    QCOMPARE(splash->Timer1.isActive(), timerRunning);
    QCOMPARE(splash->SplashTicks, splashTicks);
}

// The real program's start: the main window after 1.5 s, the splash gone after 2 s.
void TestFrmSplash::startUpOpensMainThenClosesSplash() {
    // Removes the splash from init(), so that the search below can only find the one Main() makes;
    // SplashRun is cleared to prove that Main() sets it.
    delete splash;
    SplashRun = false;
    QElapsedTimer clock;
    clock.start();
    Main();
    QVERIFY(SplashRun);

    QPointer<frmSplash> started;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmSplash*>(w))
            started = s;
    QVERIFY(started);
    QVERIFY(started->isVisible());
    QVERIFY(started->testAttribute(Qt::WA_DeleteOnClose));

    bool splashVisibleAtMain = false;
    qint64 mainAfterMs = 0;
    // The real opener is copied out before it is wrapped: the new function notes the time and
    // whether the splash was still up, then calls the copy. It refers to local variables, so it
    // must not run after this method has returned.
    const auto openMain = started->ShowMain;
    started->ShowMain = [&, openMain] {
        splashVisibleAtMain = started->isVisible();
        mainAfterMs = clock.elapsed();
        openMain();
    };

    QPointer<QWidget> main;
    // The comma expression only polls: its result is mainAfterMs > 0, and the active window stored
    // on the way may be the splash. The loop after it picks the main window by type.
    QTRY_VERIFY_WITH_TIMEOUT((main = QApplication::activeWindow(), mainAfterMs > 0), 15000);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmMain*>(w))
            main = w;
    QVERIFY(main);
    QVERIFY(main->isVisible());
    QVERIFY(splashVisibleAtMain);
    // 15 ticks of 100 ms make 1500 ms; the bound leaves 100 ms for timers that fire a little
    // early, and a slow machine can only make the value larger.
    QVERIFY2(mainAfterMs >= 1400, QByteArray::number(mainAfterMs));
    QVERIFY(!SplashRun);

    QTRY_VERIFY_WITH_TIMEOUT(!started, 15000); // closed and deleted
    QVERIFY(main->isVisible());
    QCOMPARE(ShowMainWindow(), main.data()); // one main window per run
    main->close();
    QTRY_VERIFY(!main);
}

// Ticks 14 and 15 lie on either side of the opening, and 19 is the last before the splash closes
// itself. Each row must end with one opening in all: made by the click after 0 or 14 ticks, by the
// timer after 15 or 19.
void TestFrmSplash::clickOnPicture_data() {
    QTest::addColumn<int>("ticksBefore");

    QTest::newRow("at once") << 0;
    QTest::newRow("before tick 15") << 14;
    QTest::newRow("after tick 15") << 15;
    QTest::newRow("after tick 19") << 19;
}

// A click on the picture closes the splash; before the main window is open it
// opens it first, so the program never ends up without a window.
void TestFrmSplash::clickOnPicture() {
    QFETCH(int, ticksBefore);

    splash->show();
    tick(ticksBefore);
    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(400, 300));
    QCOMPARE(mainShown, 1);
    QVERIFY(!SplashRun);
    QVERIFY(!splash->isVisible());
    QVERIFY(!splash->Timer1.isActive());
}

// Qt passes a mouse event that a widget ignores on to its parent, so clicks on the frame or its
// label could reach the splash and count as clicks on the picture; they must not.
void TestFrmSplash::clickOnFrameKeepsSplash() {
    splash->show();
    QTest::mouseClick(child("Frame1"), Qt::LeftButton, {}, QPoint(700, 30));
    QTest::mouseClick(child("Label1"), Qt::LeftButton);
    QVERIFY(splash->isVisible());
    QCOMPARE(mainShown, 0);
    QVERIFY(opened.isEmpty());
}

void TestFrmSplash::hoverColours() {
    QCOMPARE(linkColour(), QColor(Qt::black));
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    QWidget* link = child("labURL");
    QWidget* frame = child("Frame1");
    QTest::mouseMove(splash, QPoint(400, 300)); // the picture leaves the colour alone
    QTest::mouseMove(frame, QPoint(700, 40));
    QTRY_COMPARE(linkColour(), QColor(Qt::black));

    QTest::mouseMove(link, link->rect().center());
    QTRY_COMPARE(linkColour(), QColor(Qt::blue));
    QTest::mouseMove(frame, QPoint(700, 40));
    QTRY_COMPARE(linkColour(), QColor(Qt::black));
    QTest::mouseMove(link, QPoint(2, 2));
    QTRY_COMPARE(linkColour(), QColor(Qt::blue));
    QTest::mouseMove(child("Label1"), QPoint(5, 5)); // over the frame, outside the link
    QTRY_COMPARE(linkColour(), QColor(Qt::black));
}

void TestFrmSplash::linkClickOpensAddress() {
    splash->show();
    QTest::mouseClick(child("labURL"), Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>{QUrl(QString::fromUtf8(maker::WebAddress))});
    QVERIFY(splash->isVisible());
    QCOMPARE(mainShown, 0);
    QTest::mouseClick(child("labURL"), Qt::RightButton);
    QCOMPARE(opened.size(), 1);
}

void TestFrmSplash::activation_data() {
    QTest::addColumn<bool>("splashRun");
    QTest::addColumn<bool>("runningBefore");
    QTest::addColumn<bool>("runningAfter");

    QTest::newRow("before main window, stopped") << true << false << true;
    QTest::newRow("before main window, running") << true << true << true;
    QTest::newRow("after main window, running") << false << true << false;
}

// Activation by another window of the program sets the timer to SplashRun;
// once the main window is open, the splash then stays until clicked.
void TestFrmSplash::activation() {
    QFETCH(bool, splashRun);
    QFETCH(bool, runningBefore);
    QFETCH(bool, runningAfter);

    splash->show();
    QVERIFY(QTest::qWaitForWindowActive(splash));
    // Lets the event loop turn once more, because the splash ignores activations right after the
    // application itself became active; without this the event sent below might be ignored too.
    QTest::qWait(0);
    QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    // Set only now, since a real activation during the wait would have changed the timer again.
    SplashRun = splashRun;
    if (runningBefore)
        splash->Timer1.start();
    else
        splash->Timer1.stop();

    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(splash, &activate);
    QCOMPARE(splash->Timer1.isActive(), runningAfter);
    QVERIFY(splash->isVisible());
}

// Coming back from another program is no activation for the splash.
void TestFrmSplash::returnFromOtherProgramKeepsTimer() {
    splash->show();
    QVERIFY(QTest::qWaitForWindowActive(splash));
    QTest::qWait(0);
    SplashRun = false;
    splash->Timer1.start();

    // Emitted by hand to stand for the return from another program. The activation follows in the
    // same turn of the event loop and must leave the timer running, although SplashRun is false
    // and would otherwise stop it.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(splash, &activate);
    QVERIFY(splash->Timer1.isActive());

    QTest::qWait(0); // later activations count again
    QCoreApplication::sendEvent(splash, &activate);
    QVERIFY(!splash->Timer1.isActive());
}

QTEST_MAIN(TestFrmSplash)
#include "tst_frmSplash.moc"
