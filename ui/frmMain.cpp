#include "ui/frmMain.h"

#include "protocol/registers.h"
#include "serial/ccomm.h"
#include "ui/fonts.h"
#include "ui/maker.h"
#include "ui/portcombobox.h"
#include "ui_frmMain.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QTextCursor>

#include <initializer_list>
#include <vector>

namespace {

constexpr int SettleIntervalMs = 300;
constexpr qreal FrameTitlePointSize = 10.5;
constexpr qreal TitlePointSize = 27.75;

// The monitor's text separates lines with CR LF; its document keeps one block
// per line instead. Any CR LF, lone LF or lone CR in an appended text ends a
// line, and MonitorText() writes every line end back as CR LF.
QString ToDocumentLines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The last port and PC line speed, as entry indexes of their lists, kept per
// user under the program's name.
const QString SettingsSection = QStringLiteral("Config");
const QString ComPortKey = QStringLiteral("ComPort");
const QString BaudrateKey = QStringLiteral("Baudrate");
const QString PortPrefix = QStringLiteral("COM");

QSettings Settings() {
    return QSettings(QSettings::UserScope, QCoreApplication::applicationName());
}

// A stored index, or 0 when what is stored is not an entry of a list of count.
int ReadIndexSetting(const QString& key, int count) {
    QSettings settings = Settings();
    settings.beginGroup(SettingsSection);
    bool whole = false;
    const int index = settings.value(key, QStringLiteral("0")).toString().toInt(&whole);
    return whole && index >= 0 && index < count ? index : 0;
}

// Controls that exist only on some models, switched as a group.
enum Group : unsigned {
    BValue = 1u << 0,
    NtcResistance = 1u << 1,
    ModuleTemperature = 1u << 2,
    UpdateSpeed = 1u << 3,
    SensorType = 1u << 4,
    Resolution = 1u << 5,
};

struct GroupControls {
    Group group;
    std::initializer_list<const char*> controls;
};

// RES1 is in no group: it follows its frame, Frame8.
const GroupControls SwitchedSet[] = {
    {BValue,
     {"Frame4", "Command26", "Command27", "Command41", "Command40", "Command55", "Command54",
      "Array_type_CH1", "Array_type_CH2"}},
    {NtcResistance, {"Frame8", "RES0", "Command70", "Command69", "Command66"}},
    {ModuleTemperature, {"Frame6", "NtcTemp", "Command25"}},
    {UpdateSpeed, {"Frame10", "Command16", "Command15", "Update_speed"}},
    {SensorType, {"Frame9", "Command11", "sensor_TYPE", "Command10"}},
    {Resolution, {"temp_High"}},
};

// The groups of models N, D, H, P and K, in the order of the model list.
const unsigned ModelGroups[] = {
    BValue | NtcResistance | ModuleTemperature | Resolution,
    UpdateSpeed | Resolution,
    UpdateSpeed | Resolution,
    SensorType,
    SensorType | ModuleTemperature,
};

const QStringList PlatinumTypes = {QStringLiteral("PT100"), QStringLiteral("PT1000")};
const QStringList ThermocoupleTypes = {"K", "J", "R", "S", "T", "E", "B", "N"};

// The one speed the tool cannot use stands in the module's list at this entry
// and is replaced by 9600 wherever it would be selected.
constexpr int UnsupportedSpeedEntry = 8; // "43000"
constexpr int FallbackSpeedEntry = 5;    // "9600"

// The PC's speed list offers 300 bit/s first, then every speed a module can be set to.
constexpr std::int32_t LowestPortSpeed = 300;

// Each entry of the two speed lists carries its bit/s as item data; the texts
// are the layout's.
void SetSpeedData(QComboBox* portSpeeds, QComboBox* moduleSpeeds) {
    for (int i = 0; i < moduleSpeeds->count(); ++i)
        moduleSpeeds->setItemData(i, protocol::ModuleSpeed(static_cast<std::uint16_t>(i)));
    portSpeeds->setItemData(0, LowestPortSpeed);
    for (int i = 1; i < portSpeeds->count(); ++i)
        portSpeeds->setItemData(i, protocol::ModuleSpeed(static_cast<std::uint16_t>(i)));
}

} // namespace

frmMain::frmMain(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::frmMain>()) {
    ui->setupUi(this);
    SetSpeedData(ui->Combt, ui->bt);

    setWindowTitle(QStringLiteral("QTM830 变送器 调试软件 ") +
                   QString::fromUtf8(maker::WebAddress).toUpper());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    ApplyUiFontFamily(this);
    for (QGroupBox* frame : findChildren<QGroupBox*>()) {
        if (frame != ui->Frame1)
            SetPointSize(frame, FrameTitlePointSize);
    }
    SetPointSize(ui->Label5, TitlePointSize);

    // Lines beyond the cap leave from the top; the block after the last line
    // end (where the next text goes) is not a line of its own.
    ui->txtMonitor->setMaximumBlockCount(MonitorMaxLines + 1);
    // The CLR button covers the monitor's top edge.
    ui->Command23->raise();

    timerPCComm.setObjectName(QStringLiteral("timerPCComm"));
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(SettleIntervalMs);
    Timer1.setSingleShot(true);
    // A coarse timer may fire up to 5 % (15 ms) early or late; the settle is
    // the largest part of a reply's way to its fields.
    Timer1.setTimerType(Qt::PreciseTimer);

    connect(ui->Command23, &QPushButton::clicked, this, &frmMain::Command23_Click);
    connect(ui->Command24, &QPushButton::clicked, this, &frmMain::Command24_Click);
    connect(ui->Command56, &QPushButton::clicked, this, &frmMain::Command56_Click);
    connect(ui->ComboPort, &PortComboBox::aboutToShowPopup, this, &frmMain::ComboPort_DropDown);
    connect(ui->cmdOpenPort, &QPushButton::clicked, this, &frmMain::cmdOpenPort_Click);
    connect(ui->cmdClosePort, &QPushButton::clicked, this, &frmMain::cmdClosePort_Click);
    connect(ui->MODEL_X, &QComboBox::currentIndexChanged, this, &frmMain::MODEL_X_Click);
    // Covers a click, a reply's selection and a change made by keyboard alike.
    connect(ui->bt, &QComboBox::currentIndexChanged, this, &frmMain::bt_Click);
    for (const protocol::Command& command : protocol::CommandTable()) {
        auto* button = findChild<QPushButton*>(QString::fromLatin1(command.button));
        Q_ASSERT(button);
        connect(button, &QPushButton::clicked, this,
                [this, &command] { CommandButton_Click(command); });
    }
    connect(&Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);

    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    Form_Load();
}

frmMain::~frmMain() {
    Form_Unload();
}

void frmMain::Form_Load() {
    AllowMonitor = true;
    oComm = std::make_unique<cComm>();
    oComm->InitObject(&timerPCComm);
    connect(oComm.get(), &cComm::OnComm, this, &frmMain::oComm_OnComm);
    ui->StopBit->setCurrentIndex(0);
    ui->Parity->setCurrentIndex(0);
    SetButtonState();

    ListPorts();
    if (ui->ComboPort->count() == 0)
        NoPortWarningDue = true;
    else
        ui->ComboPort->setCurrentIndex(ReadIndexSetting(ComPortKey, ui->ComboPort->count()));
    ui->Combt->setCurrentIndex(ReadIndexSetting(BaudrateKey, ui->Combt->count()));
}

void frmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!NoPortWarningDue)
        return;
    NoPortWarningDue = false;
    // Queued, so that the window is painted before the box appears over it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            ShowMessage(QStringLiteral("未发现串口!"), QMessageBox::Information,
                        QStringLiteral("警告"));
        },
        Qt::QueuedConnection);
}

// Lists the ports that can be opened now, by number, each with its device.
void frmMain::ListPorts() {
    std::vector<int> ports;
    oComm->GetComPortList(ports);
    ui->ComboPort->clear();
    for (const int port : ports) {
        ui->ComboPort->addItem(PortPrefix + QString::number(port));
        // Names the device behind the number, so COM1 and COM2 can be told apart.
        ui->ComboPort->setItemData(ui->ComboPort->count() - 1, cComm::PortPath(port),
                                   Qt::ToolTipRole);
    }
}

void frmMain::ComboPort_DropDown() {
    // The list is enabled, and so can drop down, only while the port is closed.
    if (oComm->PortOpen())
        return;
    const QString chosen = ui->ComboPort->currentText();
    ListPorts();
    ui->ComboPort->setCurrentIndex(
        ui->ComboPort->count() ? std::max(0, ui->ComboPort->findText(chosen)) : -1);
}

void frmMain::Form_Unload() {
    if (!oComm)
        return;
    oComm->CloseComm();
    oComm.reset();
}

void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

int frmMain::Model() const {
    return ui->MODEL_X->currentIndex();
}

void frmMain::SetButtonState() {
    const bool open = oComm && oComm->PortOpen();
    ui->ComboPort->setEnabled(!open);
    ui->cmdOpenPort->setEnabled(!open);
    ui->cmdClosePort->setEnabled(open);

    // Until a model is chosen every parameter stays as laid out: enabled.
    const int m = Model();
    if (m < 0 || m >= int(std::size(ModelGroups)))
        return;
    for (const GroupControls& entry : SwitchedSet) {
        const bool enabled = (ModelGroups[m] & entry.group) != 0;
        for (const char* name : entry.controls)
            findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(enabled);
    }
}

void frmMain::cmdOpenPort_Click() {
    const QString portText = ui->ComboPort->currentText();
    if (portText.isEmpty())
        return;
    const int port = portText.mid(PortPrefix.size()).toInt();
    const int rate = ui->Combt->currentData().toInt();
    // A refused open shows no message: the buttons keep showing a closed port.
    oComm->OpenComm(port, rate, ui->StopBit->currentIndex(), ui->Parity->currentIndex());
    SetButtonState();

    QSettings settings = Settings();
    settings.beginGroup(SettingsSection);
    settings.setValue(ComPortKey, QString::number(ui->ComboPort->currentIndex()));
    settings.setValue(BaudrateKey, QString::number(ui->Combt->currentIndex()));
}

void frmMain::cmdClosePort_Click() {
    oComm->CloseComm();
    SetButtonState();
}

void frmMain::MODEL_X_Click() {
    SetButtonState();
    const int m = Model();
    if (m == protocol::ModelP || m == protocol::ModelK) {
        ui->sensor_TYPE->clear();
        ui->sensor_TYPE->addItems(m == protocol::ModelP ? PlatinumTypes : ThermocoupleTypes);
        ui->sensor_TYPE->setCurrentIndex(-1);
    }
}

void frmMain::bt_Click() {
    if (ui->bt->currentIndex() == UnsupportedSpeedEntry)
        ui->bt->setCurrentIndex(FallbackSpeedEntry);
}

void frmMain::Command24_Click() {
    ui->just1->setText(QStringLiteral("0"));
    ui->just2->setText(QStringLiteral("0"));
}

void frmMain::Command56_Click() {
    ui->Array_type_CH1->setText(QStringLiteral("3950"));
    ui->Array_type_CH2->setText(QStringLiteral("3950"));
}

void frmMain::ShowMessage(const QString& text, QMessageBox::Icon icon, const QString& title) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.exec();
}

void frmMain::AddMonitorText(const QString& text) {
    QPlainTextEdit* monitor = ui->txtMonitor;
    QTextCursor cursor = monitor->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToDocumentLines(text) + QLatin1Char('\n'));
    monitor->setTextCursor(cursor);
    monitor->ensureCursorVisible();
}

QString frmMain::MonitorText() const {
    return ui->txtMonitor->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void frmMain::Command23_Click() {
    ui->txtMonitor->setPlainText(QStringLiteral(" "));
}
