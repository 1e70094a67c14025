// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// RTU bytes over a TCP connection, as a transport under the link: the master
// above frames replies by their length, as no silence survives TCP.
//  - SocketTransport: what every network transport shares: the connection
//    with its timeout and its faults in words, the bytes that came, a loss
//    told once the bytes before it are read, and replies left due across a
//    reconnect.
//  - TcpTransport: the bytes as they are, for a device server in raw mode.
//    Its line settings are the device server's: SetLine changes nothing.

#include "master/transport.h"
#include "net/address.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QTcpSocket;

namespace net {

using master::LineSetting;
using master::PortStatus;

struct Timeouts {
    // For the connection to be made, the host's name resolved included.
    int connectMs = 3000;
    // For the far end's answer to an option (RFC 2217); a far end that lets
    // it pass unanswered is not waited for again on this connection.
    int optionMs = 1000;
};

class SocketTransport : public master::Transport {
public:
    SocketTransport(Address address, Timeouts timeouts);
    ~SocketTransport() override;
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    // Connects, waiting at most the connect timeout: HostNotFound,
    // ConnectionRefused, HostNoAnswer or NetworkFailed when it cannot, and
    // NetworkFailed at once when the stop asks it to (SetStop).
    PortStatus Open() override;
    void Close() override;
    bool Write(const ByteArray& bytes, int timeoutMs) override;
    // After the connection broke: the bytes that came before it, then kLost.
    int Read(std::uint8_t* buf, int len) override;
    void SetNotify(std::function<void()> notify) override;
    void Drop(Flush what) override;
    // Keyed by the address: a device server hands what its line still brings
    // to whoever connects next, so a reply due outlives its connection.
    // The address, as the user types it: "tcp://10.0.0.5:4001".
    QString Name() const override;
    // "the network connection was dropped", not a device gone.
    QString LostText() const override;

    const Address& Where() const { return address_; }
    // What the far end refused or ignored, in words, as it happens (the
    // transport goes on without it); logged as a warning unless set.
    void SetNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }
    // Asked every few milliseconds while connecting: true ends the connect at
    // once (a program interrupted), where the wait would go on to its timeout.
    void SetStop(std::function<bool()> stop) { stop_ = std::move(stop); }
    // The socket's own words for the last network fault, for the log; empty when none.
    const QString& FaultText() const { return faultText_; }

protected:
    // Once connected, before Open returns: what the protocol needs first.
    virtual PortStatus Started() { return PortStatus::Ok; }
    // Takes raw bytes from the connection, appending its data to data.
    virtual void Take(const QByteArray& raw, QByteArray& data) { data.append(raw); }
    // The bytes the connection carries for data.
    virtual QByteArray Encode(const ByteArray& data) const;
    // Sends bytes of the protocol's own; false when the connection refused them.
    bool Send(const QByteArray& raw);
    // Waits, reading what comes, until done() or timeoutMs passed (or the
    // connection broke); done() once more at the end. Nothing is notified
    // meanwhile: data that came is notified once the wait is over.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs);
    void Notice(const QString& text) const;
    const Timeouts& Limits() const { return timeouts_; }
    bool Lost() const { return lost_; }

private:
    PortStatus Connect(QTcpSocket& socket);
    void Pull();
    void OnReadable();
    void OnBroken();
    void NotifyLater();

    Address address_;
    Timeouts timeouts_;
    std::unique_ptr<QTcpSocket, void (*)(QTcpSocket*)> socket_;
    QByteArray data_; // data that came and was not yet read
    bool lost_ = false;
    bool waiting_ = false;
    QString faultText_;
    std::function<void()> notify_;
    std::function<void(const QString&)> notice_;
    std::function<bool()> stop_;
    // Cleared when the transport goes, so that a call it left queued does nothing.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

class TcpTransport : public SocketTransport {
public:
    explicit TcpTransport(Address address, Timeouts timeouts = {})
        : SocketTransport(std::move(address), timeouts) {}
    // The device server's line stays as it set it.
    PortStatus SetLine(const LineSetting& line, bool exactParity) override;
};

// The transport of address's kind: TcpTransport, Rfc2217Transport or ModbusTcpTransport.
std::unique_ptr<SocketTransport> TransportFor(const Address& address, Timeouts timeouts = {});

} // namespace net
