// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "protocol/commands.h"
#include "protocol/replies.h"
#include "protocol/replycheck.h"
#include "requests/burst.h"
#include "timing/clock.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

// One request on the line at a time, the others waiting their turn in the
// order asked, each carrying all it takes to judge and decode its reply. The
// owner of the port frames what arrives and hands each burst to Received.
namespace requests {

// A request as it was asked: the frame and the context its reply is decoded
// in, captured when it was composed. A model or resolution changed while it
// waits or is on the line does not change what its reply means.
struct Request {
    const protocol::Command* command = nullptr; // the row whose fields the reply fills
    ByteArray frame;                            // as written, CRC included
    int model = protocol::ModelNone;            // the model the frame was composed for
    bool tempHigh = false;                      // 0.01 °C resolution when composed
    // From the write to giving up; 0 for a line that times its requests out
    // itself and says so through TimedOut.
    int timeoutMs = 1000;
    int extendMs = 0; // waited once more when bytes are arriving at the timeout
    int retries = 0;  // writes again after no reply or a damaged one
    int batch = 0;    // the requests of one read of several (F5) share it; 0 for none
    QString name;     // how the status line names it
    // Who asked: 0 for the window's own buttons; the trend's requests share
    // the line but their outcome is the trend's alone.
    int owner = 0;
    std::uint64_t id = 0; // given by the queue, in the order submitted

    std::uint8_t Station() const { return frame.empty() ? 0 : frame[0]; }
    // Station 00 is answered by a module as its own, from 00 or from its address.
    bool AnyStation() const { return Station() == 0; }
};

// What came of a request.
struct Outcome {
    enum class Kind {
        Answered,  // a frame answered it; effects hold what it fills
        Refused,   // frames or bytes that do not answer it: check says why
        NoReply,   // nothing within its timeout (and retries)
        NotSent,   // the line refused the frame
        Late,      // answered after it was given up, before anything else was sent
        LineFault, // the line ended it (bytes that never made a frame, a lost port): fault says why
    };
    // What ended a LineFault: a gap's reason tells a chattering line from a lost port.
    enum class LineFault { None, Busy, Lost };
    Kind kind = Kind::NoReply;
    protocol::ReplyCheck check;          // of the answering frame, or of the first one
    ByteArray reply;                     // the answering frame, or what was judged
    std::optional<std::uint8_t> station; // that answered a station-00 request
    // The other valid frames of the burst, each with how it differs.
    struct Other {
        ByteArray frame;
        protocol::ReplyCheck check;
    };
    std::vector<Other> others;
    protocol::ReplyEffects effects; // decoded in the request's own context
    int lateMs = 0;                 // Late: from giving up to the reply's last byte
    QDateTime at;                   // the reply's last byte, or when it was given up
    QString fault;                  // LineFault: as the line told it
    LineFault lineFault = LineFault::None;

    bool Answered() const { return kind == Kind::Answered || kind == Kind::Late; }
    std::optional<std::uint16_t> Register(std::size_t index) const;
};

// The port as the queue needs it.
class Line {
public:
    virtual ~Line() = default;
    virtual bool Write(const ByteArray& frame) = 0; // false: closed, or refused
    // True while received bytes are arriving or settling, not yet handed over.
    virtual bool Receiving() const = 0;
};

class Queue : public QObject {
    Q_OBJECT

public:
    // Timeouts and stamps on clock (the machine's unless given).
    explicit Queue(Line& line, QObject* parent = nullptr);
    Queue(Line& line, timing::Clock& clock, QObject* parent = nullptr);

    // Writes the request now, or queues it while another is on the line or the
    // queue is held. With replaceSame, a waiting request of the same row takes
    // the new one's values and keeps its place: one press is one request.
    // Returns the request's id.
    std::uint64_t Submit(Request request, bool replaceSame = false);

    bool Busy() const { return current_.has_value() || !waiting_.empty(); }
    const Request* Current() const { return current_ ? &current_->request : nullptr; }
    std::size_t Waiting() const { return waiting_.size(); }
    // Whether the request is on the line or waiting.
    bool Holds(std::uint64_t id) const;
    // Drops the waiting requests, not the one on the line; returns how many.
    std::size_t ClearWaiting() { return std::exchange(waiting_, {}).size(); }
    // Drops every request, also the one on the line, and forgets the one given up.
    void Abandon();

    // While held (a modal box, a nested event loop) no waiting request is
    // written; the one on the line is still judged. Holds nest.
    void Hold() { ++holds_; }
    void Release();

    // A burst framed by the port's owner, and when its last byte arrived.
    void Received(const ByteArray& burst, const QDateTime& lastByte);
    // For a line that times requests out itself: no reply came.
    void TimedOut();
    // The line ended the request on it, as why tells it; it is not written again.
    void Fault(Outcome::LineFault kind, const QString& why);

signals:
    // The request is about to be written: a read blanks its fields now.
    void started(const requests::Request& request);
    void sent(const requests::Request& request, const QDateTime& at);
    // Each frame of a burst that passes its check, in the order received.
    void frameReceived(const ByteArray& frame, const QDateTime& at);
    void invalidReceived(const ByteArray& bytes, requests::Invalid why, const QDateTime& at);
    // The request is over; the next one goes once every slot connected has returned.
    void finished(const requests::Request& request, const requests::Outcome& outcome);
    // The reply to a request given up, before anything else was sent.
    void late(const requests::Request& request, const requests::Outcome& outcome);

private:
    struct OnLine {
        Request request;
        int retriesLeft = 0;
        bool extended = false;
    };
    struct GivenUp {
        Request request;
        QDateTime at;
    };

    void StartNext();
    void Start(Request request);
    void OnTimeout();
    // Writes the request and starts its timeout, unless the line times it.
    bool Write();
    bool Retry(); // while it has retries left
    void Finish(const Outcome& outcome);
    Outcome Ended(Outcome::Kind kind) const; // now
    // The reply among frames to request, judged in its own context.
    Outcome Judge(const Request& request, const std::vector<Piece>& pieces,
                  const ByteArray& burst) const;

    Line& line_;
    timing::Clock& clock_;
    std::optional<OnLine> current_;
    std::deque<Request> waiting_;
    std::optional<GivenUp> givenUp_;
    timing::Timer timer_;
    int holds_ = 0;
    bool finishing_ = false; // finished is being emitted: the next one waits for it
    std::uint64_t nextId_ = 1;
};

} // namespace requests

Q_DECLARE_METATYPE(requests::Request)
Q_DECLARE_METATYPE(requests::Outcome)
