// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frmFind.h"
#include "ui/bindings.h"
#include "ui/fit.h"
#include "ui/networkport.h"

#include "ui_frmFind.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <mutex>

namespace {

// The values are column indexes of tableFound, counted from 0, so Port is 0 and Outcome 8. No
// heading is set in this code, so a change of order must be matched in the layout.
enum Column { Port, Device, Speed, ParityColumn, StopColumn, Station, HardwareId, Model, Outcome };

// Names of the window's controls that a choice fills.
constexpr const char* kPortList = "ComboPort";
constexpr const char* kSpeedList = "Combt";
constexpr const char* kStopList = "StopBit";
constexpr const char* kParityList = "Parity";
constexpr const char* kModelList = "MODEL_X";

// The item has no owner until setItem gives it to the table, which then deletes it.
QTableWidgetItem* Cell(const QString& text) {
    return new QTableWidgetItem(text);
}

// The dialog whose scan the network ports' notices belong to; on the window's thread only.
QPointer<frmFind>& ScanningDialog() {
    // A QPointer turns null when its dialog is destroyed, so a notice that arrives late finds no
    // dialog instead of a dangling one.
    static QPointer<frmFind> dialog;
    return dialog;
}

} // namespace

// A finder passed in is borrowed and must outlive the dialog, since the destructor and done()
// still call it. Without one, finder_ points at ownFinder_, and the other methods need not tell
// the two cases apart.
frmFind::frmFind(detect::Finder* finder, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmFind>()), finder_(finder) {
    ui->setupUi(this);
    fit::FitResizable(this);
    if (!finder_) {
        // A child, so that what it tried can be looked at through the dialog.
        ownFinder_ = std::make_unique<detect::Finder>(this);
        // The finder has two owners, the unique_ptr and the QObject parent. The member is
        // destroyed first and takes itself off the parent's list of children, so it is deleted
        // once.
        finder_ = ownFinder_.get();
    }
    // Short columns as wide as their texts; the outcome takes the rest.
    ui->tableFound->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->tableFound->horizontalHeader()->setStretchLastSection(true);
    ui->tableFound->verticalHeader()->hide();
    // Lambdas rather than &frmFind::Start: clicked carries a bool of its own, the checked state,
    // which would otherwise arrive as bus.
    connect(ui->cmdStart, &QPushButton::clicked, this, [this] { Start(false); });
    connect(ui->cmdScanBus, &QPushButton::clicked, this, [this] { Start(true); });
    connect(ui->cmdStop, &QPushButton::clicked, this, &frmFind::Stop);
    connect(ui->cmdUse, &QPushButton::clicked, this, &frmFind::Use);
    connect(ui->tableFound, &QTableWidget::itemSelectionChanged, this, &frmFind::SetButtons);
    // A double click also reaches rows that hold no module, such as a collision; the state of
    // cmdUse, kept by SetButtons, filters them out.
    connect(ui->tableFound, &QTableWidget::itemDoubleClicked, this, [this] {
        if (ui->cmdUse->isEnabled())
            Use();
    });
    connect(finder_, &detect::Finder::progress, this, &frmFind::OnProgress);
    connect(finder_, &detect::Finder::portDone, this, &frmFind::OnPortDone);
    connect(finder_, &detect::Finder::finished, this, &frmFind::OnFinished);
    SetButtons();
}

frmFind::~frmFind() {
    // Only a scan this dialog started; its ports close with it.
    if (finder_->Running())
        finder_->Cancel();
}

// Stores what the next Start reads, so it has no effect on a scan already running.
void frmFind::SetWindowState(std::vector<int> listedPorts, int openPort,
                             std::optional<master::LineSetting> current) {
    listedPorts_ = std::move(listedPorts);
    openPort_ = openPort;
    current_ = current;
    // With nothing listed, every port is the only sensible scope.
    if (listedPorts_.empty())
        ui->optAll->setChecked(true);
}

// Replaces the earlier list. The kind is kept beside the number because Start and LineNote later
// have only the number to go by.
void frmFind::SetNetworkPorts(const std::vector<net::Address>& ports) {
    network_.clear();
    for (const net::Address& address : ports)
        network_.emplace_back(NetworkPortNumber(address), address.kind);
}

// Registers a transport factory under the address's name the first time, and returns the
// remembered number after that. The table is static, so it outlives the dialogs; the mutex covers
// lookup and registration together, so two callers cannot register one name twice.
int frmFind::NetworkPortNumber(const net::Address& address) {
    static std::mutex mutex;
    static QHash<QString, int> numbers;
    const std::lock_guard lock(mutex);
    const QString name = net::AddressName(address);
    // operator[] inserts 0 for a name not seen before, so 0 stands for "not registered yet". The
    // reference is filled in below, before anything else is inserted that could move it.
    int& number = numbers[name];
    if (number != 0)
        return number;
    // What the far end refuses or leaves unanswered is told on the port's row,
    // by the dialog whose scan runs; the window's status line is for its own port.
    const auto notice = [name](const QString& text) {
        // Posted to the application object, because the factory stays registered after a dialog is
        // gone and the notice may come from another thread. The dialog is looked up on delivery,
        // on the window's thread, where notices_ may be touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [name, text] {
                frmFind* dialog = ScanningDialog();
                if (dialog && !dialog->notices_[name].contains(text))
                    dialog->notices_[name] << text;
            },
            Qt::QueuedConnection);
    };
    // Address and notice are captured by value: the factory may be called long after this method
    // has returned.
    number = master::AddPort(name,
                             [address, notice] { return networkport::Transport(address, notice); });
    return number;
}

QString frmFind::LineNote(int port) const {
    const auto it = std::find_if(network_.begin(), network_.end(),
                                 [port](const auto& entry) { return entry.first == port; });
    if (it == network_.end())
        return {};
    // An RFC 2217 port loses its note as soon as notices_ has an entry for its name, so merely
    // inserting an empty entry would silence it too. RtuOverTcp leaves the switch for the text at
    // the end.
    switch (it->second) {
    case net::Kind::Rfc2217:
        // A far end that did not take the line says so itself.
        return notices_.contains(detect::PortName(port)) ? QString() : tr("线路设置在远端设定");
    case net::Kind::ModbusTcp:
        return tr("只改变站号: 线路设置属于网关");
    case net::Kind::RtuOverTcp:
        break;
    }
    return tr("只改变站号: 线路设置属于设备服务器");
}

// Collects the options, clears the last scan's results and starts the finder; rows then arrive
// through OnPortDone and the closing text through OnFinished.
void frmFind::Start(bool bus) {
    if (finder_->Running())
        return;
    detect::Options options;
    options.ports = ui->optAll->isChecked() ? detect::PortsWithDevice() : listedPorts_;
    for (const auto& [port, kind] : network_) {
        options.ports.push_back(port);
        // Ports whose line cannot be set from here are listed a second time, in fixedLinePorts,
        // while staying in ports.
        if (!networkport::SetsLine(kind))
            options.fixedLinePorts.push_back(port);
    }
    options.excludedPort = openPort_;
    options.current = current_;
    options.sweepAll = ui->chkSweep->isChecked();
    options.sweepBus = bus;
    // Rows and found_ must be emptied together: a row's UserRole is an index into found_, and a
    // row left over would pick another module or none.
    ui->tableFound->setRowCount(0);
    notices_.clear();
    // Set before the finder starts, so that the first notices already reach this dialog.
    ScanningDialog() = this;
    found_.clear();
    collisions_.clear();
    if (options.ports.empty()) {
        ui->lblProgress->setText(tr("未发现串口!"));
        return;
    }
    // A range of 0 to 1 shows an empty bar until the first progress arrives; 0 to 0 would show
    // Qt's busy indicator.
    ui->progressScan->setRange(0, 1);
    ui->progressScan->setValue(0);
    ui->lblProgress->setText(network_.empty() ? tr("正在搜索 %1 个串口").arg(options.ports.size())
                                              : tr("正在搜索 %1 个端口").arg(options.ports.size()));
    finder_->Start(options);
    SetButtons();
}

// Leaves the controls alone; the buttons, the closing text and the rows of cancelled ports are
// OnFinished's work.
void frmFind::Stop() {
    finder_->Cancel();
}

// Builds the choice from the first selected row, then gathers its bus by equal port and line
// setting. With stations 7 and 2 on one port at one setting and station 5 there at another speed,
// choosing 7 gives a bus of 2 and 7.
void frmFind::Use() {
    const auto rows = ui->tableFound->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The index is missing on rows for a collision or for a port where nothing was found.
    const QVariant index = ui->tableFound->item(rows.first().row(), Port)->data(Qt::UserRole);
    if (!index.isValid())
        return;
    // A copy, whose bus and collisions start empty because AddRow stores them so; pressing the
    // button again therefore does not double the lists.
    choice_ = found_.at(index.toUInt());
    for (const FindChoice& other : found_) {
        if (other.port == choice_->port && other.module.line == choice_->module.line)
            choice_->bus.push_back(other.module);
    }
    for (const auto& [port, collision] : collisions_) {
        if (port == choice_->port && collision.line == choice_->module.line)
            choice_->collisions.push_back(collision);
    }
    const auto byStation = [](const auto& a, const auto& b) { return a.station < b.station; };
    std::sort(choice_->bus.begin(), choice_->bus.end(), byStation);
    std::sort(choice_->collisions.begin(), choice_->collisions.end(), byStation);
    // The scan is stopped before the signal goes out, so that a receiver does not compete with it
    // for the port.
    finder_->Cancel();
    emit use(*choice_);
    accept();
}

void frmFind::done(int result) {
    // Closing the dialog in any way stops the scan and frees its ports.
    finder_->Cancel();
    QDialog::done(result);
}

// The range is set anew on each call, since a sweep's stations and the candidate count use
// different scales: station 12 puts the bar at 12 of kMaxStation, and the next candidate returns
// it to done of total.
void frmFind::OnProgress(const detect::Progress& progress) {
    // A bus sweep stays on one candidate for all its stations: the bar follows
    // the stations then, as the text does, not a candidate count that stands still.
    if (progress.station > 0) {
        ui->progressScan->setRange(0, detect::kMaxStation);
        ui->progressScan->setValue(progress.station);
    } else {
        ui->progressScan->setRange(0, progress.total);
        ui->progressScan->setValue(progress.done);
    }
    const QString note = LineNote(progress.port);
    ui->lblProgress->setText(note.isEmpty() ? progress.Text()
                                            : QStringLiteral("%1 (%2)").arg(progress.Text(), note));
}

// Collision rows come first, then the modules. A port with neither still gets one row, with a null
// module, so that its status is told.
void frmFind::OnPortDone(const detect::PortResult& result) {
    for (const detect::Collision& collision : result.stationCollisions)
        AddCollisionRow(result, collision);
    if (result.modules.empty() && result.stationCollisions.empty()) {
        AddRow(result, nullptr);
        return;
    }
    for (const detect::Module& module : result.modules)
        AddRow(result, &module);
}

void frmFind::OnFinished() {
    // Ports cut short by "停止" have no row of their own yet.
    bool stopped = false;
    int modules = 0;
    int collisions = 0;
    // Totals are taken from the finder's results, not from the rows, as one port can fill several
    // rows or a row without a module.
    for (const detect::PortResult& result : finder_->Results()) {
        if (result.status == detect::PortResult::Status::Cancelled) {
            stopped = true;
            OnPortDone(result);
        }
        modules += static_cast<int>(result.modules.size());
        collisions += static_cast<int>(result.stationCollisions.size());
    }
    // A completed scan fills the bar whichever range OnProgress set last; a stopped one stays
    // where it was.
    if (!stopped)
        ui->progressScan->setValue(ui->progressScan->maximum());
    QString text;
    // Modules found outrank the stop. A stopped scan with no module and one collision reads "已停止"
    // followed by the collision count.
    if (modules)
        text = tr("找到 %1 个模块, 选中后按“使用”").arg(modules);
    else
        text = stopped ? tr("已停止") : tr("未找到模块");
    if (collisions)
        text += tr("; %1 个站有多个模块同时应答").arg(collisions);
    ui->lblProgress->setText(text);
    // Keeps a selection the user has made. Otherwise the first row with a module is taken, which
    // need not be row 0, as collisions and empty ports have rows too.
    if (modules && ui->tableFound->selectionModel()->selectedRows().isEmpty()) {
        for (int row = 0; row < ui->tableFound->rowCount(); ++row) {
            if (ui->tableFound->item(row, Port)->data(Qt::UserRole).isValid()) {
                ui->tableFound->selectRow(row);
                break;
            }
        }
    }
    // Needed even when no row was selected just now: the end of the scan changes the buttons
    // without a selection signal.
    SetButtons();
}

// The Port cell is set for all rows, which is why other methods use item(row, Port) without a null
// check. With a null line the speed, parity and stop cells stay unset, and item() returns null for
// them.
int frmFind::NewRow(const detect::PortResult& result, const master::LineSetting* line) {
    const int row = ui->tableFound->rowCount();
    ui->tableFound->insertRow(row);
    ui->tableFound->setItem(row, Port, Cell(detect::PortName(result.port)));
    ui->tableFound->setItem(row, Device, Cell(result.device));
    if (line) {
        ui->tableFound->setItem(row, Speed, Cell(QString::number(line->baud)));
        ui->tableFound->setItem(row, ParityColumn, Cell(master::ParityWord(line->parity)));
        ui->tableFound->setItem(row, StopColumn, Cell(QString::number(line->stopBits)));
    }
    return row;
}

// Handles a found module and, with module null, a port without one. An ID of 171 is shown as "171
// (00AB)".
void frmFind::AddRow(const detect::PortResult& result, const detect::Module* module) {
    const int row = NewRow(result, module ? &module->line : nullptr);
    if (module) {
        // The index is read before push_back, so it is the position the new entry is about to
        // take: 0 for the first module.
        ui->tableFound->item(row, Port)->setData(Qt::UserRole, static_cast<uint>(found_.size()));
        found_.push_back({result.port, result.device, *module, {}, {}});
        ui->tableFound->setItem(row, Station, Cell(detect::StationText(*module)));
        // In decimal as the window's ID field shows it; the hex is what a frame carries.
        ui->tableFound->setItem(row, HardwareId,
                                Cell(QStringLiteral("%1 (%2)")
                                         .arg(module->hardwareId)
                                         .arg(module->hardwareId, 4, 16, QLatin1Char('0'))
                                         .toUpper()));
        ui->tableFound->setItem(row, Model, Cell(detect::ModelText(*module)));
    }
    QStringList outcome{detect::StatusText(result)};
    if (const QString note = LineNote(result.port); !note.isEmpty())
        outcome << note;
    // value() adds nothing for an unknown name and, unlike operator[], does not insert it; an
    // inserted entry would make LineNote drop its text.
    outcome << notices_.value(detect::PortName(result.port));
    if (!result.skipped.empty())
        outcome << detect::SkippedText(result);
    // Of the replies that did not hold up, the last one is shown, and just where no module was
    // found.
    if (!module && !result.heard.empty())
        outcome << tr("有应答但不成立: %1 (%2)")
                       .arg(result.heard.back().what,
                            master::SettingText(result.heard.back().line));
    QTableWidgetItem* cell = Cell(outcome.join(QStringLiteral("; ")));
    cell->setToolTip(outcome.join(QLatin1Char('\n')));
    ui->tableFound->setItem(row, Outcome, cell);
}

void frmFind::AddCollisionRow(const detect::PortResult& result,
                              const detect::Collision& collision) {
    // Kept apart from found_, and the row gets no UserRole, so it cannot be chosen; Use picks it
    // up again as part of a chosen module's bus.
    collisions_.push_back({result.port, collision});
    const int row = NewRow(result, &collision.line);
    ui->tableFound->setItem(row, Station, Cell(QString::number(collision.station)));
    QTableWidgetItem* cell = Cell(tr("冲突: 多个模块同时应答 (%1)").arg(collision.proof));
    cell->setToolTip(cell->text());
    ui->tableFound->setItem(row, Outcome, cell);
}

// Derives all states afresh from the finder and the selection, so it can be called at any time.
// cmdUse does not depend on running: a module may be taken mid-scan, and Use then cancels the
// rest.
void frmFind::SetButtons() {
    const bool running = finder_->Running();
    ui->cmdStart->setEnabled(!running);
    ui->cmdScanBus->setEnabled(!running);
    ui->cmdStop->setEnabled(running);
    ui->frameScope->setEnabled(!running);
    const auto rows = ui->tableFound->selectionModel()->selectedRows();
    ui->cmdUse->setEnabled(
        !rows.isEmpty() &&
        ui->tableFound->item(rows.first().row(), Port)->data(Qt::UserRole).isValid());
}

// Works in two passes: first find the controls and look up the entries, then write. A new check
// belongs before the first write, or a refusal would leave the window half changed. A null window
// fails like one that lacks a control.
bool frmFind::ApplyTo(QWidget* window, const FindChoice& choice, QString* why) {
    const auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    auto* ports = window ? window->findChild<QComboBox*>(kPortList) : nullptr;
    auto* speeds = window ? window->findChild<QComboBox*>(kSpeedList) : nullptr;
    auto* stops = window ? window->findChild<QComboBox*>(kStopList) : nullptr;
    auto* parities = window ? window->findChild<QComboBox*>(kParityList) : nullptr;
    auto* station = window ? window->findChild<QLineEdit*>(
                                 QLatin1String(bindings::FieldWidget(protocol::Field::Station)))
                           : nullptr;
    auto* models = window ? window->findChild<QComboBox*>(kModelList) : nullptr;
    if (!ports || !speeds || !stops || !parities || !station || !models)
        return fail(tr("窗口缺少串口设置"));
    if (!ports->isEnabled())
        return fail(tr("串口已打开, 请先关闭"));
    // The speed list's entries carry their bit/s.
    const int speed = speeds->findData(choice.module.line.baud);
    // Turns an index past the end into -1, the value findData gives for a miss: index 3 in a list
    // of three entries becomes -1.
    const auto entry = [](QComboBox* list, int index) {
        return index < list->count() ? index : -1;
    };
    const int stop = entry(stops, master::PortEntryOfStopBits(choice.module.line.stopBits));
    const int parity = entry(parities, master::PortEntryOfParity(choice.module.line.parity));
    const int model = ModelEntry(*models, choice.module);
    // A model entry of -1 is a failure just when the module told its model; otherwise it means
    // that no model is to be shown.
    if (speed < 0 || stop < 0 || parity < 0 ||
        (choice.module.model != protocol::ModelNone && model < 0))
        return fail(tr("窗口的列表中没有 %1").arg(master::SettingText(choice.module.line)));

    const QString portText = detect::PortName(choice.port);
    int port = ports->findText(portText);
    // Adding the entry waits until the checks have passed, so a refused choice does not leave a
    // new port in the list.
    if (port < 0) {
        ports->addItem(portText);
        port = ports->count() - 1;
        ports->setItemData(port, choice.device, Qt::ToolTipRole);
    }
    ports->setCurrentIndex(port);
    speeds->setCurrentIndex(speed);
    stops->setCurrentIndex(stop);
    parities->setCurrentIndex(parity);
    station->setText(QString::number(choice.module.station));
    // In frmMain a changed index runs the model handler, which switches the model's controls; -1
    // leaves no model selected.
    models->setCurrentIndex(model);
    return true;
}

// A told model is looked up by its text. Otherwise the entry shown stays unless the possible
// models exclude it: with 1 and 2 possible, a shown 2 stays and a shown 0 gives -1.
int frmFind::ModelEntry(const QComboBox& models, const detect::Module& module) {
    if (module.model != protocol::ModelNone)
        return models.findText(detect::ModelText(module));
    // The list's entries are the models in their order. A module that said
    // which models it may be (D or H) is shown as none of the others.
    const std::vector<int>& possible = module.possibleModels;
    const int shown = models.currentIndex();
    // An empty list says nothing about the model and a full one rules nothing out, so both keep
    // the entry shown.
    if (possible.empty() || possible.size() >= std::size_t{protocol::kModelCount} ||
        std::find(possible.begin(), possible.end(), shown) != possible.end())
        return shown;
    return -1;
}
