// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frmMain.h"
#include "ui/owners.h"

#include "audit/log.h"
#include "codec/codec.h"
#include "detect/identify.h"
#include "protocol/frame.h"
#include "protocol/profile.h"
#include "protocol/registers.h"
#include "protocol/settings.h"
#include "serial/ccomm.h"
#include "trend/reading.h"
#include "ui/bindings.h"
#include "ui/fit.h"
#include "ui/fonts.h"
#include "ui/frmAudit.h"
#include "ui/frmCompare.h"
#include "ui/frmFind.h"
#include "ui/frmTrend.h"
#include "ui/frmTrim.h"
#include "ui/maker.h"
#include "ui/networkport.h"
#include "ui/portcombobox.h"
#include "ui_frmMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

constexpr qreal FrameTitlePointSize = 10.5;

// Switching to another module: what the fields show of the old one goes.
void BlankModuleFields(const FieldBinder& binder) {
    for (const protocol::Command& command : protocol::CommandTable())
        binder.Blank(command);
}

// A module that lacks a register of the model its request was composed for,
// or whose sensor type is another model's.
bool AnswersLikeAnotherModel(const requests::Request& request, const requests::Outcome& outcome) {
    if (request.model == protocol::ModelNone)
        return false;
    if (detect::LacksRegister(outcome))
        return true;
    const std::optional<std::uint16_t> type = outcome.Register(0);
    return type && request.command && request.command->op == protocol::Op::ReadSensorType &&
           detect::ModelOfSensorType(*type) != request.model;
}
constexpr qreal TitlePointSize = 27.75;

// The last port and PC line speed, as entry indexes of their lists, kept per
// user under the program's name.
const QString SettingsSection = QStringLiteral("Config");
const QString ComPortKey = QStringLiteral("ComPort");
const QString BaudrateKey = QStringLiteral("Baudrate");
// The network port opened last, by name; none when a COM port was.
const QString NetworkPortKey = QStringLiteral("NetworkPort");
const QString PortPrefix = QStringLiteral("COM");
// Who the audit log names for the window's writes; the OS user when not set.
const QString OperatorKey = QStringLiteral("Operator");

// A stored index, or 0 when what is stored is not an entry of a list of count.
int ReadIndexSetting(const QString& key, int count) {
    QSettings settings = UserSettings();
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

// The one speed the tool cannot use stands in the module's list at this entry
// and is replaced by 9600 wherever it would be selected.
constexpr int UnsupportedSpeedEntry = protocol::ModuleSpeedEntry(43000);
constexpr int FallbackSpeedEntry = protocol::ModuleSpeedEntry(9600);

// Each entry of the two speed lists carries its bit/s as item data; the texts
// are the layout's.
void SetSpeedData(QComboBox* portSpeeds, QComboBox* moduleSpeeds) {
    for (int i = 0; i < moduleSpeeds->count(); ++i)
        moduleSpeeds->setItemData(i, protocol::ModuleSpeed(static_cast<std::uint16_t>(i)));
    const int portEntries = std::min(portSpeeds->count(), int(protocol::kPortSpeeds.size()));
    for (int i = 0; i < portEntries; ++i)
        portSpeeds->setItemData(i, protocol::kPortSpeeds[static_cast<std::size_t>(i)]);
}

// The heading keeps the layout's box unless its ink leaves it, as a Latin
// descender ("Config") does at the heading's size: then it grows down to the
// port frame and up to the window's top, centred as before.
void FitHeading(QLabel* heading) {
    constexpr int HeadingTop = 1;
    constexpr int HeadingBottom = 56; // the port frame's top
    const QFontMetrics fm = heading->fontMetrics();
    const QRect box = heading->geometry();
    const QRect line = fm.boundingRect(heading->rect(), int(heading->alignment()), heading->text());
    const QRect ink =
        fm.tightBoundingRect(heading->text()).translated(line.left(), line.top() + fm.ascent());
    if (heading->rect().contains(ink))
        return;
    heading->setGeometry(box.x(), HeadingTop, box.width(), HeadingBottom - HeadingTop);
}

} // namespace

frmMain::frmMain(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::frmMain>()) {
    ui->setupUi(this);
    SetSpeedData(ui->Combt, ui->bt);
    Binder = std::make_unique<FieldBinder>(*this);
    Ports = new PortList(*ui->ComboPort, *this);
    Port = std::make_unique<PortSettings>([this] { return Line && Line->IsOpen(); },
                                          [this] { return LineEntries(); });
    Status =
        std::make_unique<StatusLine>(*Port, [this] { return ui->txtMonitor->sessionLogStopped(); });
    connect(Status.get(), &StatusLine::changed, ui->statusLine, &QLabel::setText);
    connect(Port.get(), &PortSettings::statusDue, this,
            [this](const QString& text) { SetStatus(text); });
    // Queued: at start-up, after the hint the window says once.
    connect(
        Ports, &PortList::refused, this, [this](const QString& text) { SetStatus(text); },
        Qt::QueuedConnection);

    setWindowTitle(tr("QTM830 变送器 调试软件 ") + QString::fromUtf8(maker::WebAddress).toUpper());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    ApplyUiFontFamily(this);
    for (QGroupBox* frame : findChildren<QGroupBox*>()) {
        if (frame != ui->Frame1)
            SetPointSize(frame, FrameTitlePointSize);
    }
    SetPointSize(ui->Label5, TitlePointSize);
    FitHeading(ui->Label5);

    // The CLR button covers the monitor's top edge.
    ui->Command23->raise();

    connect(ui->Command23, &QPushButton::clicked, this, &frmMain::Command23_Click);
    // A session log that stops, a monitor file saved or not: told on the status line.
    connect(ui->txtMonitor, &Monitor::statusMessage, this,
            [this](const QString& text) { SetStatus(text); });
    connect(ui->Command24, &QPushButton::clicked, this, &frmMain::Command24_Click);
    connect(ui->Command56, &QPushButton::clicked, this, &frmMain::Command56_Click);
    connect(ui->ComboPort, &PortComboBox::aboutToShowPopup, this, &frmMain::ComboPort_DropDown);
    connect(ui->cmdOpenPort, &QPushButton::clicked, this, &frmMain::cmdOpenPort_Click);
    connect(ui->cmdClosePort, &QPushButton::clicked, this, &frmMain::cmdClosePort_Click);
    // The model's handler runs on every choice, also of the model already shown
    // (which changes no index), and on a change made from code.
    connect(ui->MODEL_X, &QComboBox::currentIndexChanged, this, [this](int index) {
        MODEL_X_Click();
        ModelHandledAt = index;
        // The choice's activated() follows at once; after it, a new choice.
        QMetaObject::invokeMethod(
            this, [this] { ModelHandledAt = -2; }, Qt::QueuedConnection);
    });
    connect(ui->MODEL_X, &QComboBox::activated, this, [this](int index) {
        if (ModelHandledAt != index)
            MODEL_X_Click();
    });
    for (QComboBox* setting : {ui->Combt, ui->StopBit, ui->Parity})
        connect(setting, &QComboBox::activated, this, &frmMain::LineSetting_Changed);
    // Covers a click, a reply's selection and a change made by keyboard alike.
    connect(ui->bt, &QComboBox::currentIndexChanged, this, &frmMain::bt_Click);
    for (const protocol::Command& command : protocol::CommandTable()) {
        auto* button = findChild<QPushButton*>(QLatin1String(bindings::ButtonOf(command)));
        Q_ASSERT(button);
        connect(button, &QPushButton::clicked, this,
                [this, &command] { CommandButton_Click(command); });
    }
    InitRequests();
    // Beside the exception, the status line says which model the module answers like.
    connect(&Line->Queue(), &requests::Queue::finished, this,
            [this, reading = QPointer<detect::ModelReader>()](
                const requests::Request& request, const requests::Outcome& outcome) mutable {
                if (request.owner != 0 || (reading && reading->Reading()) ||
                    !AnswersLikeAnotherModel(request, outcome))
                    return;
                // One whose reads were dropped (Esc, the port closed) ends nowhere else.
                if (reading)
                    reading->deleteLater();
                reading =
                    new detect::ModelReader(*Line, request.Station(), owners::ModelRead, this);
                connect(reading, &detect::ModelReader::finished, this,
                        [this, chosen = request.model,
                         reader = reading.data()](const detect::Identification& read) {
                            const QString text = detect::MismatchText(chosen, read);
                            if (!text.isEmpty())
                                SetStatus(Status->Text() + QStringLiteral("; ") + text);
                            reader->deleteLater();
                        });
                reading->Start();
            });

    // Reading every parameter: F5, or the window's context menu.
    auto* readAll = new QAction(tr("读取所有参数"), this);
    readAll->setObjectName(QStringLiteral("actionReadAll"));
    readAll->setShortcut(QKeySequence(Qt::Key_F5));
    readAll->setShortcutContext(Qt::WindowShortcut);
    connect(readAll, &QAction::triggered, this, &frmMain::ReadEveryParameter);
    addAction(readAll);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // Esc: the requests waiting their turn are dropped.
    auto* clearQueue = new QAction(tr("取消等待的请求"), this);
    clearQueue->setObjectName(QStringLiteral("actionClearQueue"));
    clearQueue->setShortcut(QKeySequence(Qt::Key_Escape));
    clearQueue->setShortcutContext(Qt::WindowShortcut);
    connect(clearQueue, &QAction::triggered, this, &frmMain::ClearQueue);
    addAction(clearQueue);

    // The module finder: Ctrl+F, the context menus of the port list and of the
    // port frame, and the status line after a request went unanswered.
    auto* find = new QAction(tr("搜索模块…"), this);
    find->setObjectName(QStringLiteral("actionFind"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, &frmMain::OpenFinder);
    addAction(find);
    for (QWidget* w : {static_cast<QWidget*>(ui->ComboPort), static_cast<QWidget*>(ui->Frame1)}) {
        w->addAction(find);
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    connect(ui->statusLine, &QLabel::linkActivated, Status.get(), &StatusLine::Link);
    connect(Status.get(), &StatusLine::stationChosen, this,
            [this](std::uint16_t station) { ui->Slaveaddr->setText(QString::number(station)); });
    connect(Status.get(), &StatusLine::reopenChosen, this, &frmMain::Reopen);
    connect(Status.get(), &StatusLine::finderChosen, this, &frmMain::OpenFinder);

    // The temperature trend: Ctrl+T, or the window's context menu.
    auto* trendAction = new QAction(tr("温度曲线…"), this);
    trendAction->setObjectName(QStringLiteral("actionTrend"));
    trendAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    trendAction->setShortcutContext(Qt::WindowShortcut);
    connect(trendAction, &QAction::triggered, this, &frmMain::OpenTrend);
    addAction(trendAction);
    // The offset trim against a reference thermometer: the window's context menu.
    auto* trimAction = new QAction(tr("校准偏移…"), this);
    trimAction->setObjectName(QStringLiteral("actionTrim"));
    connect(trimAction, &QAction::triggered, this, &frmMain::OpenTrim);
    addAction(trimAction);
    // The audit log's records of the module talked to: the window's context menu.
    auto* auditAction = new QAction(tr("修改记录…"), this);
    auditAction->setObjectName(QStringLiteral("actionAuditLog"));
    connect(auditAction, &QAction::triggered, this, [this] {
        bool known = false;
        const uint id = ui->random_ID->text().trimmed().toUInt(&known);
        auto* log = new frmAudit(
            audit::DefaultPath(),
            known && id <= 0xFFFF ? std::optional(std::uint16_t(id)) : std::nullopt, this);
        log->setAttribute(Qt::WA_DeleteOnClose);
        log->show();
    });
    addAction(auditAction);
    auto* operatorAction = new QAction(tr("操作员…"), this);
    operatorAction->setObjectName(QStringLiteral("actionOperator"));
    connect(operatorAction, &QAction::triggered, this, &frmMain::AskOperator);
    addAction(operatorAction);

    // Profiles: one module set up by hand, then qtm830ctl apply for the rest.
    auto* save = new QAction(tr("保存参数…"), this);
    save->setObjectName(QStringLiteral("actionSaveProfile"));
    connect(save, &QAction::triggered, this, &frmMain::SaveProfile);
    addAction(save);
    auto* load = new QAction(tr("载入参数…"), this);
    load->setObjectName(QStringLiteral("actionLoadProfile"));
    connect(load, &QAction::triggered, this, &frmMain::LoadProfile);
    addAction(load);
    // Then to the module, checked value by value: enabled once a profile is loaded.
    WriteProfileAction = new QAction(tr("写入全部参数"), this);
    WriteProfileAction->setObjectName(QStringLiteral("actionWriteProfile"));
    WriteProfileAction->setEnabled(false);
    connect(WriteProfileAction, &QAction::triggered, this, &frmMain::WriteLoadedProfile);
    addAction(WriteProfileAction);
    // A profile beside the module, field by field: once a profile is loaded or
    // the window's own request was answered by a module.
    CompareAction = new QAction(tr("对比参数…"), this);
    CompareAction->setObjectName(QStringLiteral("actionCompare"));
    CompareAction->setEnabled(false);
    connect(CompareAction, &QAction::triggered, this, &frmMain::OpenCompare);
    addAction(CompareAction);
    connect(&Line->Queue(), &requests::Queue::finished, this,
            [this](const requests::Request& request, const requests::Outcome& outcome) {
                if (request.owner == owners::Window && outcome.Answered())
                    CompareAction->setEnabled(true);
            });

    // A frame's tooltip is for the frame: Qt would show it over the frame's
    // buttons too, which have none of their own.
    ui->Frame2->installEventFilter(this);

    fit::FitFixedWindow(this, ui->txtMonitor, ui->statusLine);

    Form_Load();
    // Said once: these have no button of their own. Settings that were not
    // read go first: nothing chosen in this run is kept.
    const QString refused = StatusLine::SettingsRefusedText(QCoreApplication::applicationName());
    SetStatus(
        refused.isEmpty()
            ? tr("右键菜单: 读取所有参数 (F5), 搜索模块 (Ctrl+F), 温度曲线 (Ctrl+T), 保存/载入参数")
            : refused);
}

frmMain::~frmMain() {
    Form_Unload();
}

void frmMain::Form_Load() {
    AllowMonitor = true;
    ui->StopBit->setCurrentIndex(0);
    ui->Parity->setCurrentIndex(0);
    SetButtonState();

    ListPorts();
    if (Ports->ComCount() == 0)
        NoPortWarningDue = true;
    else
        ui->ComboPort->setCurrentIndex(ReadIndexSetting(ComPortKey, Ports->ComCount()));
    QSettings settings = UserSettings();
    settings.beginGroup(SettingsSection);
    Ports->Choose(settings.value(NetworkPortKey).toString().left(networkport::kMaxNameLength));
    ui->Combt->setCurrentIndex(ReadIndexSetting(BaudrateKey, ui->Combt->count()));
}

void frmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!NoPortWarningDue)
        return;
    NoPortWarningDue = false;
    // Queued, so that the window is painted before the box appears over it.
    QMetaObject::invokeMethod(
        this, [this] { ShowMessage(tr("未发现串口!"), QMessageBox::Information, tr("警告")); },
        Qt::QueuedConnection);
}

// Lists the ports that can be opened now, by number, each with its device;
// then the network ports.
void frmMain::ListPorts() {
    std::vector<int> ports;
    Line->Comm().GetComPortList(ports);
    std::vector<std::pair<QString, QString>> named;
    for (const int port : ports)
        named.emplace_back(PortPrefix + QString::number(port), cComm::PortPath(port));
    Ports->List(named);
}

void frmMain::ComboPort_DropDown() {
    // The list is enabled, and so can drop down, only while the port is closed.
    if (Line->IsOpen())
        return;
    const QString chosen = ui->ComboPort->currentText();
    ListPorts();
    const int found = chosen.isEmpty() ? -1 : ui->ComboPort->findText(chosen);
    ui->ComboPort->setCurrentIndex(found >= 0 ? found : Ports->ComCount() ? 0 : -1);
}

void frmMain::Form_Unload() {
    // The trend reads through this window: it goes first.
    delete Trend;
    DropRequests();
    Line->CloseNow();
}

void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

int frmMain::Model() const {
    return ui->MODEL_X->currentIndex();
}

void frmMain::SetButtonState() {
    const bool open = Line->IsOpen();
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
    const std::optional<net::Address> network = Ports->NetworkAt(ui->ComboPort->currentIndex());
    const int rate = ui->Combt->currentData().toInt();
    // A refused open shows no box; the status line tells why.
    const master::LineSetting line{rate, master::ParityOfPortEntry(ui->Parity->currentIndex()),
                                   master::StopBitsOfPortEntry(ui->StopBit->currentIndex())};
    serial::PortStatus status = serial::PortStatus::Ok;
    QString note; // beside the line, where it is not the lists' to set
    LineOwner owner = LineOwner::Window;
    Line->SetName({});
    if (network) {
        // No silence survives TCP: replies are framed by their length, and given
        // the window's least response timeout for the network's own delay.
        Line->SetFraming(links::Framing::Length);
        Line->Master().SetResponseTimeoutMs(MinResponseTimeoutMs);
        // What the far end refused is told after the open's own text.
        const auto notice = [window = QPointer<frmMain>(this)](const QString& text) {
            if (!window)
                return;
            QMetaObject::invokeMethod(
                window,
                [window, text] {
                    window->SetStatus(window->Status->Text() + QStringLiteral("; ") + text);
                },
                Qt::QueuedConnection);
        };
        std::unique_ptr<master::Transport> transport = networkport::Transport(*network, notice);
        const master::Transport& opening = *transport;
        status = Line->Open(std::move(transport), line);
        // A server that refused to set the line leaves it its own.
        if (status == serial::PortStatus::Ok) {
            const bool setsLine = networkport::SetsLine(opening);
            note = networkport::LineNote(network->kind, setsLine);
            if (!setsLine)
                owner = network->kind == net::Kind::ModbusTcp ? LineOwner::Gateway
                                                              : LineOwner::DeviceServer;
        }
    } else {
        Line->SetFraming(links::Framing::Silence);
        status = Line->Open(portText.mid(PortPrefix.size()).toInt(), line);
    }
    SetButtonState();
    if (status == serial::PortStatus::Ok) {
        Port->Opened(
            {portText,
             rate,
             LineEntries(),
             {ui->Combt->currentText(), ui->StopBit->currentText(), ui->Parity->currentText()}},
            note, owner);
        SetStatus(Port->OpenedText());
    } else {
        SetStatus(portText + tr(" 打开失败: ") + OpenFailureText(status));
    }

    QSettings settings = UserSettings();
    settings.beginGroup(SettingsSection);
    // The design's index stays a COM port's.
    if (network) {
        settings.setValue(NetworkPortKey, portText);
    } else {
        settings.setValue(ComPortKey, QString::number(ui->ComboPort->currentIndex()));
        settings.remove(NetworkPortKey);
    }
    settings.setValue(BaudrateKey, QString::number(ui->Combt->currentIndex()));
}

QString frmMain::AuditOperator() const {
    QSettings settings = UserSettings();
    settings.beginGroup(SettingsSection);
    const QString name = settings.value(OperatorKey).toString().trimmed();
    return name.isEmpty() ? audit::SystemUser() : name;
}

void frmMain::AskOperator() {
    bool ok = false;
    const QString name = QInputDialog::getText(
        this, tr("操作员"), tr("修改记录中的操作员 (留空: 系统用户 %1):").arg(audit::SystemUser()),
        QLineEdit::Normal, AuditOperator(), &ok);
    if (!ok)
        return;
    QSettings settings = UserSettings();
    settings.beginGroup(SettingsSection);
    if (name.trimmed().isEmpty() || name.trimmed() == audit::SystemUser())
        settings.remove(OperatorKey);
    else
        settings.setValue(OperatorKey, name.trimmed());
    SetStatus(tr("操作员: %1").arg(AuditOperator()));
}

void frmMain::cmdClosePort_Click() {
    DropRequests();
    Line->CloseNow();
    SetButtonState();
    SetStatus(ui->ComboPort->currentText() + tr(" 已关闭"));
}

void frmMain::oComm_PortLost() {
    // The adapter or the connection went away: the port is closed here, so that
    // 打开 works again once it is back.
    DropRequests();
    Line->CloseNow();
    SetButtonState();
    if (Ports->NetworkAt(ui->ComboPort->currentIndex()))
        SetStatus(ui->ComboPort->currentText() +
                  tr(" 已断开: %1, 请按“打开”重新连接")
                      .arg(serial::PortStatusText(serial::PortStatus::ConnectionLost)));
    else
        SetStatus(ui->ComboPort->currentText() +
                  tr(" 已断开: 设备被拔出或失去连接, 重新连接后请按“打开”"));
}

void frmMain::LineSetting_Changed() {
    Port->ListsChosen();
}

std::array<int, 3> frmMain::LineEntries() const {
    return {ui->Combt->currentIndex(), ui->StopBit->currentIndex(), ui->Parity->currentIndex()};
}

QString frmMain::OpenFailureText(serial::PortStatus failure) const {
    const QString text = serial::PortStatusText(failure, ui->Combt->currentText());
    if (failure != serial::PortStatus::SettingRefused)
        return text;
    return tr("%1 (%2, 停止位 %3, 校验 %4)")
        .arg(text, ui->Combt->currentText(), ui->StopBit->currentText(), ui->Parity->currentText());
}

void frmMain::Reopen(const master::LineSetting& line) {
    const int speed = ui->Combt->findData(line.baud);
    if (speed < 0) {
        SetStatus(master::PortStatusText(master::PortStatus::SpeedNotInTable, line));
        return;
    }
    if (Line->IsOpen()) {
        DropRequests();
        Line->CloseNow();
    }
    ui->Combt->setCurrentIndex(speed);
    ui->StopBit->setCurrentIndex(master::PortEntryOfStopBits(line.stopBits));
    ui->Parity->setCurrentIndex(master::PortEntryOfParity(line.parity));
    cmdOpenPort_Click();
}

void frmMain::SaveProfile() {
    if (Model() < 0) {
        SetStatus(tr("保存参数: 请先选择型号"));
        return;
    }
    // The dialog adds the suffix itself, before it asks about a file there already.
    QFileDialog dialog(this, tr("保存参数"), QString(), tr("参数文件 (*.ini);;所有文件 (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveProfileFile(dialog.selectedFiles().constFirst());
}

bool frmMain::SaveProfileFile(const QString& name) {
    if (Model() < 0) {
        SetStatus(tr("保存参数: 请先选择型号"));
        return false;
    }
    const protocol::profile::Profile profile = protocol::profile::FromFields(Model(), Inputs());
    QString path = name;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".ini");
    QString error;
    if (!protocol::profile::WriteFile(path, profile, error)) {
        SetStatus(tr("保存参数失败: ") + error);
        return false;
    }
    SetStatus(tr("已保存 %1 个参数到 %2").arg(profile.settings.size()).arg(path));
    return true;
}

void frmMain::LoadProfile() {
    const QString path = QFileDialog::getOpenFileName(this, tr("载入参数"), QString(),
                                                      tr("参数文件 (*.ini);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    LoadProfileFile(path);
}

bool frmMain::LoadProfileFile(const QString& path) {
    const protocol::profile::Parsed parsed =
        protocol::profile::ReadFile(path, Model() < 0 ? protocol::ModelNone : Model());
    if (!parsed.Ok()) {
        const protocol::profile::Problem& first = parsed.problems.front();
        SetStatus(first.line > 0
                      ? tr("载入参数失败: 第 %1 行: %2").arg(first.line).arg(first.message)
                      : tr("载入参数失败: ") + first.message);
        return false;
    }
    // The model chooses the lists' entries; nothing is sent.
    if (parsed.profile.model != protocol::ModelNone && parsed.profile.model != Model())
        ui->MODEL_X->setCurrentIndex(parsed.profile.model);
    Binder->Apply(protocol::profile::ToFields(parsed.profile));
    LoadedProfile = parsed.profile;
    WriteProfileAction->setEnabled(true);
    CompareAction->setEnabled(true);
    SetStatus(tr("已载入 %1 个参数, 未发送 (右键菜单: 写入全部参数)")
                  .arg(parsed.profile.settings.size()));
    return true;
}

void frmMain::OpenFinder() {
    if (Finder) {
        Finder->raise();
        Finder->activateWindow();
        return;
    }
    // The finder tries every setting on the window's ports, its own among them,
    // which it leaves alone while the window holds it open.
    if (Line->IsOpen()) {
        DropRequests();
        Line->CloseNow();
        SetButtonState();
        SetStatus(ui->ComboPort->currentText() + tr(" 已关闭, 以便搜索模块"));
    }
    std::vector<int> listed;
    for (int i = 0; i < Ports->ComCount(); ++i)
        listed.push_back(ui->ComboPort->itemText(i).mid(PortPrefix.size()).toInt());
    master::LineSetting current;
    current.baud = ui->Combt->currentData().toInt();
    current.stopBits = master::StopBitsOfPortEntry(ui->StopBit->currentIndex());
    current.parity = master::ParityOfPortEntry(ui->Parity->currentIndex());

    auto* dialog = new frmFind(nullptr, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetWindowState(listed, 0, current);
    std::vector<net::Address> network;
    for (int i = Ports->ComCount(); i < ui->ComboPort->count(); ++i) {
        if (const std::optional<net::Address> address = Ports->NetworkAt(i))
            network.push_back(*address);
    }
    dialog->SetNetworkPorts(network);
    connect(dialog, &frmFind::use, this, [this](const FindChoice& choice) {
        QString why;
        if (frmFind::ApplyTo(this, choice, &why)) {
            BlankModuleFields(*Binder);
            OfferStations(choice.bus, choice.collisions);
            SetStatus(tr("已选用 %1 上的模块: 站 %2, 按“打开”开始")
                          .arg(ui->ComboPort->currentText())
                          .arg(choice.module.station));
        } else {
            SetStatus(why);
        }
    });
    Finder = dialog;
    dialog->show();
}

void frmMain::OpenTrend() {
    if (Trend) {
        Trend->raise();
        Trend->activateWindow();
        return;
    }
    Trend = new frmTrend(
        *Line, [this] { return TrendTarget(); }, this);
    Trend->setAttribute(Qt::WA_DeleteOnClose);
    Trend->show();
}

void frmMain::OpenTrim() {
    if (Trim) {
        Trim->raise();
        Trim->activateWindow();
        return;
    }
    Trim = new frmTrim(
        *Line, timing::SystemClock(), [this] { return TrendTarget(); }, this);
    Trim->setAttribute(Qt::WA_DeleteOnClose);
    Trim->show();
}

void frmMain::OpenCompare() {
    if (Compare) {
        Compare->raise();
        Compare->activateWindow();
        return;
    }
    auto* dialog = new frmCompare(
        *Line, [this] { return CompareSource(); }, this);
    Compare = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->Read();
}

frmCompare::Source frmMain::CompareSource() const {
    frmCompare::Source source;
    const trend::Target target = TrendTarget();
    source.station = target.station;
    source.fine = target.fine;
    source.problem = target.problem;
    if (source.problem.isEmpty() && !target.open)
        source.problem = tr("串口未打开!");
    // The profile loaded, or else what the window's fields hold.
    if (LoadedProfile) {
        source.profile = *LoadedProfile;
        source.name = tr("已载入的参数文件");
    } else {
        source.profile = protocol::profile::FromFields(Model(), Inputs());
        source.name = tr("窗口中的参数");
    }
    if (source.profile.model == protocol::ModelNone)
        source.profile.model = Model();
    if (source.problem.isEmpty() && source.profile.model != Model())
        source.problem =
            tr("参数文件适用于 %1, 请选择该型号").arg(protocol::ModelName(source.profile.model));
    return source;
}

trend::Target frmMain::TrendTarget() const {
    trend::Target target;
    target.model = Model();
    target.fine = Binder->Fine();
    target.open = Port->PortOpen();
    // The module: the trend stops rather than join another's readings to its own.
    target.port = ui->ComboPort->currentText();
    target.id = ui->random_ID->text().trimmed();
    if (target.open) {
        target.line = Port->OpenLine();
    } else {
        target.line.baud = ui->Combt->currentData().toInt();
        target.line.stopBits = master::StopBitsOfPortEntry(ui->StopBit->currentIndex());
        target.line.parity = master::ParityOfPortEntry(ui->Parity->currentIndex());
    }
    if (target.model < 0) {
        target.problem = tr("请先选择型号");
        return target;
    }
    // The station as a button's request would take it, refused alike.
    const std::vector<trend::Request> rows = trend::ReadingRequests(target.model, 1, target.fine);
    if (rows.empty()) {
        target.problem = tr("请先选择型号");
        return target;
    }
    const protocol::Request request = protocol::ComposeRequest(*rows.front().row, Inputs());
    if (request.outcome != protocol::Request::Send) {
        target.problem = request.message.isEmpty() ? tr("地址无效") : request.message;
        return target;
    }
    target.station = request.frame[protocol::kStationAt];
    return target;
}

void frmMain::OfferStations(const std::vector<detect::Module>& modules,
                            const std::vector<detect::Collision>& collisions) {
    if (!FoundStations) {
        FoundStations = ui->Slaveaddr->addAction(style()->standardIcon(QStyle::SP_ArrowDown),
                                                 QLineEdit::TrailingPosition);
        FoundStations->setObjectName(QStringLiteral("FoundStations"));
        FoundStations->setToolTip(tr("总线上找到的站"));
        FoundStations->setMenu(new QMenu(this));
        // The field's own action shows no menu of itself: a click opens it below the field.
        connect(FoundStations, &QAction::triggered, this, [this] {
            FoundStations->menu()->popup(
                ui->Slaveaddr->mapToGlobal(QPoint(0, ui->Slaveaddr->height())));
        });
    }
    QMenu* menu = FoundStations->menu();
    menu->clear();
    BusPort = ui->ComboPort->currentText();
    BusStations.clear();
    for (const detect::Module& module : modules)
        BusStations.emplace_back(module.station, module.line);
    for (const detect::Collision& collision : collisions)
        BusStations.emplace_back(collision.station, collision.line);
    for (const detect::Module& module : modules) {
        QAction* entry = menu->addAction(tr("站 %1  %2  ID %3")
                                             .arg(module.station)
                                             .arg(detect::ModelText(module))
                                             .arg(module.hardwareId));
        // Requests go to the station typed, as ever: choosing one only types it.
        connect(entry, &QAction::triggered, this, [this, module] {
            BlankModuleFields(*Binder);
            ui->Slaveaddr->setText(QString::number(module.station));
            const int model = frmFind::ModelEntry(*ui->MODEL_X, module);
            if (model >= 0 || module.model == protocol::ModelNone)
                ui->MODEL_X->setCurrentIndex(model);
        });
    }
    // Named so that nobody looks for a module there: no request reaches one of them alone.
    for (const detect::Collision& collision : collisions) {
        QAction* entry =
            menu->addAction(tr("站 %1  冲突: 多个模块同时应答").arg(collision.station));
        entry->setEnabled(false);
        entry->setToolTip(collision.proof);
    }
    FoundStations->setVisible(modules.size() + collisions.size() > 1);
}

QString frmMain::StatusText() const {
    return Status->Text();
}

namespace {

// The reads of every parameter, in the order of the window; ReadEveryParameter
// queues those the chosen model has.
using protocol::Op;
constexpr Op EveryRead[] = {
    Op::ReadChannels,
    Op::ReadOffset1,
    Op::ReadOffset2,
    Op::ReadB1,
    Op::ReadB2,
    Op::ReadStation,
    Op::ReadSpeed,
    Op::ReadResistances,
    Op::ReadStopBits,
    Op::ReadParity,
    Op::ReadModuleTemperature,
    Op::ReadId,
    Op::ReadSensorType,
    Op::ReadUpdateSpeed,
};

} // namespace

void frmMain::ReadEveryParameter() {
    if (Model() < 0) {
        SetStatus(tr("读取所有参数: 请先选择型号"));
        return;
    }
    std::vector<BatchRunner::Read> reads;
    for (const Op op : EveryRead) {
        const auto* button = findChild<QPushButton*>(QLatin1String(bindings::ButtonOf(op)));
        // The model's rule enables exactly the parameters it has.
        if (!button || !button->isEnabled())
            continue;
        const protocol::Command& row = protocol::FindRow(op);
        // Nothing can go: told once, as for a button.
        if (!Line->IsOpen()) {
            CommandButton_Click(row);
            return;
        }
        std::optional<requests::Request> request = ComposeButton(row);
        // A refusal that refuses them all (a bad station address) is told once.
        if (!request && reads.empty())
            return;
        if (request)
            reads.push_back({std::move(*request), ShortName(row)});
    }
    Batches->StartReads(std::move(reads));
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Frame2 && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (ui->Frame2->childAt(help->pos())) {
            QToolTip::hideText();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::MODEL_X_Click() {
    SetButtonState();
    const int m = Model();
    if (m == protocol::ModelP || m == protocol::ModelK) {
        ui->sensor_TYPE->clear();
        ui->sensor_TYPE->addItems(protocol::TypeOf(protocol::Field::SensorType, m).entries);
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

// A box without a title of its own carries the program's.
// No waiting request is written while the box's own event loop runs: it goes
// once the box is closed.
void frmMain::ShowMessage(const QString& text, QMessageBox::Icon icon, const QString& title) {
    QMessageBox box(icon, title.isEmpty() ? tr("QTM830 调试软件") : title, text, QMessageBox::Ok,
                    this);
    Line->Queue().Hold();
    box.exec();
    Line->Queue().Release();
}

void frmMain::AddMonitorText(const QString& text) {
    ui->txtMonitor->append(text);
}

void frmMain::AddMonitorText(const QString& text, const QDateTime& when) {
    ui->txtMonitor->append(text, when);
}

QString frmMain::MonitorText() const {
    return ui->txtMonitor->text();
}

void frmMain::Command23_Click() {
    ui->txtMonitor->clear();
}
