// SPDX-License-Identifier: GPL-3.0-or-later
#include "master/master.h"

#include "codec/codec.h"
#include "protocol/dataunit.h"
#include "protocol/fields.h"
#include "protocol/registers.h"
#include "serial/global.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace master {

// Ports opened or refused, and every request's outcome and timing.
Q_LOGGING_CATEGORY(lcMaster, "qtm830.master", QtWarningMsg)

namespace {

class Text {
    Q_DECLARE_TR_FUNCTIONS(master)
};

constexpr int kStartBits = 1;
constexpr int kDataBits = 8;
// Above this speed the frame gap is a fixed time rather than 3.5 characters.
constexpr std::int32_t kFixedGapAbove = 19200;
constexpr double kFixedGapMs = 1.75;
constexpr double kFrameGapCharacters = 3.5;
constexpr int kReadChunk = 256;
// The unanswered tries of a request that a late reply is reckoned against: a
// module that took longer than this many response timeouts is not waited for.
constexpr std::size_t kLateTries = 4;

int CharacterBits(const LineSetting& line) {
    return kStartBits + kDataBits + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
}

// In the order of Parity, which is the module's and the PC's lists' order too.
constexpr char kParityLetters[] = "NOE";
constexpr const char* kParityWords[] = {"None", "Odd", "Even"};

// The module's stop-bit list: 1.0, 1.5, 2.0.
constexpr int kOneStopEntry = 0;
constexpr int kOneAndHalfStopEntry = 1;
constexpr int kTwoStopEntry = 2;
constexpr int kParityEntries = 3;

// 1 for an entry beyond the list.
int StopBitsOfEntry(int entry) {
    return entry == kOneAndHalfStopEntry || entry == kTwoStopEntry ? 2 : 1;
}

} // namespace

double CharactersMs(const LineSetting& line, double count) {
    return line.baud > 0 ? count * CharacterBits(line) * 1000.0 / line.baud : 0;
}

double FrameGapMs(const LineSetting& line) {
    return line.baud > kFixedGapAbove ? kFixedGapMs : CharactersMs(line, kFrameGapCharacters);
}

QString ParityWord(Parity parity) {
    return QLatin1String(kParityWords[static_cast<std::size_t>(parity)]);
}

Parity ParityOfEntry(int entry) {
    constexpr Parity kByEntry[] = {Parity::None, Parity::Odd, Parity::Even};
    return entry >= 0 && entry < static_cast<int>(std::size(kByEntry)) ? kByEntry[entry]
                                                                       : Parity::None;
}

bool StopBitsStandIn(int entry) {
    return entry == kOneAndHalfStopEntry;
}

std::optional<LineSetting> LineOfEntries(int speedEntry, int stopEntry, int parityEntry) {
    if (speedEntry < 0 || speedEntry > 0xFF)
        return std::nullopt;
    LineSetting line;
    line.baud = protocol::ModuleSpeed(static_cast<std::uint16_t>(speedEntry));
    if (line.baud <= 0 || !Global::CanSetSpeed(line.baud) || stopEntry < kOneStopEntry ||
        stopEntry > kTwoStopEntry || parityEntry < 0 || parityEntry >= kParityEntries)
        return std::nullopt;
    line.stopBits = StopBitsOfEntry(stopEntry);
    line.parity = ParityOfEntry(parityEntry);
    return line;
}

LineSetting LineAfterWrites(const LineSetting& current, std::optional<std::uint16_t> speed,
                            std::optional<std::uint16_t> stop,
                            std::optional<std::uint16_t> parity) {
    LineSetting line = current;
    if (speed)
        line.baud = protocol::ModuleSpeed(static_cast<std::uint16_t>(protocol::ListEntry(*speed)));
    if (stop)
        line.stopBits = StopBitsOfEntry(protocol::ListEntry(*stop));
    if (parity)
        line.parity = ParityOfEntry(protocol::ListEntry(*parity));
    return line;
}

int StopBitsOfPortEntry(int index) {
    return index == 1 ? 2 : 1;
}

int PortEntryOfStopBits(int stopBits) {
    return stopBits == 2 ? 1 : 0;
}

Parity ParityOfPortEntry(int index) {
    return ParityOfEntry(index);
}

int PortEntryOfParity(Parity parity) {
    return static_cast<int>(parity);
}

QString SettingText(const LineSetting& line) {
    return QStringLiteral("%1-%2-%3")
        .arg(line.baud)
        .arg(QLatin1Char(kParityLetters[static_cast<std::size_t>(line.parity)]))
        .arg(line.stopBits);
}

QString PortStatusText(PortStatus status, const LineSetting& line) {
    return serial::PortStatusText(status, QString::number(line.baud));
}

ByteArray ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count) {
    return protocol::ReadFrame(station, address, count);
}

std::optional<std::uint16_t> Exchange::Register(std::size_t index) const {
    return Answered() ? protocol::ReadRegister(check, index) : std::nullopt;
}

QString LineBusyText(const Exchange& exchange) {
    // Thousands grouped as the user's locale groups them: a flood's count is long.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const QString count = locale.toString(static_cast<qulonglong>(exchange.receivedCount));
    const double spanMs =
        exchange.firstByteMs >= 0 ? exchange.elapsedMs - exchange.firstByteMs : exchange.elapsedMs;
    return Text::tr("线路繁忙: %2 秒内收到 %1 字节, 不成帧")
        .arg(count)
        .arg(spanMs / 1000.0, 0, 'f', 1);
}

Master::Master(QObject* parent) : Master(timing::SystemClock(), parent) {}

Master::Master(timing::Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), limit_(clock, this), deadline_(clock, this),
      quiet_(clock, this) {
    for (timing::Timer* timer : {&limit_, &deadline_, &quiet_})
        timer->setSingleShot(true);
    connect(&limit_, &timing::Timer::timeout, this, &Master::OnTimeout);
    connect(&deadline_, &timing::Timer::timeout, this, &Master::OnDeadline);
    connect(&quiet_, &timing::Timer::timeout, this, &Master::OnQuiet);
}

Master::~Master() {
    Close();
}

PortStatus Master::Open(int port, const LineSetting& line) {
    return Open(MakeTransport(port), line);
}

PortStatus Master::Open(std::unique_ptr<Transport> transport, const LineSetting& line) {
    // Opened again at another setting (a sweep): what this master left due on
    // the port is its own next request's to wait out, not its caller's.
    CloseNow();
    const PortStatus opened = transport->Open();
    if (opened != PortStatus::Ok) {
        qCDebug(lcMaster) << transport->Name() << "not opened:" << int(opened);
        return opened;
    }
    transport_ = std::move(transport);
    name_ = transport_->Name();
    // What this master asked on a port before is no concern of this one; what
    // the port's last owner asked is, and the first request drains it.
    tries_ = Tries{{}, line, {}};
    quietUntil_ = kLongAgo;
    lastByteAt_ = kLongAgo;
    stray_ = 0;
    strayFromAt_ = -1;
    openedAt_ = clock_.NowMs();
    handedDueUntil_ = std::max(openedAt_, transport_->TakeDue().value_or(openedAt_));
    drained_ = false;
    lineBusy_ = false;
    const PortStatus status = SetLine(line);
    if (status != PortStatus::Ok) {
        Shut(DueReply::Drop);
        return status;
    }
    transport_->SetNotify([this] { OnBytes(); });
    return PortStatus::Ok;
}

PortStatus Master::SetLine(const LineSetting& line) {
    if (!IsOpen())
        return PortStatus::NotOpen;
    Cancel();
    line_ = line;
    return transport_->SetLine(line, exactParity_);
}

void Master::Close() {
    Shut(DueReply::WaitOut);
}

void Master::CloseNow() {
    Shut(DueReply::HandOn);
}

void Master::Shut(DueReply due) {
    Cancel();
    if (!IsOpen())
        return;
    transport_->SetNotify({});
    // A slow line would otherwise keep the close waiting until its bytes are out.
    transport_->Drop(Transport::Flush::Output);
    // A line that chatters garbles any reply still due: nothing to wait out.
    const double dueMs = due == DueReply::Drop || lineBusy_ ? 0 : ReplyDueMs();
    if (due == DueReply::HandOn) {
        transport_->LeaveDue(dueMs > 0 ? std::optional(clock_.NowMs() + dueMs) : std::nullopt);
    } else if (dueMs > 0) {
        // Blocking rather than on the event loop: whoever closes goes on at once
        // and may hand the port on (a run ends and the next begins, a job hands
        // it to a sweep's master on the finder's thread), and a port still held
        // would be refused to them. Its bytes are not read meanwhile; the flush
        // throws them away with anything else that came.
        clock_.Block(dueMs);
        transport_->Drop(Transport::Flush::Input);
        qCDebug(lcMaster).nospace() << name_ << ": closed after " << dueMs
                                    << " ms, when a reply given up could no longer come";
    }
    transport_->Close();
    transport_.reset();
}

double Master::ReplyDueMs() const {
    // A reply that began within the quiet span takes its own time and the
    // silence that ends it.
    const double dueUntil = quietUntil_ + ReplyWireMs(tries_.request) + InterCharTimeoutMs();
    return IsOpen() ? std::max(0.0, dueUntil - clock_.NowMs()) : 0;
}

double Master::DrainQuietMs() const {
    return FrameGapMs(line_) + kAdapterLatencyMs;
}

double Master::InterCharTimeoutMs() const {
    return interCharMs_ ? *interCharMs_ : DrainQuietMs();
}

double Master::DeadlineMs(const ByteArray& request) const {
    return CharactersMs(line_, static_cast<double>(request.size())) + responseTimeoutMs_ +
           CharactersMs(line_, kMaxFrameBytes) + InterCharTimeoutMs();
}

double Master::QuietSpanMs() const {
    if (quietSpanMs_)
        return *quietSpanMs_;
    return FrameGapMs(line_) + kTurnaroundAllowanceMs;
}

double Master::ReplyWireMs(const ByteArray& request) const {
    const std::size_t reply = protocol::ExpectedReplySize(request).value_or(kMaxFrameBytes);
    return CharactersMs(line_, static_cast<double>(reply));
}

double Master::Now() const {
    return clock_.NowMs() - sentAt_;
}

bool Master::Send(const ByteArray& request) {
    if (!IsOpen() || busy_ || !protocol::ExpectedReplySize(request))
        return false;
    current_ = Exchange{};
    current_.request = request;
    current_.requestMs = CharactersMs(line_, static_cast<double>(request.size()));
    // The same request again may take a late reply to an earlier try: it reads
    // the same register. Any other must not, and nothing in the reply tells them
    // apart (see the header), so it waits for the line to be quiet.
    const bool retry =
        !tries_.unanswered.empty() && tries_.request == request && tries_.line == line_;
    OnBytes();
    if (!IsOpen())
        return false;
    // At another speed a late reply reaches the port garbled and fails every check; a
    // scan that changes speed from one setting to the next need not wait for it.
    const bool sameSpeed = tries_.line.baud == line_.baud;
    double until = !retry && sameSpeed ? quietUntil_ : kLongAgo;
    if (!drained_) {
        // The port's last owner may have left a reply on its way: what is on the
        // line now, and whatever follows until it falls quiet, is not this one's.
        until = std::max(
            {until, openedAt_ + DrainQuietMs(), lastByteAt_ + DrainQuietMs(), handedDueUntil_});
    }
    if (clock_.NowMs() < until) {
        busy_ = true;
        waiting_ = true;
        waitUntil_ = until;
        quietStartedAt_ = clock_.NowMs();
        quiet_.start(static_cast<int>(std::ceil(until - clock_.NowMs())));
        return true;
    }
    return Write();
}

void Master::OnQuiet() {
    if (!waiting_)
        return;
    OnBytes();
    if (!waiting_) {
        return; // the port was lost
    }
    const double now = clock_.NowMs();
    // A late reply that began within the wait is let finish before the line counts as quiet;
    // a line that never falls silent is not waited for beyond that. Before a
    // port's first request, what the port's last owner left can pass for this
    // request's answer only if it is as long as that answer (any other fails
    // its check), and one that began within the wait is over that much later:
    // no longer is waited for on a line that chatters.
    const double silenceMs = drained_ ? InterCharTimeoutMs() : DrainQuietMs();
    const double cap = drained_ ? waitUntil_ + ReplyWireMs(tries_.request) + silenceMs
                                : waitUntil_ + ReplyWireMs(current_.request);
    const double quietAt = std::max(waitUntil_, lastByteAt_ + silenceMs);
    if (now < std::min(quietAt, cap)) {
        quiet_.start(static_cast<int>(std::ceil(std::min(quietAt, cap) - now)));
        return;
    }
    waiting_ = false;
    busy_ = false;
    current_.quietMs = now - quietStartedAt_;
    current_.quietReached = now >= quietAt;
    if (!Write()) {
        // Said by signal: Send promised one.
        busy_ = true;
        Finish(Exchange::Outcome::Lost);
        Shut(DueReply::Drop);
    }
}

bool Master::Write() {
    const ByteArray& request = current_.request;
    // Whatever arrived before belongs to no reply of this request.
    current_.discarded = stray_;
    if (stray_ > 0 && strayFromAt_ >= 0 && !tries_.unanswered.empty())
        current_.discardedFromMs = strayFromAt_ - tries_.unanswered.back();
    stray_ = 0;
    strayFromAt_ = -1;
    drained_ = true;
    transport_->Drop(Transport::Flush::Input);
    if (!(tries_.request == request && tries_.line == line_)) {
        tries_ = Tries{request, line_, {}};
    }
    const int writeTimeoutMs = static_cast<int>(std::ceil(2 * current_.requestMs)) + kWriteSlackMs;
    if (!transport_->Write(request, writeTimeoutMs)) {
        qCDebug(lcMaster) << name_ << "refused the request";
        return false;
    }
    sentAt_ = clock_.NowMs();
    busy_ = true;
    limit_.start(static_cast<int>(std::ceil(current_.requestMs + responseTimeoutMs_)));
    deadline_.start(static_cast<int>(std::ceil(DeadlineMs(request))));
    return true;
}

void Master::Cancel() {
    limit_.stop();
    deadline_.stop();
    quiet_.stop();
    if (busy_ && !waiting_ && IsOpen()) {
        transport_->Drop(Transport::Flush::Both);
        // Its reply may still come, as late as that of a request that ran to
        // its timeout: what follows waits for it as for any unanswered request.
        tries_.unanswered.push_back(sentAt_);
        const double respondBy = sentAt_ + current_.requestMs + responseTimeoutMs_;
        quietUntil_ = std::max(quietUntil_, std::max(clock_.NowMs(), respondBy) + QuietSpanMs());
    }
    busy_ = false;
    waiting_ = false;
}

void Master::Take(const std::uint8_t* bytes, int n) {
    lastByteAt_ = clock_.NowMs();
    if (!busy_ || waiting_) {
        if (stray_ == 0)
            strayFromAt_ = lastByteAt_;
        stray_ += static_cast<std::size_t>(n);
        return;
    }
    current_.receivedCount += static_cast<std::size_t>(n);
    const std::size_t room = kKeptBytes - std::min(kKeptBytes, current_.received.size());
    current_.received.insert(current_.received.end(), bytes,
                             bytes + std::min(room, static_cast<std::size_t>(n)));
}

void Master::OnBytes() {
    if (!IsOpen())
        return;
    std::uint8_t buf[kReadChunk];
    int n = 0;
    const std::size_t before = current_.receivedCount;
    while ((n = transport_->Read(buf, kReadChunk)) > 0)
        Take(buf, n);
    if (n == Transport::kLost) {
        qCDebug(lcMaster) << name_ << "lost";
        const bool wasBusy = busy_;
        // Nothing to drop on a device that is gone: Shut's cancel only stops the timers.
        busy_ = false;
        Shut(DueReply::Drop);
        if (wasBusy)
            Finish(Exchange::Outcome::Lost);
        return;
    }
    if (!busy_ || waiting_ || current_.receivedCount == before)
        return;
    const double now = Now();
    if (current_.firstByteMs < 0)
        current_.firstByteMs = now;
    current_.lastByteMs = now;
    const protocol::ReplyNeed need =
        protocol::NeededReplyLength(current_.request, current_.received);
    if (need.status == protocol::ReplyNeed::Complete) {
        Finish(Exchange::Outcome::Reply);
        return;
    }
    if (need.status == protocol::ReplyNeed::NotAReply) {
        // Bytes that begin no reply: a reply may still begin until the response
        // timeout, and a line that chatters all the while is busy; a burst of
        // noise is ended by its silence, as a damaged reply is.
        const double respondBy = current_.requestMs + responseTimeoutMs_;
        if (now < respondBy) {
            limit_.start(static_cast<int>(std::ceil(respondBy - now)));
            return;
        }
        if (Chattering()) {
            Finish(Exchange::Outcome::LineBusy);
            return;
        }
    }
    // More to come: the line's silence ends it.
    limit_.start(static_cast<int>(std::ceil(InterCharTimeoutMs())));
}

bool Master::Chattering() const {
    // Over half the response timeout, not one burst: timers of a loaded machine
    // can stretch the gaps of a chattering line beyond any inter-character timeout.
    return current_.firstByteMs >= 0 &&
           current_.lastByteMs - current_.firstByteMs >= responseTimeoutMs_ / 2;
}

bool Master::StillAwaiting() {
    if (!busy_ || waiting_)
        return false;
    // Bytes may be waiting whose notice has not come yet.
    OnBytes();
    return busy_;
}

void Master::OnTimeout() {
    if (!StillAwaiting() || limit_.isActive())
        return;
    if (current_.received.empty()) {
        Finish(Exchange::Outcome::NoReply);
        return;
    }
    const double now = Now();
    const protocol::ReplyNeed need =
        protocol::NeededReplyLength(current_.request, current_.received);
    const bool silent = now - current_.lastByteMs >= InterCharTimeoutMs();
    const bool busy = need.status == protocol::ReplyNeed::NotAReply ? Chattering() : !silent;
    Finish(busy ? Exchange::Outcome::LineBusy : Exchange::Outcome::Reply);
}

void Master::OnDeadline() {
    if (!StillAwaiting())
        return;
    Finish(current_.received.empty() ? Exchange::Outcome::NoReply : Exchange::Outcome::LineBusy);
}

void Master::Finish(Exchange::Outcome outcome) {
    limit_.stop();
    deadline_.stop();
    busy_ = false;
    current_.outcome = outcome;
    lineBusy_ = outcome == Exchange::Outcome::LineBusy;
    current_.elapsedMs = Now();
    // Replies the transport told apart as another request's, thrown away meanwhile.
    if (transport_)
        current_.discarded += transport_->TakeDiscarded();
    current_.check = protocol::CheckReply(current_.request, current_.received);
    const double endAt = clock_.NowMs();
    const bool heard =
        outcome == Exchange::Outcome::Reply &&
        (current_.check.Answers() || current_.check.verdict == protocol::Verdict::Exception);
    if (heard) {
        if (!tries_.unanswered.empty()) {
            // The reply may be to the earliest unanswered try: then the module
            // takes that long, and the later tries' replies may follow, the next
            // of them at most that long after this one (a module that answers
            // one request after the other).
            const std::size_t from =
                tries_.unanswered.size() - std::min(tries_.unanswered.size(), kLateTries);
            const double delay = endAt - tries_.unanswered[from];
            quietUntil_ = std::max(quietUntil_, endAt + delay + QuietSpanMs());
        }
        tries_.unanswered.clear();
    } else if (outcome != Exchange::Outcome::Lost) {
        tries_.unanswered.push_back(sentAt_);
        quietUntil_ = std::max(quietUntil_, endAt + QuietSpanMs());
    }
    qCDebug(lcMaster).nospace() << name_ << " " << SettingText(line_) << ": "
                                << current_.request.size() << " bytes sent, "
                                << current_.receivedCount << " received, outcome " << int(outcome)
                                << ", verdict " << int(current_.check.verdict) << ", first byte "
                                << current_.firstByteMs << " ms, ended " << current_.elapsedMs
                                << " ms, waited " << current_.quietMs << " ms, "
                                << current_.discarded << " discarded";
    const Exchange done = current_;
    emit finished(done);
}

} // namespace master
