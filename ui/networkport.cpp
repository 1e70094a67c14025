// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/networkport.h"

#include "net/rfc2217transport.h"
#include "net/tcptransport.h"
#include "protocol/settings.h"
#include "ui/portcombobox.h"
#include "ui_networkport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <array>

namespace networkport {

namespace {

// Beside the COM port index of the design, a list of the store's own.
const QString SettingsSection = QStringLiteral("Config");
const QString NetworkPortsKey = QStringLiteral("NetworkPorts");

// A refused entry is named in a message by its first characters only.
constexpr int kShownNameLength = 60;

QString Shown(const QString& name) {
    return name.size() > kShownNameLength ? name.left(kShownNameLength) + QChar(0x2026) : name;
}

} // namespace

Stored Read() {
    Stored stored;
    QSettings settings = UserSettings();
    settings.beginGroup(SettingsSection);
    const QVariant value = settings.value(NetworkPortsKey);
    if (!value.isValid())
        return stored;
    // A list, or one name, as QSettings keeps a list of one; anything else
    // (a number, a map) names no port.
    if (!value.canConvert<QStringList>()) {
        stored.refused << NetworkPortDialog::tr("已保存的网络端口列表无法读取, 未采用");
        return stored;
    }
    const QStringList entries = value.toStringList();
    // Only the first entries are looked at: a store that holds thousands costs
    // no more than one that holds a few.
    const qsizetype examined = std::min<qsizetype>(entries.size(), kMaxPorts);
    for (qsizetype i = 0; i < examined; ++i) {
        const QString& entry = entries[i];
        QString why;
        std::optional<net::Address> address;
        if (entry.size() > kMaxNameLength)
            why = NetworkPortDialog::tr("长于 %1 个字符").arg(kMaxNameLength);
        else
            address = net::ParseAddress(entry, &why);
        if (address &&
            std::find(stored.ports.begin(), stored.ports.end(), *address) != stored.ports.end()) {
            address.reset();
            why = NetworkPortDialog::tr("重复");
        }
        if (address)
            stored.ports.push_back(*address);
        else
            stored.refused << NetworkPortDialog::tr("已保存的网络端口 \"%1\" 未采用: %2")
                                  .arg(Shown(entry), why);
    }
    if (entries.size() > examined)
        stored.refused << NetworkPortDialog::tr("已保存的网络端口多于 %1 项, 其余 %2 项未采用")
                              .arg(kMaxPorts)
                              .arg(entries.size() - examined);
    return stored;
}

void Write(const std::vector<net::Address>& ports) {
    QStringList names;
    for (const net::Address& address : ports)
        names << net::AddressName(address);
    QSettings settings = UserSettings();
    settings.beginGroup(SettingsSection);
    settings.setValue(NetworkPortsKey, names);
}

std::unique_ptr<master::Transport> Transport(const net::Address& address,
                                             std::function<void(const QString&)> notice) {
    std::unique_ptr<net::SocketTransport> transport = net::TransportFor(address);
    transport->SetNotice(std::move(notice));
    return transport;
}

bool SetsLine(net::Kind kind) {
    return kind == net::Kind::Rfc2217;
}

bool SetsLine(const master::Transport& transport) {
    const auto* rfc2217 = dynamic_cast<const net::Rfc2217Transport*>(&transport);
    return rfc2217 && rfc2217->SetsLine();
}

QString LineNote(net::Kind kind, bool setsLine) {
    if (setsLine)
        return NetworkPortDialog::tr("已在远端设定");
    switch (kind) {
    case net::Kind::ModbusTcp:
        return NetworkPortDialog::tr("网关的线路设置, 本软件不改变");
    case net::Kind::Rfc2217:
    case net::Kind::RtuOverTcp:
        break;
    }
    return NetworkPortDialog::tr("设备服务器的线路设置, 本软件不改变");
}

} // namespace networkport

namespace {

// The kinds in the order of the dialog's list.
constexpr std::array kKinds = {net::Kind::RtuOverTcp, net::Kind::Rfc2217, net::Kind::ModbusTcp};
// The port each kind is most often served on: a device server's first raw
// port (4001 on the common ones), ser2net's RFC 2217 examples, Modbus TCP's own.
constexpr std::array<int, kKinds.size()> kUsualPorts = {4001, 2217, 502};

} // namespace

NetworkPortDialog::NetworkPortDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::NetworkPortDialog>()) {
    ui->setupUi(this);
    // Qt's own words for these would stay English in a Chinese window.
    ui->buttons->button(QDialogButtonBox::Ok)->setText(tr("添加"));
    ui->buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(ui->cmbKind, &QComboBox::currentIndexChanged, this, &NetworkPortDialog::KindChosen);
    connect(ui->txtHost, &QLineEdit::textChanged, this, &NetworkPortDialog::Check);
    connect(ui->txtPort, &QLineEdit::textChanged, this, &NetworkPortDialog::Check);
    KindChosen(ui->cmbKind->currentIndex());
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The kind is most often the first; the host is always to be typed.
    ui->txtHost->setFocus();
}

NetworkPortDialog::~NetworkPortDialog() = default;

void NetworkPortDialog::KindChosen(int index) {
    if (index < 0 || index >= int(kKinds.size()))
        return;
    // The usual port of the kind, unless one of the user's own is typed.
    const QString port = ui->txtPort->text();
    const bool usual = port.isEmpty() || std::find(kUsualPorts.begin(), kUsualPorts.end(),
                                                   port.toInt()) != kUsualPorts.end();
    if (usual)
        ui->txtPort->setText(QString::number(kUsualPorts[std::size_t(index)]));
    static const std::array<const char*, kKinds.size()> kLineTexts = {
        QT_TR_NOOP("波特率、校验和停止位是设备服务器的: 主窗口中请选择与之相同的"),
        QT_TR_NOOP("波特率、校验和停止位由本软件在远端设定"),
        QT_TR_NOOP("波特率、校验和停止位是网关的: 主窗口中请选择与之相同的"),
    };
    ui->lblLine->setText(tr(kLineTexts[std::size_t(index)]));
    Check();
}

std::optional<net::Address> NetworkPortDialog::Named(QString* error) const {
    const int kind = std::max(0, ui->cmbKind->currentIndex());
    QString host = ui->txtHost->text().trimmed();
    // An IPv6 address as typed, without the brackets its name needs.
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    return net::ParseAddress(net::SchemeOf(kKinds[std::size_t(kind)]) + QStringLiteral("://") +
                                 host + u':' + ui->txtPort->text().trimmed(),
                             error);
}

void NetworkPortDialog::Check() {
    QString why;
    const std::optional<net::Address> address = Named(&why);
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(address.has_value());
    ui->lblResult->setText(
        address ? NetworkPortDialog::tr("将添加: %1").arg(net::AddressName(*address)) : why);
}

PortList::PortList(QComboBox& combo, QWidget& dialogParent)
    : QObject(&combo), combo_(combo), dialogParent_(dialogParent) {
    connect(&combo_, &QComboBox::currentIndexChanged, this, &PortList::OnIndexChanged);
}

void PortList::List(const std::vector<std::pair<QString, QString>>& comPorts) {
    comPorts_ = comPorts;
    const networkport::Stored stored = networkport::Read();
    listing_ = true;
    combo_.clear();
    for (const auto& [name, device] : comPorts) {
        combo_.addItem(name);
        // Names the device behind the number, so COM1 and COM2 can be told apart.
        combo_.setItemData(combo_.count() - 1, device, Qt::ToolTipRole);
    }
    comCount_ = combo_.count();
    for (const net::Address& address : stored.ports) {
        const QString name = net::AddressName(address);
        combo_.addItem(name);
        combo_.setItemData(combo_.count() - 1, name, PortComboBox::kNetworkRole);
        combo_.setItemData(
            combo_.count() - 1,
            name + QStringLiteral(": ") +
                networkport::LineNote(address.kind, networkport::SetsLine(address.kind)),
            Qt::ToolTipRole);
    }
    combo_.addItem(NetworkPortDialog::tr("添加网络端口…"));
    combo_.setItemData(combo_.count() - 1, QString(), PortComboBox::kNetworkRole);
    combo_.setCurrentIndex(-1);
    // A network port's name is longer than the design's list is wide: the
    // drop-down shows every entry whole.
    const QFontMetrics fm = combo_.view()->fontMetrics();
    int widest = 0;
    for (int i = 0; i < combo_.count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(combo_.itemText(i)));
    combo_.view()->setMinimumWidth(widest + 2 * fm.averageCharWidth() +
                                   combo_.view()->verticalScrollBar()->sizeHint().width());
    listing_ = false;
    previous_ = -1;

    const QString text = stored.refused.isEmpty() ? QString()
                         : stored.refused.size() == 1
                             ? stored.refused.constFirst()
                             : NetworkPortDialog::tr("%1 (另有 %2 项未采用)")
                                   .arg(stored.refused.constFirst())
                                   .arg(stored.refused.size() - 1);
    if (text != lastRefused_) {
        lastRefused_ = text;
        for (const QString& why : stored.refused)
            qWarning().noquote() << why;
        if (!text.isEmpty())
            emit refused(text);
    }
}

std::optional<net::Address> PortList::NetworkAt(int index) const {
    if (index < comCount_ || index >= combo_.count() || IsAddEntry(index))
        return std::nullopt;
    return net::ParseAddress(combo_.itemData(index, PortComboBox::kNetworkRole).toString());
}

bool PortList::Choose(const QString& name) {
    const std::optional<net::Address> wanted = net::ParseAddress(name);
    if (!wanted)
        return false;
    for (int i = comCount_; i < combo_.count(); ++i) {
        if (NetworkAt(i) == wanted) {
            combo_.setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool PortList::IsAddEntry(int index) const {
    if (index < 0 || index >= combo_.count())
        return false;
    const QVariant data = combo_.itemData(index, PortComboBox::kNetworkRole);
    return data.isValid() && data.toString().isEmpty();
}

void PortList::OnIndexChanged(int index) {
    if (listing_)
        return;
    if (!IsAddEntry(index)) {
        previous_ = index;
        return;
    }
    // The list goes back at once; the dialog opens once the list's own event is over.
    combo_.setCurrentIndex(previous_);
    QMetaObject::invokeMethod(this, &PortList::Add, Qt::QueuedConnection);
}

void PortList::Add() {
    NetworkPortDialog dialog(&dialogParent_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::optional<net::Address> address = dialog.Named();
    if (!address)
        return;
    networkport::Stored stored = networkport::Read();
    if (std::find(stored.ports.begin(), stored.ports.end(), *address) == stored.ports.end()) {
        if (int(stored.ports.size()) >= networkport::kMaxPorts) {
            emit refused(NetworkPortDialog::tr("最多保存 %1 个网络端口, %2 未添加")
                             .arg(networkport::kMaxPorts)
                             .arg(net::AddressName(*address)));
            return;
        }
        stored.ports.push_back(*address);
        networkport::Write(stored.ports);
    }
    List(comPorts_);
    Choose(net::AddressName(*address));
}
