// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A Modbus RTU master on a transport: one request at a time, the reply framed
// by the length its request and its first bytes call for, with a response
// timeout for the first byte, an inter-character timeout, and an overall
// deadline that a chattering line cannot stretch. It runs on the event loop and
// waits in no call but Close; what came of a request arrives with finished.
//
// Late replies are kept out by timing (why, in link/link.h): after an
// unanswered request the master writes no different request at the same speed
// until the line has gone quiet, throwing away what arrives meanwhile; only a
// retry of the same request may take a late reply to an earlier try. The first
// request after Open waits for a frame gap and an adapter's latency of quiet
// (24 ms at 9600 bit/s), for what the port's last owner asked; and Close keeps
// the port while a reply given up may still come, so that it lands here and
// not with the next owner.

#include "codec/bytes.h"
#include "master/transport.h"
#include "protocol/replycheck.h"
#include "serial/portstatus.h"
#include "timing/clock.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace master {

// Milliseconds that count characters take on the line: a start bit, 8 data
// bits, the parity bit if any and the stop bits each.
double CharactersMs(const LineSetting& line, double count);
// The silence that ends a frame: 3.5 characters, and above 19200 bit/s the fixed
// 1.75 ms that Modbus recommends for serial lines.
double FrameGapMs(const LineSetting& line);
// "9600-N-1", "38400-E-2".
QString SettingText(const LineSetting& line);
// "None", "Odd" or "Even", as the window's parity list shows them.
QString ParityWord(Parity parity);
// The parity of an entry of the module's parity list (NONE, ODD, EVEN in
// that order); None for an entry beyond it.
Parity ParityOfEntry(int entry);

// The module keeps its line as entries of its own lists; a PC port is set to
// a line. These are the one way between them, for the window, the finder and
// qtm830ctl alike. A PC port cannot send 1.5 stop bits; a module that expects
// 1.5 reads a PC's 2, so 2 stand in for them: whether they do for an entry of
// the module's stop-bit list (1.0, 1.5, 2.0).
bool StopBitsStandIn(int entry);
// The line a module's speed, stop-bit and parity entries name; nullopt when
// an entry names none a PC port can be set to.
std::optional<LineSetting> LineOfEntries(int speedEntry, int stopEntry, int parityEntry);

// The line after a restart that takes the module's speed, stop-bit and parity
// registers as written (nullopt: not written, so as current is).
LineSetting LineAfterWrites(const LineSetting& current, std::optional<std::uint16_t> speed,
                            std::optional<std::uint16_t> stop, std::optional<std::uint16_t> parity);

// The PC's own lists: stop bits "1", "2" and parity "None", "Odd", "Even".
int StopBitsOfPortEntry(int index);
int PortEntryOfStopBits(int stopBits);
Parity ParityOfPortEntry(int index);
int PortEntryOfParity(Parity parity);

// A read of count holding registers from address, CRC included.
ByteArray ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count = 1);

using serial::PortStatusText;
// The status of a port asked to carry line: a speed it refuses is named.
QString PortStatusText(PortStatus status, const LineSetting& line);

// What came of one request.
struct Exchange {
    enum class Outcome {
        Reply,    // bytes arrived: check says what they are
        NoReply,  // nothing within the response timeout
        LineBusy, // bytes kept coming that make no frame, until the exchange's deadline
        Lost,     // the device went away; the master has closed the port
    };
    Outcome outcome = Outcome::NoReply;
    ByteArray request;
    ByteArray received;            // trailing bytes included, up to Master::kKeptBytes
    std::size_t receivedCount = 0; // also those beyond the kept ones
    // Bytes thrown away while the request waited for a quiet line (a late reply,
    // noise), and the replies to other requests that the transport threw away
    // during it (Transport::TakeDiscarded); when the first came, in ms after the
    // earlier unanswered request's write (-1: none, or no earlier request).
    std::size_t discarded = 0;
    double discardedFromMs = -1;
    // How long the request waited for quiet; false when the wait was cut short.
    double quietMs = 0;
    bool quietReached = true;
    protocol::ReplyCheck check;
    // Milliseconds from the write: until the request had left the line, until
    // the first and the last byte received (-1 when none), and until the end.
    double requestMs = 0;
    double firstByteMs = -1;
    double lastByteMs = -1;
    double elapsedMs = 0;

    bool Answered() const { return outcome == Outcome::Reply && check.Answers(); }
    // Retrying on a line that made no frame within the deadline is no use.
    bool Busy() const { return outcome == Outcome::LineBusy; }
    std::optional<std::uint16_t> Register(std::size_t index) const;
};

// "line busy: 1,400 bytes in 0.5 s that make no frame", the count grouped as
// the user's locale groups thousands.
QString LineBusyText(const Exchange& exchange);

class Master : public QObject {
    Q_OBJECT

public:
    // libmodbus's default response timeout; a slow module may need more.
    static constexpr int kDefaultResponseTimeoutMs = 500;
    // What a USB serial adapter may hold received bytes back before handing them
    // on (FTDI's latency timer is 16 ms): the automatic inter-character timeout
    // allows it on top of the frame gap.
    static constexpr double kAdapterLatencyMs = 20;
    // Beyond twice a request's own time, before its unsent bytes are dropped.
    static constexpr int kWriteSlackMs = 100;
    // What a module may take, beyond the 3.5 characters of silence by which it
    // knows the request has ended, before its reply begins. qtm830-sim answers
    // within a few milliseconds of that silence at every speed; slow modules are
    // said to need 100 to 200 ms.
    static constexpr int kTurnaroundAllowanceMs = 100;
    static constexpr std::size_t kMaxFrameBytes = 256; // of an RTU frame
    // The rest of what an exchange receives is only counted: a flood costs no memory.
    static constexpr std::size_t kKeptBytes = 4096;

    // Every time it keeps, waits or stamps is on clock.
    explicit Master(QObject* parent = nullptr);
    explicit Master(timing::Clock& clock, QObject* parent = nullptr);
    ~Master() override;

    // Opens the port (numbered, or a transport the master then owns) and sets its
    // line; Ok, or why not (closed then). With exact parity (the default) a
    // parity the device does not carry counts as refused; without, such a port
    // sends framed without parity, as the window does.
    PortStatus Open(int port, const LineSetting& line);
    PortStatus Open(std::unique_ptr<Transport> transport, const LineSetting& line);
    // A request in flight is abandoned.
    PortStatus SetLine(const LineSetting& line);
    void SetExactParity(bool exact) { exactParity_ = exact; }
    // Abandons any request and closes the port, after waiting out, blocking on
    // its clock, a reply given up that may still come (ReplyDueMs).
    void Close();
    // Closes at once, for a caller that must not wait (a window cancelling a
    // sweep): the reply still due is left to the port's next master in this
    // program, whose first request waits until it can no longer come.
    void CloseNow();
    bool IsOpen() const { return transport_ != nullptr; }
    // The serial port's number; 0 when closed or on another transport.
    int Port() const { return transport_ ? transport_->Port() : 0; }

    // From the moment the request has left the line to its reply's first byte.
    void SetResponseTimeoutMs(double ms) { responseTimeoutMs_ = ms; }
    double ResponseTimeoutMs() const { return responseTimeoutMs_; }
    // The longest silence between a reply's bytes before the reply counts as
    // ended; nullopt for automatic: the frame gap plus kAdapterLatencyMs.
    void SetInterCharTimeoutMs(std::optional<double> ms) { interCharMs_ = ms; }
    double InterCharTimeoutMs() const;
    // The quiet awaited after an unanswered request; nullopt for the module's
    // silence and the whole turnaround allowance. A sweep of stations, whose
    // every request names another station, needs no more than its own allowance.
    void SetQuietSpanMs(std::optional<double> ms) { quietSpanMs_ = ms; }

    // How long a reply given up may still take to come and end, in ms from now.
    double ReplyDueMs() const;
    // The quiet the first request after Open waits for: the frame gap and
    // kAdapterLatencyMs (the automatic inter-character timeout).
    double DrainQuietMs() const;

    // Sends a request whose reply the reply check can frame (03, 06 or 10), after
    // the quiet it must wait for; finished comes once it is answered, timed out,
    // ended by its deadline or the port is lost. False, with nothing sent, when
    // the port is not open, a request is in flight, the request is not such a
    // frame, or the port refused the bytes.
    bool Send(const ByteArray& request);
    // The whole time an exchange may take once sent, whatever the line does.
    double DeadlineMs(const ByteArray& request) const;
    bool Busy() const { return busy_; }
    // Abandons the request in flight: no finished signal, late bytes dropped.
    void Cancel();

signals:
    void finished(const master::Exchange& exchange);

private:
    void OnBytes();
    // A request is out and its bytes, read now, have not ended it.
    bool StillAwaiting();
    void OnTimeout();
    void OnDeadline();
    void OnQuiet();
    bool Write();
    enum class DueReply { WaitOut, Drop, HandOn };
    void Shut(DueReply due);
    void Finish(Exchange::Outcome outcome);
    // Milliseconds since the request was written.
    double Now() const;
    // The silence to wait after an unanswered request: a module's silence and
    // turnaround; a reply that begins within it is waited for to its end.
    double QuietSpanMs() const;
    double ReplyWireMs(const ByteArray& request) const;
    void Take(const std::uint8_t* bytes, int n);
    // Bytes kept arriving through most of the wait for a reply.
    bool Chattering() const;

    timing::Clock& clock_;
    std::unique_ptr<Transport> transport_;
    QString name_; // the transport's, for the log: it outlasts the transport's close
    LineSetting line_;
    bool exactParity_ = true;
    double responseTimeoutMs_ = kDefaultResponseTimeoutMs;
    std::optional<double> interCharMs_;
    bool busy_ = false;
    Exchange current_;
    timing::Timer limit_;    // response timeout, then inter-character timeout
    timing::Timer deadline_; // the exchange's overall limit
    timing::Timer quiet_;    // the wait for a quiet line before a request is written
    bool waiting_ = false;   // a request waits for quiet before it is written

    // The last request that went unanswered: its tries' times, and the line.
    struct Tries {
        ByteArray request;
        LineSetting line;
        std::vector<double> unanswered;
    } tries_;
    std::optional<double> quietSpanMs_;
    // Times on the clock. Until quietUntil_ no different request is written.
    static constexpr double kLongAgo = -1e9;
    double quietUntil_ = kLongAgo;
    double quietStartedAt_ = 0;
    double waitUntil_ = 0; // the request waiting for quiet waits at least this long
    double openedAt_ = 0;
    double handedDueUntil_ = 0; // a reply the port's last master here left due
    bool lineBusy_ = false;     // the last request ended on a line that never fell quiet
    bool drained_ = true;       // false until the first request after Open
    double sentAt_ = 0;
    double lastByteAt_ = kLongAgo;
    // Bytes that arrived while no request was out: thrown away before the next.
    std::size_t stray_ = 0;
    double strayFromAt_ = -1;
};

} // namespace master

Q_DECLARE_METATYPE(master::Exchange)
