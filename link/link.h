// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One link per open line: the transport (a serial port by number, or any
// master::Transport), the framing policy, the one request queue with its
// retries, and the one signal of raw traffic that -v, the window's monitor and
// the session log all read. Every user of the line (the window, the finder,
// qtm830ctl) talks through a link and none keeps a port or a queue beside it.
//
// Two framings:
//  - Length, for qtm830ctl and the finder: a master frames each reply by the
//    length its request calls for and times it out itself (Master() sets its
//    timeouts).
//  - Silence, the window's rhythm: the window's port object (cComm) polls every
//    50 ms and ends a burst after 100 ms of silence; the link lets the line
//    settle 300 ms more before it hands the burst to the queue, which times
//    each request out (ResponseTimeoutMs).
//
// Late replies. A read's reply names no register, so a late reply to a read of
// B1 passes for the reply to a read of the station: only timing tells them
// apart, and each framing keeps to the rule its timing allows.
//  - Length keeps them out: after an unanswered request (and after Open, for
//    what the port's last owner asked) the master writes no different request
//    until the line has been quiet long enough for the reply to have come, and
//    Close waits out a reply still due. qtm830ctl reports values, so a late
//    reply must never become one.
//  - Silence takes one in: the window shows the design's "late reply" for a
//    reply that settles after its request was given up and before anything
//    else was written (the queue's late signal), and a write throws away what
//    came before it. The window's user sees every burst, and its rhythm of
//    polls cannot wait out a quiet span without changing the design's timing.
//
// The namespace is "links", not "link": POSIX declares a function link() in
// <unistd.h>, and a namespace of that name cannot share the global scope with it.

#include "codec/bytes.h"
#include "master/master.h"
#include "requests/burst.h"
#include "requests/queue.h"
#include "serial/portstatus.h"
#include "timing/clock.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class cComm;

namespace links {

enum class Framing {
    Length,  // by the length a reply's request calls for (a master)
    Silence, // by silence, in the window's rhythm (the window's port object)
};

using master::LineSetting;

// One entry of the raw traffic, in the order it happened on the line.
struct Traffic {
    enum class Kind {
        Sent,      // a request was written
        Received,  // a burst as framed, whole; Frame and Invalid follow with its verdict
        Frame,     // a piece of that burst that is a valid frame
        Invalid,   // a piece of that burst that makes no frame: why
        NoReply,   // nothing came for the request on the line within its timeout
        Discarded, // bytes thrown away before a request was written (a late reply, noise)
    };
    Kind kind = Kind::Sent;
    ByteArray bytes;
    QDateTime at; // the write, the burst's last byte, the giving up
    // Milliseconds from the write: Received, until the last byte; NoReply,
    // until it was given up. -1 where the framing does not reckon them
    // (Silence: its burst is stamped by the poll).
    double ms = -1;
    requests::Invalid why = requests::Invalid::None; // Invalid, Discarded
    std::size_t count = 0; // Discarded: how many; a master only counts them, bytes holds none
    // The request on the line then, if any; valid only while the signal is delivered.
    const requests::Request* request = nullptr;
};

class Link : public QObject, private requests::Line {
    Q_OBJECT

public:
    // Silence: the window's rhythm (see ResponseTimeoutMs).
    static constexpr int kSettleIntervalMs = 300; // after a burst ended, before it is judged
    static constexpr int kMinResponseTimeoutMs = 1000;
    static constexpr int kMaxResponseTimeoutMs = 3000;
    // What the window waits after every reply before it judges it, however its
    // polls fall: the silence that ends a burst and the settle.
    static int ReplySettleMs();
    // The longest the window waits for the reply to a request of requestBytes
    // on line before it reports no reply: the frames' wire time, the module's
    // turnaround and the window's own rhythm of poll, silence and settle, at
    // least 1 s and at most 3 s.
    static int ResponseTimeoutMs(const LineSetting& line, std::size_t requestBytes,
                                 std::size_t replyBytes);

    // Framing, timeouts and the traffic's stamps reckon by clock (the machine's unless given).
    explicit Link(Framing framing, QObject* parent = nullptr);
    Link(Framing framing, timing::Clock& clock, QObject* parent = nullptr);
    ~Link() override; // closes, as Close

    Framing Mode() const { return framing_; }
    // The framing the next Open takes; only while closed. The window frames a
    // network port by length: no silence survives TCP.
    void SetFraming(Framing framing);

    // Opens port (the serial layer's number) at line; Ok, or why not (closed then).
    serial::PortStatus Open(int port, const LineSetting& line);
    // Opens on another byte stream (a test's scripted line, a network
    // connection); Port() is then the transport's number, if any.
    serial::PortStatus Open(std::unique_ptr<master::Transport> transport, const LineSetting& line);
    // Another line on the open port; the requests are abandoned.
    serial::PortStatus SetLine(const LineSetting& line);
    // Drops every request and closes; Length waits out a reply still due first
    // (blocking), CloseNow leaves it to the port's next link in this program.
    void Close() { Shut(true); }
    void CloseNow() { Shut(false); }
    bool IsOpen() const;
    int Port() const { return port_; }
    const LineSetting& Line() const { return line_; }
    // How the traffic names the port: "COM3" unless set (qtm830ctl: as typed).
    QString Name() const;
    void SetName(const QString& name) { name_ = name; }

    requests::Queue& Queue() { return queue_; }
    // Submits the request timed as the framing needs: Length, by the master;
    // Silence, by ResponseTimeoutMs, waited once more while a reply is
    // arriving. Returns its id.
    std::uint64_t Submit(requests::Request request, bool replaceSame = false);
    // One request, waited for in an event loop of its own; NotSent when Abandon
    // (an interrupt's hook) gave it up.
    requests::Outcome Ask(requests::Request request);
    // Drops every request, also the one on the line, whose reply is then no
    // reply to the next; nothing finishes.
    void Abandon();

    // Length only, for its timeouts; Silence only, the window's port object.
    master::Master& Master() { return (Q_ASSERT(master_), *master_); }
    cComm& Comm() { return (Q_ASSERT(comm_), *comm_); }
    // Silence: whether a received burst waits to be judged.
    bool ReplyPending() const;

    // A request of frame, written again up to retries times after no reply or
    // a damaged one.
    static requests::Request Asked(ByteArray frame, int retries);
    // A request's outcome as one line, in qtm830ctl's words.
    static QString Why(const requests::Outcome& outcome);

signals:
    void traffic(const links::Traffic& entry);
    // The device went away. Length: the master has closed the port and the
    // request on it ended as a LineFault. Silence: the port object stays open,
    // reads nothing and refuses writes until closed.
    void lost();
    void settled(); // Silence: a burst has settled and gone to the queue
    void abandoned();

private:
    bool Write(const ByteArray& frame) override;
    bool Receiving() const override;
    void Emit(Traffic entry);
    // Keeps the port and line an open or a new line that came to status took.
    serial::PortStatus Opened(serial::PortStatus status, int port, const LineSetting& line);
    void Shut(bool waitOutDue);
    void OnExchange(const master::Exchange& exchange);
    // Silence: the port object's burst ended; the settle is over.
    void OnBurst();
    void OnSettled();
    void InitLength();
    // The framings' own halves of the calls above (link/silence.cpp).
    void InitSilence();
    serial::PortStatus OpenSilence(int port, const LineSetting& line);
    serial::PortStatus OpenSilence(std::unique_ptr<master::Transport> device,
                                   const LineSetting& line);
    void CloseSilence();
    bool WriteSilence(const ByteArray& frame);
    void TimeBySilence(requests::Request& request) const;

    Framing framing_;
    int port_ = 0;
    LineSetting line_;
    QString name_;
    QString lostText_; // Length: the transport's words for its going away, if its own
    timing::Clock& clock_;
    // Children, so that the window's tests find them by name among its own.
    timing::Timer poll_;   // Silence: handed to the port object, which polls on it
    timing::Timer settle_; // Silence: the 300 ms after a burst
    // After the timers: the port object stops its poll timer when it goes.
    std::unique_ptr<master::Master> master_;
    std::unique_ptr<cComm> comm_;
    std::unique_ptr<master::Transport> device_; // Silence: the port object's, when not a port
    requests::Queue queue_;
    int epoch_ = 0; // abandoned requests so far
};

} // namespace links

Q_DECLARE_METATYPE(links::Traffic)
