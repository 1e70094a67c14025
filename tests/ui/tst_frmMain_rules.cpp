// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's own rules, without a module: port list and settings at load,
// the port buttons, model-dependent enabling, local edits, and the requests that
// must never reach the wire.
#include "../support/controls.h"
#include "../support/modal.h"
#include "../support/pty.h"
#include "protocol/commands.h"
#include "serial/ccomm.h"
#include "serial/pcomm/pcomm.h"
#include "ui/bindings.h"
#include "ui/frmMain.h"
#include "ui/portcombobox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The user-scope settings under the application's name, where these tests expect the window's
// saved choices. QSettings cannot be copied, so returning it by value relies on the object being
// built directly in the caller.
QSettings Store() {
    return QSettings(QSettings::UserScope, QCoreApplication::applicationName());
}

// Clears the store before writing, so an invalid variant leaves its key absent instead of keeping
// a value from an earlier row. The values are visible to other QSettings objects on the same file
// in this process, so a window built afterwards reads them.
void StoreIndexes(const QVariant& comPort, const QVariant& baudrate) {
    QSettings s = Store();
    s.clear();
    s.beginGroup("Config");
    if (comPort.isValid())
        s.setValue("ComPort", comPort);
    // An empty string is a valid variant and is stored. That differs from QVariant(), which leaves
    // the key out.
    if (baudrate.isValid())
        s.setValue("Baudrate", baudrate);
}

// The port list's network entries and "添加网络端口…" are tst_network_port's.
QStringList Entries(const QComboBox* list) {
    // Also serves lists that have nothing to do with ports: where no item carries the network
    // role, the whole list comes back. Where items are skipped, positions in the result need not
    // equal indexes in the combo box.
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->itemData(i, PortComboBox::kNetworkRole).isValid())
            items << list->itemText(i);
    }
    return items;
}

// Names of the controls that depend on the model, as the enabling rule groups them.
const QStringList BValue = {"Frame4",    "Command26",      "Command27",
                            "Command41", "Command40",      "Command55",
                            "Command54", "Array_type_CH1", "Array_type_CH2"};
// RES1 is left out on purpose of the names here; modelEnablesItsControls compares it with Frame8
// directly.
const QStringList NtcResistance = {"Frame8", "RES0", "Command70", "Command69", "Command66"};
const QStringList ModuleTemperature = {"Frame6", "NtcTemp", "Command25"};
const QStringList UpdateSpeed = {"Frame10", "Command16", "Command15", "Update_speed"};
const QStringList SensorType = {"Frame9", "Command11", "sensor_TYPE", "Command10"};
const QStringList Resolution = {"temp_High"};

} // namespace

// QTest runs init() and cleanup() around each test, and around each data row of the tests that
// have a _data slot. The message box recorder and the three pseudo-terminals are members, so they
// outlive the windows, which are locals of the tests. Recorded boxes therefore carry over unless
// init() clears them.
class TestFrmMainRules : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedSelections_data();
    void storedSelections();
    void noPortAtLoad();
    void openAndCloseMirrorTheButtons();
    void refusedOpenStillSavesTheChoice();
    void dropDownListsPortsAgain();

    void modelEnablesItsControls_data();
    void modelEnablesItsControls();
    void sensorTypesFollowTheModel();
    void unsupportedSpeedBecomes9600();
    void speedEntriesCarryTheirRates();
    void localResets();

    void everyButtonIsLocalOrInTheRequestTable();
    void everyFieldIsBoundToOneControl();
    void closedPortSendsNothing();
    void badValuesNeverReachTheWire();
    void writeNeedsASelection();
    void repliesByBurst();

private:
    // Three ports that can be opened, or the given list.
    std::unique_ptr<frmMain> open(QByteArray ports = {}) {
        // An empty list stands for the default of three terminals. A port's position in the
        // colon-separated list gives its name: pty[0] is COM1, pty[2] is COM3.
        if (ports.isEmpty())
            ports = (pty[0].Path() + ':' + pty[1].Path() + ':' + pty[2].Path()).toLocal8Bit();
        // The variable has to be set and the port table reset before the window is built, because
        // the window fills its port list while loading. In another order it could show the ports
        // of the test before.
        qputenv("QTM830_PORTS", ports);
        sio_ResetPortTable();
        return std::make_unique<frmMain>();
    }
    // Makes the window await the reply of a read button without sending anything:
    // a read on a closed port still records the reply it awaits.
    void AwaitWithPortClosed(frmMain* w, const char* button) {
        // A failing check in here returns from this helper, not from the test that called it; the
        // test is still marked as failed.
        QVERIFY(!w->Comm().PortOpen());
        QTest::mouseClick(Control<QPushButton>(w, button), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({"串口未打开!"}));
        QVERIFY(w->AwaitedReply() != 0);
        // Drops the expected "port not open" box so that the caller counts its own boxes from
        // zero.
        boxes.seen.clear();
    }
    ModalAnswerer boxes;
    Pty pty[3];
};

// Opening a port saves the selection, so without an empty store the result of one test would
// decide the initial indexes of the next.
void TestFrmMainRules::init() {
    boxes.seen.clear();
    StoreIndexes({}, {});
}

// A dialog still open here belongs to the test that just ran; caught now, it cannot disturb the
// following one.
void TestFrmMainRules::cleanup() {
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// The stored values are list indexes. One that is no whole number, or lies outside its list, falls
// back to entry 0, and the port and the speed are judged separately.
void TestFrmMainRules::storedSelections_data() {
    QTest::addColumn<QVariant>("comPort");
    QTest::addColumn<QVariant>("baudrate");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("speed");
    QTest::newRow("nothing stored") << QVariant() << QVariant() << 0 << 0;
    QTest::newRow("valid") << QVariant("2") << QVariant("11") << 2 << 11;
    // Index 5 does not exist among three ports and gives 0, while the same 5 is a good index in
    // the speed list and is kept.
    QTest::newRow("port 5 of three") << QVariant("5") << QVariant("5") << 0 << 5;
    // Twelve speeds have the indexes 0 to 11, so 12 is the first value past the end.
    QTest::newRow("speed 12 of twelve") << QVariant("1") << QVariant("12") << 1 << 0;
    QTest::newRow("negative") << QVariant("-1") << QVariant("-3") << 0 << 0;
    // "1.5" must not be cut down to 1: the expected port is entry 0, not entry 1.
    QTest::newRow("not whole") << QVariant("1.5") << QVariant("COM") << 0 << 0;
    QTest::newRow("a list") << QVariant(QStringList{"1", "2"}) << QVariant("") << 0 << 0;
}

void TestFrmMainRules::storedSelections() {
    QFETCH(QVariant, comPort);
    QFETCH(QVariant, baudrate);
    StoreIndexes(comPort, baudrate);
    auto w = open();
    QCOMPARE(Entries(Control<QComboBox>(w, "ComboPort")), QStringList({"COM1", "COM2", "COM3"}));
    // The visible text is just the COM name; the device path behind it is kept as the item's
    // tooltip.
    QCOMPARE(Control<QComboBox>(w, "ComboPort")->itemData(2, Qt::ToolTipRole).toString(),
             pty[2].Path());
    QTEST(Control<QComboBox>(w, "ComboPort")->currentIndex(), "port");
    QTEST(Control<QComboBox>(w, "Combt")->currentIndex(), "speed");
    // Stop bits and parity are not among the stored keys, so they start at the same values in
    // every row.
    QCOMPARE(Control<QComboBox>(w, "StopBit")->currentText(), QString("1"));
    QCOMPARE(Control<QComboBox>(w, "Parity")->currentText(), QString("None"));
    QVERIFY(boxes.seen.isEmpty());
}

void TestFrmMainRules::noPortAtLoad() {
    auto w = open("/nonexistent/tty");
    // Not while the window is being built: once it is shown.
    QVERIFY(boxes.seen.isEmpty());
    w->show();
    // The warning comes from the event loop some time after show(), so the test waits for it
    // instead of checking at once.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 5000);
    QCOMPARE(boxes.seen[0].text, QString("未发现串口!"));
    QCOMPARE(boxes.seen[0].title, QString("警告"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Information);
    QCOMPARE(Entries(Control<QComboBox>(w, "ComboPort")), QStringList());
    // No entry is selected even if the list holds network entries, which Entries() leaves out.
    QCOMPARE(Control<QComboBox>(w, "ComboPort")->currentIndex(), -1);
    // With no port chosen the click opens nothing, and the button stays enabled for another try.
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(!w->Comm().PortOpen());
    QVERIFY(Control<QPushButton>(w, "cmdOpenPort")->isEnabled());
}

void TestFrmMainRules::openAndCloseMirrorTheButtons() {
    auto w = open();
    Control<QComboBox>(w, "ComboPort")->setCurrentIndex(2);
    Control<QComboBox>(w, "Combt")->setCurrentIndex(11); // 115200
    Control<QComboBox>(w, "StopBit")->setCurrentIndex(1);
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(w->Comm().PortOpen());
    // List indexes count from 0 and port numbers from 1: entry 2 is COM3, hence port 3 here and in
    // sio_getbaud().
    QCOMPARE(w->Comm().Port(), 3);
    QCOMPARE(sio_getbaud(3), 115200);
    QVERIFY(!Control<QComboBox>(w, "ComboPort")->isEnabled());
    QVERIFY(!Control<QPushButton>(w, "cmdOpenPort")->isEnabled());
    QVERIFY(Control<QPushButton>(w, "cmdClosePort")->isEnabled());
    // An open port locks the choice of port, but speed, stop bits and parity can still be changed.
    QVERIFY(Control<QComboBox>(w, "Combt")->isEnabled() &&
            Control<QComboBox>(w, "StopBit")->isEnabled() &&
            Control<QComboBox>(w, "Parity")->isEnabled());

    QTest::mouseClick(Control<QPushButton>(w, "cmdClosePort"), Qt::LeftButton);
    QVERIFY(!w->Comm().PortOpen());
    QVERIFY(Control<QComboBox>(w, "ComboPort")->isEnabled() &&
            Control<QPushButton>(w, "cmdOpenPort")->isEnabled());
    QVERIFY(!Control<QPushButton>(w, "cmdClosePort")->isEnabled());

    QSettings s = Store();
    // The store holds the index, not the port number: "2" for COM3. "11" is likewise the position
    // of 115200, not the rate.
    QCOMPARE(s.value("Config/ComPort").toString(), QString("2"));
    QCOMPARE(s.value("Config/Baudrate").toString(), QString("11"));
}

void TestFrmMainRules::refusedOpenStillSavesTheChoice() {
    auto w = open();
    Control<QComboBox>(w, "ComboPort")->setCurrentIndex(1);
    Control<QComboBox>(w, "Combt")
        ->setCurrentIndex(Control<QComboBox>(w, "Combt")->findText("56000"));
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(!w->Comm().PortOpen());
    QVERIFY(Control<QPushButton>(w, "cmdOpenPort")->isEnabled());
    QVERIFY(!Control<QPushButton>(w, "cmdClosePort")->isEnabled());
    QVERIFY(boxes.seen.isEmpty()); // a refused open is silent
    // 56000 is entry 9 of the speed list. Both indexes are saved although the port did not open,
    // so the choice is there again at the next start.
    QCOMPARE(Store().value("Config/Baudrate").toString(), QString("9"));
    QCOMPARE(Store().value("Config/ComPort").toString(), QString("1"));
}

void TestFrmMainRules::dropDownListsPortsAgain() {
    QTemporaryDir dir;
    const QString adapter = dir.filePath("ttyADAPTER");
    // The second path does not exist yet, so it gets no entry, and the window loads without a
    // complaint because one port is present.
    auto w = open((pty[0].Path() + ':' + adapter).toLocal8Bit());
    QCOMPARE(Entries(Control<QComboBox>(w, "ComboPort")), QStringList({"COM1"}));

    // Plugged in after start-up: listed at the next drop-down, the choice kept.
    QVERIFY(QFile::link(pty[1].Path(), adapter));
    // Opening the popup is what makes the list read the ports again; it is closed at once since
    // its effect on the entries is all that matters.
    Control<QComboBox>(w, "ComboPort")->showPopup();
    Control<QComboBox>(w, "ComboPort")->hidePopup();
    QCOMPARE(Entries(Control<QComboBox>(w, "ComboPort")), QStringList({"COM1", "COM2"}));
    QCOMPARE(Control<QComboBox>(w, "ComboPort")->currentText(), QString("COM1"));
    // The tooltip shows the path as configured, which is the link and not the terminal it points
    // to.
    QCOMPARE(Control<QComboBox>(w, "ComboPort")->itemData(1, Qt::ToolTipRole).toString(), adapter);

    // Pulled out again while chosen: the first port takes its place.
    Control<QComboBox>(w, "ComboPort")->setCurrentIndex(1);
    // This removes the link alone. The terminal behind it stays open in pty[1].
    QVERIFY(QFile::remove(adapter));
    Control<QComboBox>(w, "ComboPort")->showPopup();
    Control<QComboBox>(w, "ComboPort")->hidePopup();
    QCOMPARE(Entries(Control<QComboBox>(w, "ComboPort")), QStringList({"COM1"}));
    QCOMPARE(Control<QComboBox>(w, "ComboPort")->currentIndex(), 0);
    // Losing the chosen port is handled without a message as long as another one can take its
    // place.
    QVERIFY(boxes.seen.isEmpty());
}

// Each row names the model by its index in MODEL_X and lists all the controls expected to be
// enabled. Since + binds tighter than <<, the joined groups form one column value without
// parentheses.
void TestFrmMainRules::modelEnablesItsControls_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("N") << 0 << BValue + NtcResistance + ModuleTemperature + Resolution;
    QTest::newRow("D") << 1 << UpdateSpeed + Resolution;
    QTest::newRow("H") << 2 << UpdateSpeed + Resolution;
    QTest::newRow("P") << 3 << SensorType;
    QTest::newRow("K") << 4 << SensorType + ModuleTemperature;
}

void TestFrmMainRules::modelEnablesItsControls() {
    QFETCH(int, model);
    QFETCH(QStringList, enabled);
    auto w = open();
    // Ticked before any model is picked, so that the check further down can show that disabling
    // the box does not clear it.
    Control<QCheckBox>(w, "temp_High")->setChecked(true);
    // Start from another model so that every control must be switched.
    Control<QComboBox>(w, "MODEL_X")->setCurrentIndex((model + 3) % 5);
    // For models 0 to 4 the detour above goes through 3, 4, 0, 1 and 2. It differs from the target
    // each time, which matters because setting a combo box to its current index emits no change
    // signal.
    Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(model);
    for (const QStringList& group :
         {BValue, NtcResistance, ModuleTemperature, UpdateSpeed, SensorType, Resolution}) {
        for (const QString& name : group) {
            // Looked up as a plain QWidget because the names cover frames, buttons, edits and
            // lists alike.
            QWidget* c = w->findChild<QWidget*>(name);
            // The comparison works in both directions: a control in the row's list must be
            // enabled, and one outside it must be disabled. isEnabled() is also false for a
            // control inside a disabled frame.
            QVERIFY2(c->isEnabled() == enabled.contains(name), qPrintable(name));
        }
    }
    // RES1 follows its frame; a disabled check box keeps its state.
    QCOMPARE(Control<QLineEdit>(w, "RES1")->isEnabled(),
             Control<QGroupBox>(w, "Frame8")->isEnabled());
    QVERIFY(Control<QCheckBox>(w, "temp_High")->isChecked());
    // Opening the port changes none of it.
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(w->Comm().PortOpen());
    QCOMPARE(Control<QGroupBox>(w, "Frame9")->isEnabled(), enabled.contains("Frame9"));
    // These two buttons belong to none of the groups, so they must be usable with every model.
    QVERIFY(Control<QPushButton>(w, "Command8")->isEnabled() &&
            Control<QPushButton>(w, "Command59")->isEnabled());
}

void TestFrmMainRules::sensorTypesFollowTheModel() {
    auto w = open();
    // The list a new window shows before a model has been picked.
    const QStringList initial = Entries(Control<QComboBox>(w, "sensor_TYPE"));
    QCOMPARE(initial, QStringList({"DS18B20", "SHT2x", "SHT3x", "SHT4x", "TMP117"}));
    Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(4);
    QCOMPARE(Entries(Control<QComboBox>(w, "sensor_TYPE")),
             QStringList({"K", "J", "R", "S", "T", "E", "B", "N"}));
    QCOMPARE(Control<QComboBox>(w, "sensor_TYPE")->currentIndex(), -1);
    // Selects an entry first, so that the -1 after the next model change proves the selection was
    // cleared and not merely left over.
    Control<QComboBox>(w, "sensor_TYPE")->setCurrentIndex(3);
    Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(3);
    QCOMPARE(Entries(Control<QComboBox>(w, "sensor_TYPE")), QStringList({"PT100", "PT1000"}));
    QCOMPARE(Control<QComboBox>(w, "sensor_TYPE")->currentIndex(), -1);
    // N, D and H leave the list as it is.
    Control<QComboBox>(w, "sensor_TYPE")->setCurrentIndex(1);
    Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(0);
    QCOMPARE(Entries(Control<QComboBox>(w, "sensor_TYPE")), QStringList({"PT100", "PT1000"}));
    QCOMPARE(Control<QComboBox>(w, "sensor_TYPE")->currentIndex(), 1);
}

void TestFrmMainRules::unsupportedSpeedBecomes9600() {
    auto w = open();
    QComboBox* bt = Control<QComboBox>(w, "bt");
    // Entry 8 is an unsupported speed. Selecting it makes the window move the selection on to
    // 9600, which is entry 5.
    bt->setCurrentIndex(8);
    QCOMPARE(bt->currentText(), QString("9600"));
    // By keyboard, as a technician scrolling through the list would.
    bt->setCurrentIndex(7);
    bt->setFocus();
    // Down goes from 7 to 8, and the window then corrects 8 to 5, so the key press ends higher up
    // in the list than it began.
    QTest::keyClick(bt, Qt::Key_Down);
    QCOMPARE(bt->currentIndex(), 5);
    // A supported entry is left alone, so the correction applies to the unsupported one and not to
    // each change.
    bt->setCurrentIndex(11);
    QCOMPARE(bt->currentIndex(), 11);
}

void TestFrmMainRules::speedEntriesCarryTheirRates() {
    auto w = open();
    // The rate an entry carries is the one its text shows; the module's "不支持" none.
    for (const char* name : {"Combt", "bt"}) {
        const auto* list = w->findChild<QComboBox*>(name);
        QVERIFY(list);
        for (int i = 0; i < list->count(); ++i) {
            const QString text = list->itemText(i);
            // An item without data also reads as 0, so a speed whose rate was forgotten fails the
            // comparison with its text.
            QCOMPARE(list->itemData(i).toInt(), text == "不支持" ? 0 : text.toInt());
        }
    }
}

void TestFrmMainRules::localResets() {
    auto w = open();
    // The four fields start with a number, a blank, nothing and another number, so the reset is
    // shown not to depend on what was there.
    Control<QLineEdit>(w, "just1")->setText("1.5");
    Control<QLineEdit>(w, "just2")->setText(" ");
    Control<QLineEdit>(w, "Array_type_CH1")->setText("");
    Control<QLineEdit>(w, "Array_type_CH2")->setText("4100");
    QTest::mouseClick(Control<QPushButton>(w, "Command24"), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(w, "just1")->text() + "|" + Control<QLineEdit>(w, "just2")->text(),
             QString("0|0"));
    QTest::mouseClick(Control<QPushButton>(w, "Command56"), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(w, "Array_type_CH1")->text() + "|" +
                 Control<QLineEdit>(w, "Array_type_CH2")->text(),
             QString("3950|3950"));
    // The port is closed, and a request would have brought up a box; silence shows that both
    // buttons work inside the window.
    QVERIFY(boxes.seen.isEmpty());
}

void TestFrmMainRules::everyButtonIsLocalOrInTheRequestTable() {
    // A button that talks to the module is bound to exactly one row of the
    // request table, and every row to exactly one button of the form.
    const QStringList local = {"cmdOpenPort", "cmdClosePort", "Command23", "Command24",
                               "Command56"};
    auto w = open();
    // Rows already claimed by a button. No row may be claimed twice, and at the end the set must
    // be as large as the table, which together means that each row has exactly one button.
    QSet<const protocol::Command*> bound;
    for (const QPushButton* button : w->findChildren<QPushButton*>()) {
        const QString name = button->objectName();
        const protocol::Command* row = bindings::RowOfButton(name);
        // Buttons without an object name count as local too, so looking up an empty name must give
        // no row.
        if (name.isEmpty() || local.contains(name)) {
            QVERIFY2(!row, qPrintable(name)); // CLR and the defaults are the window's own
            continue;
        }
        QVERIFY2(row, qPrintable(name));
        QVERIFY2(!bound.contains(row), qPrintable(name));
        bound.insert(row);
        // The way back from row to button must lead to the same name, so the two lookups cannot
        // drift apart.
        QCOMPARE(QLatin1String(bindings::ButtonOf(*row)), name);
    }
    QCOMPARE(bound.size(), qsizetype(protocol::CommandTable().size()));
    QCOMPARE(bindings::Buttons().size(), protocol::CommandTable().size());
    for (const protocol::Command& command : protocol::CommandTable())
        QVERIFY2(w->findChild<QPushButton*>(bindings::ButtonOf(command)),
                 bindings::ButtonOf(command));
}

void TestFrmMainRules::everyFieldIsBoundToOneControl() {
    // A field is shown by one control of the form, of the kind its type needs:
    // a list for a list field, a check box for the resolution, a line edit else.
    auto w = open();
    QSet<QString> widgets;
    for (const bindings::FieldBinding& binding : bindings::Fields()) {
        const QString name = QLatin1String(binding.widget);
        // A control that appeared twice would have to show two different fields.
        QVERIFY2(!widgets.contains(name), binding.widget);
        widgets.insert(name);
        QCOMPARE(bindings::FieldOfWidget(name), binding.field);
        QCOMPARE(QLatin1String(bindings::FieldWidget(binding.field)), name);
        // The lookup takes a model, so one is fixed here to settle which kind of control to
        // expect.
        const protocol::ValueType type = protocol::TypeOf(binding.field, protocol::ModelK);
        // Tested before the list kind because the resolution is a check box whatever kind its type
        // reports.
        if (binding.field == protocol::Field::FineResolution)
            QVERIFY2(w->findChild<QCheckBox*>(name), binding.widget);
        else if (type.kind == protocol::ValueType::Kind::List)
            QVERIFY2(w->findChild<QComboBox*>(name), binding.widget);
        else
            QVERIFY2(w->findChild<QLineEdit*>(name), binding.widget);
    }
    // Every field a row reads or writes has its control.
    for (const protocol::Command& command : protocol::CommandTable()) {
        for (const protocol::Field field : command.fields) {
            // Unused places in a row's field array hold None and are skipped. The star reads the
            // first character of the widget name, so an empty name counts as a field without a
            // control.
            if (field != protocol::Field::None)
                QVERIFY2(*bindings::FieldWidget(field), bindings::ButtonOf(command));
        }
    }
    // The model selector is a setting of the window itself and maps to no field.
    QCOMPARE(bindings::FieldOfWidget(QStringLiteral("MODEL_X")), protocol::Field::None);
}

void TestFrmMainRules::closedPortSendsNothing() {
    auto w = open();
    // A value other than the blank, so that the blanking by the read can be seen.
    Control<QLineEdit>(w, "CH1")->setText("20");
    QTest::mouseClick(Control<QPushButton>(w, "Command8"), Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList({"串口未打开!"}));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Information);
    QCOMPARE(boxes.seen[0].title, QStringLiteral("QTM830 调试软件"));
    // The read still blanked its field and awaits its reply, as on an open port.
    QCOMPARE(Control<QLineEdit>(w, "CH1")->text(), QString(" "));
    // 2 is the reply number that goes with Command8. It is recorded although nothing was sent,
    // which AwaitWithPortClosed() relies on.
    QCOMPARE(w->AwaitedReply(), 2);
    QVERIFY(!w->MonitorText().contains("发送"));
}

void TestFrmMainRules::badValuesNeverReachTheWire() {
    auto w = open();
    // Reply 31 acts as a marker: had one of the refused requests below been registered, the
    // awaited number would have changed.
    AwaitWithPortClosed(w.get(), "Command2"); // offset CH1: reply 31
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    QVERIFY(w->Comm().PortOpen());
    Control<QLineEdit>(w, "CH1")->setText("20");
    // 300 does not fit the range 0 to 255 that the message names, so the read is refused because
    // of the address.
    Control<QLineEdit>(w, "Slaveaddr")->setText("300");
    QTest::mouseClick(Control<QPushButton>(w, "Command8"), Qt::LeftButton);
    // The address is made valid again so that the next two refusals can come only from the offset,
    // where "1,5" with a comma is not accepted as a number.
    Control<QLineEdit>(w, "Slaveaddr")->setText("1");
    Control<QLineEdit>(w, "just1")->setText("1,5");
    QTest::mouseClick(Control<QPushButton>(w, "Command3"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(w, "Command19"), Qt::LeftButton);

    // One box for each of the three clicks; the one from the closed port was already cleared by
    // the helper.
    QCOMPARE(boxes.seen.size(), 3);
    QVERIFY(boxes.seen[0].text.contains("地址") && boxes.seen[0].text.contains("0 到 255"));
    QVERIFY(boxes.seen[1].text.contains("偏移值 CH1"));
    QVERIFY(boxes.seen[2].text.contains("偏移值 CH1"));
    for (const ModalAnswerer::Box& box : boxes.seen) {
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.title, QStringLiteral("QTM830 调试软件"));
    }
    QCOMPARE(w->AwaitedReply(), 31);
    QCOMPARE(Control<QLineEdit>(w, "CH1")->text(), QString("20")); // a refused read blanks nothing
    QVERIFY(!w->MonitorText().contains("发送"));
}

void TestFrmMainRules::writeNeedsASelection() {
    auto w = open();
    AwaitWithPortClosed(w.get(), "Command20"); // station address: reply 9
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    // MODEL_X is left untouched here, because Command11 is disabled once N, D or H is picked and a
    // click on a disabled button would bring up no box.
    for (QPushButton* button :
         {Control<QPushButton>(w, "Command6"), Control<QPushButton>(w, "Command64"),
          Control<QPushButton>(w, "Command60"), Control<QPushButton>(w, "Command11")})
        QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList(4, "请先选择\r\n"));
    // Unlike the boxes for a closed port or a bad value, this one has no icon, and its text ends
    // in a line break.
    QCOMPARE(boxes.seen[0].icon, QMessageBox::NoIcon);
    // Still the number from the read above: a write refused for want of a selection does not
    // replace the awaited reply.
    QCOMPARE(w->AwaitedReply(), 9);
    QVERIFY(!w->MonitorText().contains("发送"));
}

void TestFrmMainRules::repliesByBurst() {
    auto w = open();
    QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
    Control<QLineEdit>(w, "Slaveaddr")->setText("1");
    QTest::mouseClick(Control<QPushButton>(w, "Command8"), Qt::LeftButton);
    // A Modbus read (function 03) to station 1 for one register at 0x0028, followed by the CRC
    // with its low byte first.
    QCOMPARE(pty[0].Burst(200), ByteArray({0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02}));
    // After station and function come the byte count 02 and the value 0x00FD, which is 253 tenths
    // of a degree and so shows as 25.3.
    const ByteArray reply = {0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC5}; // 25.3 °C
    // The marker is written once for each logged frame, so counting it counts the frames.
    auto received = [&] { return w->MonitorText().count("接收: "); };

    // Two replies in one burst: each frame is logged, the first answers the
    // request and is decoded.
    ByteArray twice = reply;
    twice.insert(twice.end(), reply.begin(), reply.end());
    QVERIFY(pty[0].Write(twice));
    QTRY_COMPARE_WITH_TIMEOUT(Control<QLineEdit>(w, "CH1")->text(), QString("25.3"), 5000);
    // Checked without waiting: by the time the field shows the value, both frames of the burst
    // must be in the log.
    QCOMPARE(received(), 2);
    QVERIFY(w->MonitorText().endsWith(
        "接收: \r\n01 03 02 00 FD 79 C5\r\n接收: \r\n01 03 02 00 FD 79 C5\r\n"));
    // The first frame completed the request, so the window is free even though a second frame came
    // with it.
    QVERIFY(!w->Busy());

    // While no reply is awaited a valid frame is only logged.
    Control<QLineEdit>(w, "CH1")->setText("x");
    QVERIFY(pty[0].Write(reply));
    // The field is expected to stay as it is, so the log is what tells that the frame has been
    // handled; checking the field earlier would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(received(), 3, 5000);
    QCOMPARE(Control<QLineEdit>(w, "CH1")->text(), QString("x"));
    QVERIFY(boxes.seen.isEmpty());
}

// Supplies main() with the application object that widgets need. The .moc include below it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFrmMainRules)
#include "tst_frmMain_rules.moc"
