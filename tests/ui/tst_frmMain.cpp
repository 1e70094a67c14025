// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls, fonts and geometry, and the monitor's text rules.
#include "../support/controls.h"
#include "../support/ink.h"
#include "../support/modal.h"
#include "../support/pty.h"
#include "i18n/language.h"
#include "protocol/settings.h"
#include "serial/ccomm.h"
#include "timing/clock.h"
#include "ui/fonts.h"
#include "ui/frmMain.h"
#include "ui/maker.h"
#include "ui/portcombobox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTextBlock>

namespace {

// Each of the three lines ends in CR LF, so text appended later starts on a line of its own.
// monitorAppend() relies on that when it expects this text with the new lines simply behind it,
// and monitorCap() counts these as three lines.
const QString InitialMonitor = QStringLiteral(
    "本软件不支持43000波特率\r\n传感器B值可随便设置,正负温测量，\r\n温度精确到一位小数点\r\n");

// The same twelve speeds serve two lists. Combt shows them all; bt puts another entry in place of
// the first and keeps the rest through mid(1), so a speed has the same index in both: 9600 is
// entry 5 in each.
const QStringList Baud = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                          "19200", "38400", "43000", "56000", "57600", "115200"};

// The layout's geometry is given in twips, 15 to a pixel.
QRect FromTwips(int left, int top, int width, int height) {
    // Divided as a double and then rounded, so a value that is no multiple of 15 goes to the
    // nearest pixel instead of being cut off. The heading's 9480 x 615 twips become 632 x 41
    // pixels.
    auto px = [](int twips) { return qRound(twips / 15.0); };
    return QRect(px(left), px(top), px(width), px(height));
}

// Where a control sits: directly on the window with its geometry, or in a
// frame on a row (0 = on the frame's top edge), after another control.
struct Place {
    // An objectName, looked up by control(); "frmMain" stands for the window itself.
    QString parent;
    // Left null for a control in a frame. layout() then sees an invalid rectangle and checks only
    // the order of the controls, not their pixels.
    QRect geometry;
    // -1 means that no row is checked. 0 demands the frame's top edge; a number above 0 demands
    // only a place below that edge, and the order of such rows follows from the control named in
    // after.
    int row = -1;
    // Empty for a control that is compared with no other one.
    QString after;
};

// What loading the window sets: the stored port and speed (none stored: the first
// entries), one stop bit, no parity, and the port closed.
const QMap<QString, int> SelectedAtLoad = {
    {"ComboPort", 0}, {"Combt", 0}, {"StopBit", 0}, {"Parity", 0}};
// Whatever is not listed here must be enabled at load, since layout() compares the state of every
// control in its table.
const QStringList DisabledAtLoad = {"cmdClosePort"};

// For controls whose exact position is fixed: row and after stay unset, so only the geometry
// counts.
Place OnWindow(int l, int t, int w, int h) {
    return {QStringLiteral("frmMain"), FromTwips(l, t, w, h), -1, {}};
}
// For controls that a frame arranges: the null geometry leaves their pixels open, and row and
// after describe the reading order instead.
Place In(const QString& frame, int row, const QString& after = {}) {
    return {frame, {}, row, after};
}

} // namespace

// Every test starts from a freshly built window with no language installed and no stored settings,
// on a pseudo-terminal that all tests share. A test that needs a language installs it and then
// builds its own window in place of the one from init(). Expected values are spelled out here, so
// a deliberate change to the window's captions, places or defaults has to be made in these tables
// too.
class TestFrmMain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void window();
    void textsFit_data();
    void textsFit();
    void englishThroughout();
    void framesHoldTheirControls();
    void lineSettingWaitsForReopen_data();
    void lineSettingWaitsForReopen();

    void monitorAppend_data();
    void monitorAppend();
    void monitorAfterClr();
    void monitorFollowsNewestLine();
    void monitorReadOnlyButSelectable();
    void monitorCap();

private:
    // findChild() searches only below the window and would never return the window itself, hence
    // the special case. An unknown name gives null, and layout() uses the result for place.after
    // unchecked, so the names in the table must exist.
    QWidget* control(const QString& name) const {
        return name == QLatin1String("frmMain") ? w.get() : w->findChild<QWidget*>(name);
    }
    // Made anew by init() and destroyed by cleanup(), so no test leaves its window to the next
    // one.
    std::unique_ptr<frmMain> w;
    ModalAnswerer boxes;
    // Held by the test object for the whole run, because each new window looks for its ports again
    // and must find the same one.
    Pty port;
};

void TestFrmMain::initTestCase() {
    // One port of this test's own, so that the list holds COM1 and no "no port"
    // box interrupts the tests, whatever other tests beside it hold.
    QVERIFY(port.Ok());
    // Must be set before the first window is built. Qt Test runs initTestCase() ahead of the first
    // init(), so every window sees it.
    qputenv("QTM830_PORTS", port.Path().toLocal8Bit());
}

// Qt Test calls this before each data row too, not just before each test function, so every row of
// layout() examines a window that no earlier row has touched.
void TestFrmMain::init() {
    w = std::make_unique<frmMain>();
}

void TestFrmMain::cleanup() {
    // The window goes before the settings are cleared: lineSettingWaitsForReopen() ends with its
    // port open, and nothing a closing window might still store may outlast the removal below.
    w.reset();
    // init() installs no language and the layout table expects Chinese captions, so a language
    // left over from one test would fail the next ones. cleanup() also runs after a failed check,
    // so it is removed then too.
    i18n::RemoveLanguage();
    // An open port stores its list entries; every window here loads with none stored.
    UserSettings().remove(QStringLiteral("Config"));
}

// The row's tag doubles as the objectName of the control it describes; layout() finds the widget
// by it, so a tag cannot be reworded freely.
void TestFrmMain::layout_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");

    // The defaults are demands as well: a row without a tip requires an empty tool tip, and one
    // without size or weight requires 9 points, not bold. Only an invalid colour means that
    // nothing is compared.
    auto row = [&](const char* name, const char* kind, const Place& place, const QString& text,
                   const QStringList& entries = {}, const QString& tip = {}, qreal pt = 9,
                   bool bold = false, const QColor& colour = QColor()) {
        QTest::newRow(name) << QString::fromLatin1(kind) << place << text << entries << tip << pt
                            << bold << colour;
    };
    const QString noText;
    const char* label = "QLabel";
    const char* frame = "QGroupBox";
    const char* list = "QComboBox";
    const char* button = "QPushButton";
    const char* textBox = "QLineEdit";

    // In Chinese the heading keeps its place; only a Latin descender ("Config")
    // makes it taller (textsFit).
    row("Label5", label, OnWindow(240, 120, 9480, 615), "QTM830 调试软件", {}, {}, 27.75, true,
        QColor(Qt::blue));
    // The only frame at 9 points; the titles of the others are at 10.5.
    row("Frame1", frame, OnWindow(240, 840, 3810, 1095), "通迅口", {}, {}, 9);
    // COM1 is the pseudo-terminal named in QTM830_PORTS. The last entry is no port but the command
    // to add a network port, and it is present even when no network port is stored.
    row("ComboPort", "PortComboBox", In("Frame1", 1), noText, {"COM1", "添加网络端口…"});
    row("Combt", list, In("Frame1", 1, "ComboPort"), noText, Baud, "不支持43000");
    row("StopBit", list, In("Frame1", 1, "Combt"), noText, {"1", "2"}, "不支持1.5位");
    row("cmdClosePort", button, In("Frame1", 2, "StopBit"), "关闭");
    row("cmdOpenPort", button, In("Frame1", 2, "cmdClosePort"), "打开");
    row("Parity", list, In("Frame1", 2, "cmdOpenPort"), noText, {"None", "Odd", "Even"});
    row("Command61", button, OnWindow(4200, 1320, 1335, 615), "复位通信参数", {},
        "在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1");
    row("Command59", button, OnWindow(5640, 1320, 1335, 615), "重启模块");
    row("Label1", label, OnWindow(7560, 1200, 1215, 255), "型号选择");
    // Missing from SelectedAtLoad, so its index must be -1: no model is chosen at the start.
    // lineSettingWaitsForReopen() uses this to make F5 answer with a message.
    row("MODEL_X", list, OnWindow(7560, 1560, 1215, 330), noText,
        {"QTM830N", "QTM830D", "QTM830H", "QTM830P", "QTM830K"});
    row("Frame15", frame, OnWindow(8880, 960, 975, 810), "地址", {}, {}, 10.5);
    // Expected at 9 points inside a frame at 10.5. A Qt child without a font size of its own takes
    // its parent's, so this row, like others in such frames, fails if the control's own size is
    // lost.
    row("Slaveaddr", textBox, In("Frame15", 1), "0", {}, "需要配置的设备的站地址");

    row("Frame3", frame, OnWindow(240, 2025, 2895, 1860), "实时温度(℃)", {}, {}, 10.5);
    // On the frame's top edge, beside the title. Such a row must name no control before it;
    // layout() rejects the combination.
    row("temp_High", "QCheckBox", In("Frame3", 0), "0.01度", {}, {}, 9, true, QColor(Qt::red));
    row("CH1", textBox, In("Frame3", 1), noText);
    row("Command8", button, In("Frame3", 1, "CH1"), "读取CH1");
    row("CH2", textBox, In("Frame3", 2, "Command8"), noText);
    row("Command9", button, In("Frame3", 2, "CH2"), "读取CH2");
    row("Command12", button, In("Frame3", 3, "Command9"), "读取所有");

    const QString justTip = "设置范围为(-10.00~+10.00)/PK系列为-12.8~12.7";
    row("Frame2", frame, OnWindow(3240, 2025, 3135, 1860), "偏移值设置", {}, "(-12.8-12.7)", 10.5);
    row("Command24", button, In("Frame2", 0), "Reset");
    row("Command3", button, In("Frame2", 1), "设置");
    row("just1", textBox, In("Frame2", 1, "Command3"), "0", {}, justTip);
    row("Command2", button, In("Frame2", 1, "just1"), "读取");
    row("Command13", button, In("Frame2", 2, "Command2"), "设置");
    row("just2", textBox, In("Frame2", 2, "Command13"), "0", {}, justTip);
    row("Command14", button, In("Frame2", 2, "just2"), "读取");
    row("Command19", button, In("Frame2", 3, "Command14"), "设置所有");
    row("Command22", button, In("Frame2", 3, "Command19"), "读取所有");

    row("Frame4", frame, OnWindow(6480, 2040, 3375, 1875), "传感器B值设置", {}, {}, 10.5);
    row("Command56", button, In("Frame4", 0), "Reset");
    row("Command26", button, In("Frame4", 1), "设置");
    row("Array_type_CH1", textBox, In("Frame4", 1, "Command26"), "0");
    row("Command27", button, In("Frame4", 1, "Array_type_CH1"), "读取CH1");
    row("Command41", button, In("Frame4", 2, "Command27"), "设置");
    row("Array_type_CH2", textBox, In("Frame4", 2, "Command41"), "0");
    row("Command40", button, In("Frame4", 2, "Array_type_CH2"), "读取CH2");
    row("Command55", button, In("Frame4", 3, "Command40"), "设置所有");
    row("Command54", button, In("Frame4", 3, "Command55"), "读取所有");

    row("Frame5", frame, OnWindow(225, 3975, 2910, 855), "站地址设置", {}, {}, 10.5);
    row("Command21", button, In("Frame5", 1), "设置");
    row("fhGPRSaddr", textBox, In("Frame5", 1, "Command21"), "1");
    row("Command20", button, In("Frame5", 1, "fhGPRSaddr"), "读取");

    row("Frame7", frame, OnWindow(3240, 3975, 3105, 855), "波特率", {}, {}, 10.5);
    row("Command6", button, In("Frame7", 1), "设置");
    // The first entry, 300 in the other speed list, is replaced rather than dropped, which keeps
    // the remaining speeds at their indexes.
    row("bt", list, In("Frame7", 1, "Command6"), noText, QStringList{"不支持"} + Baud.mid(1),
        "不支持43000");
    row("Command7", button, In("Frame7", 1, "bt"), "读取");

    row("Frame8", frame, OnWindow(6480, 3960, 3375, 1860), "NTC阻值(Ω)", {}, {}, 10.5);
    row("RES0", textBox, In("Frame8", 1), noText);
    row("Command70", button, In("Frame8", 1, "RES0"), "读取CH1");
    row("RES1", textBox, In("Frame8", 2, "Command70"), noText);
    row("Command69", button, In("Frame8", 2, "RES1"), "读取CH2");
    row("Command66", button, In("Frame8", 3, "Command69"), "读取所有");

    row("Frame24", frame, OnWindow(240, 4920, 2895, 855), "停止位", {}, {}, 10.5);
    row("Command64", button, In("Frame24", 1), "设置");
    // Three entries against the two of StopBit, so the indexes of the two lists do not match: 1 is
    // 1.5 stop bits here and 2 stop bits there.
    row("usart_stop", list, In("Frame24", 1, "Command64"), noText, {"1.0", "1.5", "2.0"},
        "PC端不支持1.5，可使用2.0停止位测试");
    row("Command65", button, In("Frame24", 1, "usart_stop"), "读取");

    row("Frame23", frame, OnWindow(3240, 4920, 3135, 885), "校验", {}, {}, 10.5);
    row("Command60", button, In("Frame23", 1), "设置");
    row("usart_PS", list, In("Frame23", 1, "Command60"), noText, {"NONE", "ODD", "EVEN"});
    row("Command57", button, In("Frame23", 1, "usart_PS"), "读取");

    row("Frame6", frame, OnWindow(240, 5880, 2895, 855), "模块温度", {}, {}, 10.5);
    row("NtcTemp", textBox, In("Frame6", 1), "1");
    row("Command25", button, In("Frame6", 1, "NtcTemp"), "读取");

    row("Frame11", frame, OnWindow(3240, 5880, 3135, 810), "ID", {}, {}, 10.5);
    row("random_ID", textBox, In("Frame11", 1), noText, {}, "硬件随机编号");
    row("Command58", button, In("Frame11", 1, "random_ID"), "读取");

    row("Frame9", frame, OnWindow(6480, 5880, 3135, 795), "传感器类型", {}, {}, 10.5);
    row("Command11", button, In("Frame9", 1), "设置");
    row("sensor_TYPE", list, In("Frame9", 1, "Command11"), noText,
        {"DS18B20", "SHT2x", "SHT3x", "SHT4x", "TMP117"});
    row("Command10", button, In("Frame9", 1, "sensor_TYPE"), "读取");

    row("Frame10", frame, OnWindow(240, 6840, 2910, 855), "传感器更新速度设置", {}, {}, 10.5);
    row("Command16", button, In("Frame10", 1), "设置");
    row("Update_speed", textBox, In("Frame10", 1, "Command16"), "1");
    row("Command15", button, In("Frame10", 1, "Update_speed"), "读取");

    row("Command23", button, OnWindow(8520, 7800, 825, 330), "CLR");
    row("txtMonitor", "Monitor", OnWindow(240, 7920, 9435, 1605), InitialMonitor);
}

// Checks one control against its row: class and parent first, then place, text, list entries,
// state and font. A failed check ends this row only; the other controls are still examined.
void TestFrmMain::layout() {
    QFETCH(QString, kind);
    QFETCH(Place, place);
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QFETCH(QString, toolTip);
    QFETCH(qreal, pointSize);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QWidget* c = w->findChild<QWidget*>(name);
    QVERIFY2(c, "no control with this objectName");
    // The exact class is compared, not an ancestor. That is why the port list and the monitor
    // stand in the table as PortComboBox and Monitor, although they can be used as QComboBox and
    // QPlainTextEdit.
    QCOMPARE(QString::fromLatin1(c->metaObject()->className()), kind);
    QCOMPARE(c->parentWidget(), control(place.parent));
    if (place.geometry.isValid())
        QCOMPARE(c->geometry(), place.geometry);

    if (!place.after.isEmpty()) {
        // Listed controls read left to right, row by row.
        const QRect before = control(place.after)->geometry();
        // Guards the table rather than the window: a row cannot be on the top edge and also follow
        // another control.
        QVERIFY2(place.row != 0, "a control on the top edge comes first");
        // Two controls share a row only if their tops are equal to the pixel; otherwise the later
        // one must start below the earlier one. QRect::right() is the last column inside, so
        // neighbours may touch: a control at x 10, 50 wide, ends at 59 and the next may start at
        // 60.
        const bool sameRow = c->y() == before.y();
        if (sameRow)
            QVERIFY2(c->x() > before.right(), "not right of the control before it");
        else
            QVERIFY2(c->y() > before.bottom(), "not below the row before it");
    }
    if (place.row == 0) {
        QCOMPARE(c->y(), 0); // on the frame's top edge, beside its title
    } else if (place.row > 0) {
        QVERIFY2(c->y() > 0, "overlaps the frame's title");
    }

    // Stays empty for a combo box, which matches the empty text in its table row; its entries are
    // compared further down. The check box is covered by QAbstractButton along with the push
    // buttons.
    QString shown;
    if (auto* l = qobject_cast<QLabel*>(c))
        shown = l->text();
    else if (auto* g = qobject_cast<QGroupBox*>(c))
        shown = g->title();
    else if (auto* b = qobject_cast<QAbstractButton*>(c))
        shown = b->text();
    else if (auto* e = qobject_cast<QLineEdit*>(c))
        shown = e->text();
    else if (c->objectName() == QLatin1String("txtMonitor"))
        shown = w->MonitorText();
    QCOMPARE(shown, text);

    if (auto* combo = qobject_cast<QComboBox*>(c)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, entries);
        QVERIFY(!combo->isEditable());
        // A list that SelectedAtLoad does not name must have nothing selected, which is index -1.
        QCOMPARE(combo->currentIndex(), SelectedAtLoad.value(name, -1));
    }
    if (auto* e = qobject_cast<QLineEdit*>(c))
        QCOMPARE(e->alignment(), Qt::AlignCenter);
    if (auto* box = qobject_cast<QCheckBox*>(c))
        QCOMPARE(box->checkState(), Qt::Unchecked);

    QCOMPARE(c->toolTip(), toolTip);
    QCOMPARE(c->isEnabled(), !DisabledAtLoad.contains(name));

    // The family is compared only when the program has one of its own; an empty name leaves the
    // choice to the system.
    if (!UiFontFamily().isEmpty())
        QCOMPARE(c->font().family(), UiFontFamily());
    // pointSizeF() because the sizes include 10.5 and 27.75, which the integer pointSize() could
    // not tell from their neighbours.
    QCOMPARE(c->font().pointSizeF(), pointSize);
    QCOMPARE(c->font().bold(), bold);
    if (colour.isValid())
        QCOMPARE(c->palette().color(QPalette::Active, QPalette::WindowText), colour);
}

void TestFrmMain::window() {
    QCOMPARE(w->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(w->windowTitle(), QStringLiteral("QTM830 变送器 调试软件 HTTP://WWW.EXAMPLE.COM"));
    // The title's last word is taken from behind the final space, so the address in the title
    // cannot drift from the one in maker.h.
    QCOMPARE(w->windowTitle().section(' ', -1), QString::fromUtf8(maker::WebAddress).toUpper());
    // 9960 x 9690 twips, and the status line below the monitor.
    QCOMPARE(w->size(), QSize(664, 646 + 22));
    // Equal limits are what make the window impossible to resize.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // The window has not been shown, so no window manager has moved it yet. The available area
    // leaves out panels and task bars.
    QCOMPARE(w->geometry().center(), w->screen()->availableGeometry().center());

    // With the port closed neither this timer nor Timer1 may be running.
    const auto* poll = w->findChild<timing::Timer*>("timerPCComm");
    QVERIFY(poll);
    QVERIFY(!poll->isActive());
    // The settle is the link's, on its clock.
    const auto* settle = w->findChild<timing::Timer*>("Timer1");
    QVERIFY(settle);
    QVERIFY(!settle->isActive());
    QCOMPARE(settle->interval(), 300);
    QCOMPARE(w->AwaitedReply(), 0);
}

void TestFrmMain::textsFit_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("hint");
    QTest::newRow("Chinese")
        << "zh"
        << "右键菜单: 读取所有参数 (F5), 搜索模块 (Ctrl+F), 温度曲线 (Ctrl+T), "
           "保存/载入参数";
    QTest::newRow("English")
        << "en"
        << "Right-click menu: Read All Parameters (F5), Find Modules (Ctrl+F), "
           "Trend (Ctrl+T), Save/Load Parameters";
}

// Every caption fits its control in the window's fonts, in either language, its
// descenders included.
void TestFrmMain::textsFit() {
    QFETCH(QString, language);
    QFETCH(QString, hint);
    // Installed before the window is built, since init() made the present one without it. The
    // result is dereferenced unchecked, so the codes in the data table must be ones that
    // LanguageFromCode() knows.
    i18n::InstallLanguage(*i18n::LanguageFromCode(language));
    // The new window is complete before the assignment destroys the old one, so two exist for a
    // moment.
    w = std::make_unique<frmMain>();
    // The features without a button of their own are named once, at start-up.
    QCOMPARE(w->StatusText(), hint);
    const auto widgets = w->findChildren<QWidget*>();
    for (QWidget* c : widgets) {
        const QFontMetrics fm = c->fontMetrics();
        const QByteArray where = c->objectName().toUtf8();
        if (auto* b = qobject_cast<QPushButton*>(c)) {
            // The style's margin is needed on both sides of the caption, hence twice in the width
            // check.
            const int margin = c->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, c);
            QVERIFY2(fm.horizontalAdvance(b->text()) + 2 * margin <= b->width(), where);
            // Measured by the ink of these very letters, not by the font's full line height, which
            // would reject captions that do fit. Four pixels are left for the border.
            QVERIFY2(fm.tightBoundingRect(b->text()).height() + 4 <= b->height(), where);
        } else if (auto* l = qobject_cast<QLabel*>(c)) {
            QVERIFY2(fm.horizontalAdvance(l->text()) <= l->width(), where);
            QVERIFY2(fm.tightBoundingRect(l->text()).height() <= l->height(), where);
        } else if (auto* box = qobject_cast<QCheckBox*>(c)) {
            // The size hint includes the box itself and its gap, which the width of the text alone
            // would miss.
            QVERIFY2(box->sizeHint().width() <= box->width(), where);
        } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            // Only the part left of the arrow shows text, so every entry is measured against this
            // field and not against the whole control.
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                               QStyle::SC_ComboBoxEditField, combo);
            // A network port's entry is whole in the drop-down (tst_network_port).
            for (int i = 0; i < combo->count(); ++i)
                QVERIFY2(combo->itemData(i, PortComboBox::kNetworkRole).isValid() ||
                             fm.horizontalAdvance(combo->itemText(i)) <= field.width(),
                         where + ": " + combo->itemText(i).toUtf8());
        } else if (auto* frame = qobject_cast<QGroupBox*>(c)) {
            QStyleOptionGroupBox opt;
            opt.initFrom(frame);
            // initFrom() copies only the general widget state. Title and subcontrols must be
            // filled in by hand, or the style would compute the label's rectangle without the
            // text.
            opt.text = frame->title();
            opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title = frame->style()->subControlRect(QStyle::CC_GroupBox, &opt,
                                                               QStyle::SC_GroupBoxLabel, frame);
            QVERIFY2(title.right() < frame->width(), where);
            // Controls on the top edge sit beside the title, not over it.
            for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Only children that reach into the title's height need to keep clear of it; those
                // further down may start left of its end.
                if (child->y() < title.bottom())
                    QVERIFY2(child->x() > title.right(),
                             where + ": " + child->objectName().toUtf8());
            }
        }
    }
    const QStringList cut = CutTexts(w.get());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    // Each frame says what it is for: the address the window talks to is not the
    // frame that writes the module's station.
    QStringList titles;
    for (QGroupBox* frame : w->findChildren<QGroupBox*>()) {
        QVERIFY2(!titles.contains(frame->title()), qPrintable(frame->title()));
        titles << frame->title();
    }
}

// In English, no text the window shows is left in Chinese.
void TestFrmMain::englishThroughout() {
    i18n::InstallLanguage(i18n::Language::English);
    w = std::make_unique<frmMain>();
    QCOMPARE(w->windowTitle(), QStringLiteral("QTM830 Transmitter Config HTTP://WWW.EXAMPLE.COM"));
    // The monitor's text is added to the collected ones so that its opening lines are checked too.
    const QStringList texts = ShownTexts(w.get()) << w->MonitorText();
    for (const QString& text : texts)
        QVERIFY2(!HasChinese(text), qPrintable(text));
    QVERIFY(w->MonitorText().startsWith("This tool does not support 43000 baud."));
    // An empty caption would pass the search for Chinese, so a few texts are also compared word
    // for word.
    QCOMPARE(Control<QLabel>(w, "Label5")->text(), QStringLiteral("QTM830 Config"));
    QCOMPARE(Control<QGroupBox>(w, "Frame15")->title(), QStringLiteral("Address"));
    QCOMPARE(Control<QGroupBox>(w, "Frame5")->title(), QStringLiteral("Station address setting"));
}

// Controls lie inside their frames and none covers another.
void TestFrmMain::framesHoldTheirControls() {
    for (QGroupBox* frame : w->findChildren<QGroupBox*>()) {
        const auto children = frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Without this, a frame that lost its controls would pass, as the loops below would have
        // nothing to check.
        QVERIFY(!children.isEmpty());
        for (QWidget* a : children) {
            // A child's geometry is relative to its frame, so it is compared with the frame's
            // rect(), which starts at 0,0, and not with its geometry() on the window.
            QVERIFY2(frame->rect().contains(a->geometry()), a->objectName().toUtf8());
            for (QWidget* b : children) {
                if (a != b)
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             (a->objectName() + " / " + b->objectName()).toUtf8());
            }
        }
    }
}

void TestFrmMain::lineSettingWaitsForReopen_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("note");
    QTest::newRow("Chinese") << "zh"
                             << "串口设置已更改, 下次打开时生效";
    QTest::newRow("English") << "en"
                             << "Line settings changed: they apply when the port is next opened";
}

// A line setting chosen while the port is open stays announced as waiting for the
// next open, whatever the status line says meanwhile, until it is true no more.
void TestFrmMain::lineSettingWaitsForReopen() {
    QFETCH(QString, language);
    QFETCH(QString, note);
    i18n::InstallLanguage(*i18n::LanguageFromCode(language));
    w = std::make_unique<frmMain>();
    auto* speed = Control<QComboBox>(w, "Combt");
    auto* stop = Control<QComboBox>(w, "StopBit");
    // setCurrentIndex() from code does not emit activated(), which Qt sends only for a user's
    // choice. It is emitted by hand so that the window reacts as it would to a click.
    const auto choose = [](QComboBox* list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    };
    // Set without activated() and before opening, so the port starts at 9600 with no change
    // pending.
    speed->setCurrentIndex(speed->findData(9600));
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(w->Comm().PortOpen());
    // Kept to compare with later: choosing the old speed again must bring back exactly this text,
    // and reopening with two stop bits must give a different one.
    const QString opened = w->StatusText();
    QVERIFY(!opened.contains(note));

    choose(speed, speed->findData(19200));
    QCOMPARE(w->StatusText(), note);
    // The next text does not replace it: F5 without a model says so after the note.
    w->findChild<QAction*>(QStringLiteral("actionReadAll"))->trigger();
    // The 3 is the length of the separator " | ". The text must be longer than note and separator
    // together, so that F5's own message is really there.
    QVERIFY2(w->StatusText().startsWith(note + " | ") && w->StatusText().size() > note.size() + 3,
             qPrintable(w->StatusText()));
    // Chosen back, the note goes; another list brings it again.
    choose(speed, speed->findData(9600));
    // Back at the speed the port was opened with, so nothing differs any more. F5's message has
    // gone as well.
    QCOMPARE(w->StatusText(), opened);
    // Entry 1 is two stop bits, while the port was opened with entry 0.
    choose(stop, 1);
    QCOMPARE(w->StatusText(), note);

    // Closed, and opened again at the new setting: nothing is waiting.
    QTest::mouseClick(Control<QPushButton>(w, "cmdClosePort"), Qt::LeftButton);
    QVERIFY(!w->StatusText().contains(note));
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(w->Comm().PortOpen());
    QVERIFY(!w->StatusText().contains(note));
    QVERIFY(w->StatusText() != opened); // two stop bits now
    // A message appearing after the reopening must not bring the old note back with it.
    w->findChild<QAction*>(QStringLiteral("actionReadAll"))->trigger();
    QVERIFY(!w->StatusText().contains(note));
}

void TestFrmMain::monitorAppend_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("added");

    QTest::newRow("one line") << QStringList{"abc"} << "abc\r\n";
    QTest::newRow("sent frame") << QStringList{"发送: \r\n01 03 00 00 00 02 C4 0B"}
                                << "发送: \r\n01 03 00 00 00 02 C4 0B\r\n";
    QTest::newRow("two texts") << QStringList{"a", "b"} << "a\r\nb\r\n";
    // An empty text still takes up a line of its own.
    QTest::newRow("empty text") << QStringList{""} << "\r\n";
    QTest::newRow("lone LF and CR end lines") << QStringList{"a\nb\rc"} << "a\r\nb\r\nc\r\n";
    // The text's own line end is kept and the usual one added, so an empty line follows.
    QTest::newRow("trailing CR LF") << QStringList{"x\r\n"} << "x\r\n\r\n";
}

void TestFrmMain::monitorAppend() {
    QFETCH(QStringList, texts);
    QFETCH(QString, added);

    for (const QString& text : texts)
        w->AddMonitorText(text);
    // Compared in full, so the lines already there must be unchanged as well.
    QCOMPARE(w->MonitorText(), InitialMonitor + added);
    QVERIFY(w->findChild<QPlainTextEdit*>("txtMonitor")->textCursor().atEnd());
}

void TestFrmMain::monitorAfterClr() {
    auto* monitor = w->findChild<QPlainTextEdit*>("txtMonitor");
    w->AddMonitorText("old");
    QTest::mouseClick(w->findChild<QPushButton*>("Command23"), Qt::LeftButton);
    // CLR leaves one space, not an empty text, and no line end behind it. That is why the next
    // frame does not start on a fresh line.
    QCOMPARE(w->MonitorText(), QStringLiteral(" "));
    QCOMPARE(monitor->blockCount(), 1);

    // The next frame starts on that first line, after the space.
    w->AddMonitorText("发送: \r\n01 03 00 00 00 02 C4 0B");
    QCOMPARE(w->MonitorText(), QStringLiteral(" 发送: \r\n01 03 00 00 00 02 C4 0B\r\n"));
    // A block's text excludes its line end, so this shows that the CR LF inside the frame became a
    // real line break and not characters in the line.
    QCOMPARE(monitor->document()->firstBlock().text(), QStringLiteral(" 发送: "));
    QCOMPARE(monitor->document()->firstBlock().next().text(),
             QStringLiteral("01 03 00 00 00 02 C4 0B"));
}

void TestFrmMain::monitorFollowsNewestLine() {
    // The scroll range depends on the size of the visible text area, so the window has to be on
    // screen before the bar is read.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* monitor = w->findChild<QPlainTextEdit*>("txtMonitor");
    QScrollBar* bar = monitor->verticalScrollBar();
    QCOMPARE(monitor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    for (int i = 0; i < 300; ++i) {
        w->AddMonitorText(QStringLiteral("line %1").arg(i));
        if (i % 100 == 99) {
            QVERIFY(bar->maximum() > 0);
            // Retried while events are processed, as the bar may reach its end only after the
            // append has returned.
            QTRY_COMPARE(bar->value(), bar->maximum());
        }
    }
    // The last line is visible in the viewport.
    const QRect caret = monitor->cursorRect();
    QVERIFY(monitor->viewport()->rect().contains(caret));
    // The last block is the empty one behind the final line end, so the newest line is the one
    // before it.
    const QTextBlock last = monitor->document()->lastBlock().previous();
    QCOMPARE(last.text(), QStringLiteral("line 299"));
}

void TestFrmMain::monitorReadOnlyButSelectable() {
    auto* monitor = w->findChild<QPlainTextEdit*>("txtMonitor");
    QVERIFY(monitor->isReadOnly());
    QVERIFY(monitor->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(monitor->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(!(monitor->textInteractionFlags() & Qt::TextEditable));

    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    monitor->setFocus();
    // Letters, Backspace and Return would each alter an editable text in a different way: insert,
    // delete and split a line.
    QTest::keyClicks(monitor, "typed");
    QTest::keyClick(monitor, Qt::Key_Backspace);
    QTest::keyClick(monitor, Qt::Key_Return);
    QCOMPARE(w->MonitorText(), InitialMonitor);
}

// The monitor keeps the newest MonitorMaxLines lines; older ones leave from the top.
void TestFrmMain::monitorCap() {
    const int max = frmMain::MonitorMaxLines;
    const int initialLines = 3;
    // Ten more than the limit, so the opening lines and some of the appended ones must leave.
    const int appended = max + 10;
    for (int i = 0; i < appended; ++i)
        w->AddMonitorText(QStringLiteral("line %1").arg(i));

    const QStringList lines = w->MonitorText().split(QStringLiteral("\r\n"));
    // Splitting a text that ends in CR LF gives an empty last part, hence one part more than there
    // are lines.
    QCOMPARE(lines.size(), max + 1); // the text ends with CR LF
    QCOMPARE(lines.last(), QString());
    const int firstKept = appended + initialLines - max - initialLines;
    QCOMPARE(lines.first(), QStringLiteral("line %1").arg(firstKept));
    // The newest line is the last before the empty part: "line " followed by max + 9.
    QCOMPARE(lines.at(max - 1), QStringLiteral("line %1").arg(appended - 1));

    // Appending keeps working at the cap.
    w->AddMonitorText("newest");
    QVERIFY(w->MonitorText().endsWith(QStringLiteral("newest\r\n")));
    QVERIFY(w->MonitorText().startsWith(QStringLiteral("line %1\r\n").arg(firstKept + 1)));
}

// Creates the QApplication that widgets need before the first window is built. The .moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestFrmMain)
#include "tst_frmMain.moc"
