// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The network ports of the window's port list: the dialog "添加网络端口…" that
// names one, the list of them the settings store keeps (read and written here
// only), and the port list itself, which shows them after the COM ports.

#include "master/transport.h"
#include "net/address.h"

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;

namespace Ui {
class NetworkPortDialog;
}

namespace networkport {

// The store keeps at most this many network ports. A name is at most
// kMaxNameLength characters: the longest scheme, a host name of DNS's 253
// and ":65535", with room to spare; a longer entry is no port of this tool.
inline constexpr int kMaxPorts = 32;
inline constexpr int kMaxNameLength = 300;

struct Stored {
    std::vector<net::Address> ports;
    // Why each entry of the store was not taken, in the window's language.
    QStringList refused;
};

// The network ports the store keeps, each once, in the order kept; an entry
// that is no network port, a second one of a port, one too long or beyond
// kMaxPorts is refused, each with why.
Stored Read();
// Keeps ports, in this order, as the store's list.
void Write(const std::vector<net::Address>& ports);

// The transport a link opens on address; notice tells what its far end
// refused or ignored (an RFC 2217 option), as it happens.
std::unique_ptr<master::Transport> Transport(const net::Address& address,
                                             std::function<void(const QString&)> notice);
// Whether the window sets the line at the far end (RFC 2217); otherwise the
// line belongs to the device server or gateway and the lists only name it.
bool SetsLine(net::Kind kind);
// Whether the open transport does: an RFC 2217 server that took COM-PORT-OPTION.
bool SetsLine(const master::Transport& transport);
// What the window says beside the line it shows for a port of kind, whose
// line the window sets or not.
QString LineNote(net::Kind kind, bool setsLine);

} // namespace networkport

// "添加网络端口…": the kind, host and port of one network port. Its OK takes
// only what net::ParseAddress takes, and the dialog shows net's reason for
// anything else.
class NetworkPortDialog : public QDialog {
    Q_OBJECT

public:
    explicit NetworkPortDialog(QWidget* parent = nullptr);
    ~NetworkPortDialog() override;

    // The port the fields name; nullopt, with net's reason in *error, when none.
    std::optional<net::Address> Named(QString* error = nullptr) const;

private:
    void KindChosen(int index);
    void Check();

    std::unique_ptr<Ui::NetworkPortDialog> ui;
};

// The window's port list: the COM ports the serial layer lists, as the design
// has them, then the network ports the store keeps, then "添加网络端口…",
// which opens the dialog and never stays chosen.
class PortList : public QObject {
    Q_OBJECT

public:
    // dialogParent: the window the dialog belongs to.
    PortList(QComboBox& combo, QWidget& dialogParent);

    // Lists comPorts (each a name and the device behind it), then the rest.
    void List(const std::vector<std::pair<QString, QString>>& comPorts);
    int ComCount() const { return comCount_; }
    // The network port at entry index; nullopt for a COM port or none.
    std::optional<net::Address> NetworkAt(int index) const;
    // Chooses the network port named name, as a store or the user wrote it;
    // false when the list has none.
    bool Choose(const QString& name);
    // The dialog, as "添加网络端口…" opens it: a port accepted is kept and chosen.
    void Add();

signals:
    // Store entries refused, in words, once per change of what is refused.
    void refused(const QString& text);

private:
    void OnIndexChanged(int index);
    bool IsAddEntry(int index) const;

    QComboBox& combo_;
    QWidget& dialogParent_;
    std::vector<std::pair<QString, QString>> comPorts_;
    int comCount_ = 0;
    int previous_ = -1; // the entry chosen before "添加网络端口…"
    bool listing_ = false;
    QString lastRefused_;
};
