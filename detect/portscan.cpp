// SPDX-License-Identifier: GPL-3.0-or-later
#include "detect/portscan.h"
#include "detect/tr.h"

#include "detect/detectlog.h"
#include "protocol/replytext.h"
#include "serial/pcomm/pcomm.h"

#include <algorithm>
#include <cmath>

namespace detect {

namespace {

// The port opens at a setting every serial device takes; candidates follow.
constexpr master::LineSetting kOpeningLine{9600, master::Parity::None, 1};
// A read of one register: station, function, byte count, the register, CRC.
constexpr std::size_t kOneRegisterReplySize =
    protocol::kReadReplyOverhead + protocol::kRegisterSize;

// What the finder tells of a port that did not open: the kinds a user can act
// on, and any other failure as one that cannot be opened.
serial::PortStatus OpenFailure(serial::PortStatus status) {
    switch (status) {
    case serial::PortStatus::Busy:
    case serial::PortStatus::AccessDenied:
    case serial::PortStatus::NoDevice:
    case serial::PortStatus::HostNotFound:
    case serial::PortStatus::ConnectionRefused:
    case serial::PortStatus::HostNoAnswer:
    case serial::PortStatus::NetworkFailed:
        return status;
    default:
        return serial::PortStatus::OpenFailed;
    }
}

// The bytes hold something that is no good frame: at this speed a module may be
// listening with other framing, or several answer at once.
bool FailedCheck(const protocol::ReplyCheck& check) {
    return check.verdict == protocol::Verdict::BadCheck ||
           check.verdict == protocol::Verdict::Incomplete;
}

bool FailedCheck(const master::Exchange& exchange) {
    return exchange.outcome == master::Exchange::Outcome::Reply && FailedCheck(exchange.check);
}

bool FailedCheck(const requests::Outcome& outcome) {
    return outcome.kind == requests::Outcome::Kind::Refused && FailedCheck(outcome.check);
}

QString OutcomeText(const requests::Outcome& outcome) {
    return outcome.kind == requests::Outcome::Kind::NoReply ? protocol::NoReplyText()
                                                            : protocol::ReplyText(outcome.check);
}

// A flooding line's bytes are kept to a frame's worth; a note needs fewer.
constexpr std::size_t kHeardBytes = 32;

// Rounds of stations asked again after late bytes that none of them turned out
// to have sent (noise, or a damaged reply): after these the sweep trusts its
// allowance, so that a noisy line costs a few patient waits and no more.
constexpr int kFruitlessRechecks = 3;

// What a module took beyond the 3.5 characters of silence that end the request,
// until its reply's first byte. Never below zero: a pseudo-terminal passes a
// request at once, whatever its speed.
double TurnaroundMs(const master::Exchange& exchange, const master::LineSetting& line) {
    if (exchange.firstByteMs < 0) {
        return 0;
    }
    return std::max(0.0, exchange.firstByteMs - exchange.requestMs - master::FrameGapMs(line));
}

QString Hex(const ByteArray& bytes) {
    if (bytes.size() <= kHeardBytes) {
        return protocol::HexText(bytes);
    }
    return protocol::HexText(ByteArray(bytes.begin(), bytes.begin() + kHeardBytes)) +
           QStringLiteral(" ...");
}

} // namespace

PortScan::PortScan(int port, std::vector<master::LineSetting> order, const Options& options,
                   QObject* parent)
    : QObject(parent), options_(options), queue_(order.begin(), order.end()) {
    result_.port = port;
    result_.device = PortDevice(port);
    result_.total = static_cast<int>(order.size());
    link_.Master().SetExactParity(!options.sendUnheldParity);
    gap_.setSingleShot(true);
    gap_.setTimerType(Qt::PreciseTimer);
    connect(&gap_, &QTimer::timeout, this, [this] { Send(next_); });
    // Each write of a request and what came of it on the line, for what the
    // queue's outcome does not carry: the times, late bytes thrown away, every
    // damaged answer among the queue's retries.
    connect(&link_.Master(), &master::Master::finished, this,
            [this](const master::Exchange& exchange) {
                tries_.push_back({exchange, NowMs() - exchange.elapsedMs});
            });
    connect(&link_.Queue(), &requests::Queue::finished, this, &PortScan::OnFinished);
}

void PortScan::Start() {
    clock_.start();
    QMetaObject::invokeMethod(this, &PortScan::Open, Qt::QueuedConnection);
}

void PortScan::Stop() {
    gap_.stop();
    // A cancel is waited for by the window: a reply still due is left to the
    // port's next link rather than waited out here.
    link_.CloseNow();
    if (!done_) {
        done_ = true;
        result_.status = PortResult::Status::Cancelled;
        result_.elapsedMs = static_cast<double>(clock_.elapsed());
    }
}

void PortScan::Open() {
    if (done_) {
        return;
    }
    if (result_.port == options_.excludedPort) {
        Complete(PortResult::Status::Excluded);
        return;
    }
    const master::PortStatus opened = link_.Open(result_.port, kOpeningLine);
    if (opened != master::PortStatus::Ok) {
        qCDebug(lcDetect) << PortName(result_.port) << result_.device
                          << master::PortStatusText(opened, kOpeningLine);
        Fail(OpenFailure(opened));
        return;
    }
    NextCandidate();
}

void PortScan::NextCandidate() {
    sweepStation_ = 0;
    turnaroundMs_.reset();
    // The candidate before this one may have answered late, what this one heard.
    if (suspect_ && !done_) {
        if (AskAgain(*suspect_)) {
            lateMs_ = std::max(lateMs_, 2 * suspectWaitMs_);
            RequeueLate(*suspect_, kOneRegisterReplySize);
        }
        suspect_.reset();
    }
    while (!done_) {
        if (queue_.empty()) {
            Complete(Outcome());
            return;
        }
        line_ = queue_.front();
        queue_.pop_front();
        if (!Report(0)) {
            return;
        }
        const master::PortStatus set = link_.SetLine(line_);
        if (set == master::PortStatus::Ok) {
            ++result_.tried;
            // The silence before the probe: long enough for a module at the
            // last setting to take what it heard as ended, and one at this one.
            // Before the first nothing was sent that needs ending.
            const double gapMs =
                result_.tried == 1 ? 0 : std::max(lastGapMs_, master::FrameGapMs(line_));
            NextAfter(Step::Probe, gapMs);
            return;
        }
        if (set == master::PortStatus::NotOpen) {
            Fail(serial::PortStatus::NotOpen);
            return;
        }
        result_.skipped.push_back({line_, set});
    }
}

void PortScan::Next(Step step) {
    NextAfter(step, master::FrameGapMs(line_));
}

void PortScan::NextAfter(Step step, double waitMs) {
    next_ = step;
    again_ = false;
    gap_.start(static_cast<int>(std::ceil(waitMs)));
}

void PortScan::Requeue(const master::LineSetting& line) {
    queue_.push_front(line);
    ++result_.total;
}

void PortScan::RequeueLate(const master::LineSetting& line, std::size_t bytes) {
    result_.heard.push_back(
        {line, Text::tr("探测: %1 字节迟到 %2 ms, 再试").arg(bytes).arg(lateMs_, 0, 'f', 0)});
    Requeue(line);
}

bool PortScan::AgainAfterDamage(Step step) {
    // The queue's retries, but only once a damaged answer showed someone there:
    // a silent candidate or station is no reason to ask again, and at a
    // candidate's or a station's wait each adds up over many of them. The
    // sweep asks once more however few retries were asked for: one damaged
    // reply is told from several modules answering at once only by a second.
    if (again_ || DamageRetries(step) <= 0) {
        return false;
    }
    Next(step);
    again_ = true;
    return true;
}

int PortScan::Retries(Step step) const {
    // A module known to be there: asked again when unanswered or damaged.
    if (step != Step::Probe && step != Step::Locate && step != Step::Sweep) {
        return options_.retries;
    }
    return again_ ? DamageRetries(step) - 1 : 0;
}

int PortScan::DamageRetries(Step step) const {
    return step == Step::Sweep ? std::max(1, options_.retries) : options_.retries;
}

bool PortScan::AskAgain(const master::LineSetting& line) {
    auto asked = std::find_if(asked_.begin(), asked_.end(),
                              [&line](const auto& a) { return a.first == line; });
    if (asked == asked_.end()) {
        asked = asked_.insert(asked_.end(), {line, 0});
    }
    if (asked->second >= options_.retries) {
        return false;
    }
    ++asked->second;
    return true;
}

int PortScan::NextStation(int station) const {
    for (int s = station + 1; s <= kMaxStation; ++s) {
        if (s != module_.pendingStation) {
            return s;
        }
    }
    return 0;
}

double PortScan::CandidateTimeoutMs() const {
    // The module knows the request has ended after its own 3.5 characters of silence,
    // takes its turnaround, and sends its reply; each wait allows all of that, and
    // what a module on this port was heard to take, and what the user asked for.
    double timeoutMs = master::FrameGapMs(line_) + kTurnaroundAllowanceMs +
                       master::CharactersMs(line_, kOneRegisterReplySize);
    timeoutMs = std::max(timeoutMs, lateMs_ + kTurnaroundAllowanceMs);
    if (options_.responseTimeoutMs) {
        timeoutMs = std::max(timeoutMs, static_cast<double>(*options_.responseTimeoutMs));
    }
    return timeoutMs;
}

double PortScan::StationAllowanceMs() const {
    return std::max(detect::StationAllowanceMs(line_, turnaroundMs_.value_or(0)),
                    options_.sweepAllowanceMs.value_or(0));
}

int PortScan::LastSweepStation() const {
    return std::min(kMaxStation, options_.sweepLast);
}

void PortScan::Send(Step step) {
    step_ = step;
    const double gapMs = master::FrameGapMs(line_);
    lastGapMs_ = gapMs;
    double timeoutMs = CandidateTimeoutMs();
    std::optional<double> quietMs;
    if (sweepStation_ > 0) {
        // A sweep gives each station only its own short allowance: 247 of them add
        // up. A station asked again after a late reply waits as a candidate does,
        // and so does the last, after which no request would show a late reply.
        if (!rechecking_ && sweepStation_ < LastSweepStation()) {
            timeoutMs = std::max(gapMs + StationAllowanceMs(), lateMs_);
        }
        // Nor is the line left to go quiet after one that is silent: a late reply
        // names its own station, which the next request's check refuses, and
        // OnSweep asks that station again.
        quietMs = 0;
    }
    master::Master& master = link_.Master();
    master.SetQuietSpanMs(quietMs);
    master.SetResponseTimeoutMs(timeoutMs);
    master.SetInterCharTimeoutMs(std::nullopt);
    int station = module_.station;
    std::uint16_t address = protocol::reg::HardwareId;
    switch (step) {
    case Step::Probe:
        station = kProbeStation;
        address = protocol::reg::Station;
        break;
    case Step::ConfirmZero:
        station = kProbeStation;
        break;
    case Step::Locate:
        station = locating_;
        break;
    case Step::Model:
        address = identification_.Next().value_or(protocol::reg::SensorType);
        break;
    case Step::Sweep:
        station = sweepStation_;
        break;
    case Step::Pending:
        address = protocol::reg::Station;
        break;
    case Step::Confirm:
        break;
    }
    ByteArray request = master::ReadRequest(static_cast<std::uint8_t>(station), address);
    tries_.clear();
    // A frame the port refuses ends at once, in OnFinished.
    link_.Submit(links::Link::Asked(std::move(request), Retries(step)));
}

void PortScan::OnFinished(const requests::Request&, const requests::Outcome& outcome) {
    if (done_) {
        return;
    }
    if (outcome.kind == requests::Outcome::Kind::NotSent || tries_.empty() ||
        outcome.lineFault == requests::Outcome::LineFault::Lost) {
        Fail(serial::PortStatus::NotOpen);
        return;
    }
    const bool busy = outcome.lineFault == requests::Outcome::LineFault::Busy;
    // Bytes right after an unanswered probe may be that probe's reply, late: the
    // link threw them away before this probe was written, as it does before any
    // different request, and whose they were is the finder's to find out. A
    // whole frame in answer to this one (a pseudo-terminal passes a reply at any
    // speed) stands if the module confirms at this setting; if not, the late
    // candidate is asked again. Bytes before this request was written are late
    // for certain: both are asked again, the late one first.
    const master::Exchange& first = tries_.front().exchange;
    if (unanswered_ && step_ == Step::Probe && !busy) {
        if (first.discarded > 0 && AskAgain(*unanswered_)) {
            lateMs_ = std::max(lateMs_, first.discardedFromMs >= 0 ? first.discardedFromMs
                                                                   : 2 * unansweredWaitMs_);
            if (AskAgain(line_)) {
                Requeue(line_);
            }
            RequeueLate(*unanswered_, first.discarded);
            unanswered_.reset();
            NextCandidate();
            return;
        }
        if (outcome.Answered()) {
            suspect_ = unanswered_;
            suspectWaitMs_ = unansweredWaitMs_;
        }
    }
    unanswered_.reset();
    if (busy) {
        // Nothing on this line makes a frame now: asking again would be no use.
        Hear(outcome.fault);
        NextCandidate();
        return;
    }
    // In the order of Step.
    static constexpr void (PortScan::*kOn[])(const requests::Outcome&) = {
        &PortScan::OnProbe, &PortScan::OnConfirm, &PortScan::OnConfirmZero, &PortScan::OnLocate,
        &PortScan::OnModel, &PortScan::OnSweep,   &PortScan::OnPending};
    (this->*kOn[static_cast<int>(step_)])(outcome);
}

void PortScan::OnProbe(const requests::Outcome& outcome) {
    // A gateway answers station 00 for itself, in its own way (an exception, a
    // broadcast's silence): behind it only the stations themselves tell.
    const bool gateway = outcome.check.verdict == protocol::Verdict::Exception &&
                         (outcome.check.exceptionCode == protocol::kGatewayPathUnavailable ||
                          outcome.check.exceptionCode == protocol::kGatewayTargetNoReply);
    if (gateway || (LineFixed(options_, result_.port) && options_.sweepBus)) {
        StartSweep();
        return;
    }
    if (outcome.kind == requests::Outcome::Kind::NoReply) {
        unanswered_ = line_;
        unansweredWaitMs_ = link_.Master().ResponseTimeoutMs();
        NextCandidate();
        return;
    }
    // Every module listening answers station 00, overlapping or not: their
    // turnaround is what a sweep's station is given. The quickest of the
    // probe's tries, since a busy machine only ever stretches one.
    for (const Try& t : tries_) {
        if (t.exchange.firstByteMs >= 0) {
            const double turnaroundMs = TurnaroundMs(t.exchange, line_);
            turnaroundMs_ = turnaroundMs_ ? std::min(*turnaroundMs_, turnaroundMs) : turnaroundMs;
        }
    }
    const std::optional<std::uint16_t> station = outcome.Register(0);
    std::optional<int> answersAt;
    if (station && outcome.station && *outcome.station != kProbeStation) {
        // A module that puts its own address in its reply to station 00: that
        // is where it answers, whatever its station register holds (a station
        // written and not yet taken).
        const int own = *outcome.station;
        if (*station != own && own >= kMinStation && own <= kMaxStation) {
            answersAt = own;
        }
    }
    if (!station) {
        Hear(Text::tr("探测: %1 (%2)")
                 .arg(protocol::ReplyText(outcome.check), Hex(tries_.back().exchange.received)));
        if (FailedCheck(outcome)) {
            if (AgainAfterDamage(Step::Probe)) {
                return;
            }
            // Several modules answering at once, or one at this speed with other
            // framing: the sweep tells, and the other framings come next.
            Promote(line_.baud);
            result_.collisions.push_back(line_);
            StartSweep();
            return;
        }
        NextCandidate();
        return;
    }
    if (*station < kMinStation || *station > kMaxStation) {
        Hear(Text::tr("探测: 站地址 %1 无效").arg(*station));
        NextCandidate();
        return;
    }
    if (options_.sweepBus) {
        StartSweep();
        return;
    }
    module_ = Module{};
    module_.line = line_;
    module_.station = answersAt ? *answersAt : *station;
    if (answersAt) {
        module_.pendingStation = *station;
    }
    Next(Step::Confirm);
}

void PortScan::OnConfirm(const requests::Outcome& outcome) {
    const std::optional<std::uint16_t> id = outcome.Register(0);
    if (!id) {
        const bool silent = outcome.kind == requests::Outcome::Kind::NoReply;
        Hear(Text::tr("站 %1 确认: %2").arg(module_.station).arg(OutcomeText(outcome)));
        if (!module_.pendingStation && silent) {
            // The station register may hold an address the module takes only when it
            // restarts: station 00 still reaches it.
            Next(Step::ConfirmZero);
            return;
        }
        NextCandidate();
        return;
    }
    module_.hardwareId = *id;
    IdentifyModel();
}

void PortScan::OnConfirmZero(const requests::Outcome& outcome) {
    const std::optional<std::uint16_t> id = outcome.Register(0);
    if (!id) {
        NextCandidate();
        return;
    }
    // A module, but not at the station it holds: that one is pending; look for it
    // at the factory's station first, then at every other.
    module_.hardwareId = *id;
    module_.pendingStation = module_.station;
    locating_ = module_.station == kMinStation ? NextStation(kMinStation) : kMinStation;
    Hear(Text::tr("站 %1 未生效, 查找模块应答的站").arg(module_.station));
    Next(Step::Locate);
}

void PortScan::OnLocate(const requests::Outcome& outcome) {
    const std::optional<std::uint16_t> id = outcome.Register(0);
    if (!id && FailedCheck(outcome) && AgainAfterDamage(Step::Locate)) {
        return;
    }
    if (id && *id == module_.hardwareId) {
        module_.station = locating_;
        IdentifyModel();
        return;
    }
    locating_ = NextStation(locating_);
    if (locating_ == 0) {
        Hear(Text::tr("模块只在站 00 应答"));
        NextCandidate();
        return;
    }
    Next(Step::Locate);
}

void PortScan::OnModel(const requests::Outcome& outcome) {
    identification_.Take(outcome);
    if (identification_.Next()) {
        Next(Step::Model);
        return;
    }
    module_.model = identification_.Model();
    module_.possibleModels = identification_.Possible();
    module_.sensorType = identification_.SensorType();
    FoundModule();
}

void PortScan::FoundModule() {
    suspect_.reset();
    qCDebug(lcDetect).nospace() << PortName(result_.port) << " " << result_.device << ": station "
                                << module_.station << " at " << master::SettingText(line_)
                                << " after " << clock_.elapsed() << " ms";
    result_.modules.push_back(module_);
    if (sweepStation_ > 0) {
        AdvanceSweep(master::FrameGapMs(line_));
        return;
    }
    if (!options_.sweepAll) {
        Complete(PortResult::Status::Found);
        return;
    }
    NextCandidate();
}

void PortScan::StartSweep() {
    qCDebug(lcDetect).nospace() << PortName(result_.port) << " " << master::SettingText(line_)
                                << ": sweeping stations " << options_.sweepFirst << " to "
                                << options_.sweepLast << ", " << StationAllowanceMs()
                                << " ms each beyond the silence";
    result_.swept.push_back(line_);
    modulesBeforeSweep_ = result_.modules.size();
    collisionsBeforeSweep_ = result_.stationCollisions.size();
    unansweredRun_.clear();
    recheck_.clear();
    resumeAt_ = 0;
    rechecking_ = false;
    rechecked_.clear();
    fruitlessRechecks_ = 0;
    sweepStation_ = std::max(kMinStation, options_.sweepFirst) - 1;
    // The probe's reply, or what is left of it, must have ended first.
    AdvanceSweep(master::FrameGapMs(line_));
}

void PortScan::AdvanceSweep(double waitMs) {
    int next = sweepStation_ + 1;
    if (!recheck_.empty()) {
        next = recheck_.front();
        recheck_.pop_front();
        rechecking_ = true;
    } else if (resumeAt_ > 0) {
        next = resumeAt_;
        resumeAt_ = 0;
        rechecking_ = false;
        if (!recheckHeard_) {
            ++fruitlessRechecks_;
        }
    } else {
        rechecking_ = false;
    }
    if (next > LastSweepStation()) {
        EndSweep();
        return;
    }
    sweepStation_ = next;
    damagedText_.clear();
    damagedHere_ = 0;
    damagedBytes_ = 0;
    if (!Report(sweepStation_)) {
        return;
    }
    if (waitMs > 0) {
        NextAfter(Step::Sweep, waitMs);
    } else {
        // After silence the line has been quiet for longer than any gap: no wait.
        again_ = false;
        Send(Step::Sweep);
    }
}

bool PortScan::Report(int station) {
    Progress p{result_.port, result_.device, line_, result_.total - static_cast<int>(queue_.size()),
               result_.total};
    p.station = station;
    emit progress(p);
    return !done_;
}

double PortScan::NowMs() const {
    return static_cast<double>(clock_.nsecsElapsed()) / 1e6;
}

bool PortScan::LateForEarlier(const master::Exchange& exchange, double writtenAtMs) {
    if (unansweredRun_.empty() || fruitlessRechecks_ >= kFruitlessRechecks) {
        return false;
    }
    // Late bytes came between the last unanswered request and this one (thrown
    // away when this one was written), or in answer to this one but from another
    // station: this station's own reply names it from its first byte.
    double lateAtMs = 0;
    if (exchange.discarded > 0 && exchange.discardedFromMs >= 0) {
        lateAtMs = unansweredRun_.back().writtenAtMs + exchange.discardedFromMs;
    } else if (exchange.outcome == master::Exchange::Outcome::Reply && !exchange.received.empty() &&
               exchange.received[protocol::kStationAt] != sweepStation_) {
        lateAtMs = writtenAtMs + exchange.firstByteMs;
    } else {
        return false;
    }
    // Whose they are is not known: any station asked within what a candidate of
    // the scan waits may have sent them.
    const double withinMs = master::CharactersMs(line_, protocol::kRequestSize) +
                            CandidateTimeoutMs() + master::FrameGapMs(line_);
    std::deque<int> owners;
    QStringList names;
    for (const Unanswered& u : unansweredRun_) {
        if (lateAtMs - u.writtenAtMs <= withinMs && rechecked_.insert(u.station).second) {
            owners.push_back(u.station);
            names << QString::number(u.station);
        }
    }
    const Unanswered last = unansweredRun_.back();
    unansweredRun_.clear();
    if (owners.empty()) {
        return false;
    }
    Hear(Text::tr("站 %1 的请求后 %2 ms 收到迟到的字节, 再问站 %3")
             .arg(last.station)
             .arg(lateAtMs - last.writtenAtMs, 0, 'f', 0)
             .arg(names.join(QStringLiteral(", "))));
    recheck_ = owners;
    recheckHeard_ = false;
    // This station's own reply may have been hidden by them: it is asked again
    // after them. The line goes quiet first, for as long as a late reply may take.
    resumeAt_ = sweepStation_;
    AdvanceSweep(CandidateTimeoutMs());
    return true;
}

void PortScan::OnSweep(const requests::Outcome& outcome) {
    const Try& first = tries_.front();
    if (!rechecking_ && LateForEarlier(first.exchange, first.writtenAtMs)) {
        return;
    }
    // Every write's answer counts towards the proof below, the queue's retries too.
    for (const Try& t : tries_) {
        // Bytes that came after a damaged answer ended, before the station was asked again.
        if (damagedBytes_ > 0) {
            damagedBytes_ += t.exchange.discarded;
        }
        if (FailedCheck(t.exchange) && NoteDamaged(t.exchange)) {
            AdvanceSweep(master::FrameGapMs(line_));
            return;
        }
    }
    if (outcome.kind == requests::Outcome::Kind::NoReply) {
        if (!damagedText_.isEmpty()) {
            EndDamagedStation();
            return;
        }
        // A silent station costs its wait and no more: it is not asked again.
        unansweredRun_.push_back({sweepStation_, first.writtenAtMs});
        AdvanceSweep(0);
        return;
    }
    unansweredRun_.clear();
    recheckHeard_ = recheckHeard_ || rechecking_;
    const std::optional<std::uint16_t> id = outcome.Register(0);
    const master::Exchange& last = tries_.back().exchange;
    if (!id) {
        if (FailedCheck(outcome)) {
            if (!AgainAfterDamage(Step::Sweep)) {
                EndDamagedStation();
            }
            return;
        }
        // An exception, or a frame that is no reply to this request: named, and the sweep goes on.
        Hear(Text::tr("站 %1: %2 (%3)")
                 .arg(sweepStation_)
                 .arg(protocol::ReplyText(outcome.check), Hex(last.received)));
        AdvanceSweep(master::FrameGapMs(line_));
        return;
    }
    // Without the probe's measure the first answer gives one; a station asked
    // again after late bytes widens it to what that module was seen to take.
    const double turnaroundMs = TurnaroundMs(last, line_);
    if (!turnaroundMs_) {
        turnaroundMs_ = turnaroundMs;
    } else if (rechecking_ && turnaroundMs > *turnaroundMs_) {
        turnaroundMs_ = turnaroundMs;
        Hear(Text::tr("站 %1 应答迟到 (%2 ms), 此后每站等 %3 ms")
                 .arg(sweepStation_)
                 .arg(turnaroundMs, 0, 'f', 0)
                 .arg(StationAllowanceMs(), 0, 'f', 0));
    }
    module_ = Module{};
    module_.line = line_;
    module_.station = sweepStation_;
    module_.hardwareId = *id;
    // The ID tells who answers here, not whether the module moves at its next
    // restart, as the probe's reply tells where one module is alone.
    Next(Step::Pending);
}

void PortScan::OnPending(const requests::Outcome& outcome) {
    const std::optional<std::uint16_t> station = outcome.Register(0);
    if (!station) {
        Hear(Text::tr("站 %1 站地址: %2").arg(module_.station).arg(OutcomeText(outcome)));
    } else if (*station != module_.station && *station >= kMinStation && *station <= kMaxStation) {
        module_.pendingStation = *station;
    }
    IdentifyModel();
}

// Modules answering one station at once send the same station, function and
// byte count at the same instant, and their overlapping bytes fail the check
// each time. One module's reply damaged on the line fails once, and asked again
// it answers; a line at another framing garbles every station's reply alike,
// and from its first byte. So the station is asked again, and taken as a
// collision on this proof: two damaged answers that begin as this station's
// reply, with no good one between; or, when asking again drew nothing, one
// such answer with more bytes than one reply frame holds (two replies that
// overlap only in part).
bool PortScan::NoteDamaged(const master::Exchange& exchange) {
    const bool fromHere =
        !exchange.received.empty() && exchange.received[protocol::kStationAt] == sweepStation_;
    damagedHere_ += fromHere ? 1 : 0;
    damagedBytes_ = fromHere ? exchange.receivedCount : 0;
    damagedText_ = Text::tr("站 %1: %2 (%3)")
                       .arg(sweepStation_)
                       .arg(protocol::ReplyText(exchange.check), Hex(exchange.received));
    if (damagedHere_ < 2) {
        return false;
    }
    result_.stationCollisions.push_back(
        {line_, sweepStation_, Text::tr("%1 次应答都校验失败").arg(damagedHere_)});
    return true;
}

void PortScan::EndDamagedStation() {
    if (damagedBytes_ > kOneRegisterReplySize) {
        result_.stationCollisions.push_back({line_, sweepStation_,
                                             Text::tr("应答有 %1 字节, 一帧只有 %2 字节")
                                                 .arg(damagedBytes_)
                                                 .arg(kOneRegisterReplySize)});
    } else {
        Hear(damagedText_);
    }
    AdvanceSweep(master::FrameGapMs(line_));
}

// The ID answered: the registers the models differ in tell the model, when asked for.
void PortScan::IdentifyModel() {
    identification_ = Identification{};
    if (!options_.readModel) {
        module_.possibleModels = identification_.Possible();
        FoundModule();
        return;
    }
    Next(Step::Model);
}

void PortScan::EndSweep() {
    sweepStation_ = 0;
    rechecking_ = false;
    const std::size_t found = result_.modules.size() - modulesBeforeSweep_;
    const std::size_t collided = result_.stationCollisions.size() - collisionsBeforeSweep_;
    qCDebug(lcDetect).nospace() << PortName(result_.port) << " " << master::SettingText(line_)
                                << ": sweep found " << found << ", " << collided
                                << " stations collide, after " << clock_.elapsed() << " ms";
    if (found + collided > 0 && !options_.sweepAll) {
        Complete(Outcome());
        return;
    }
    NextCandidate();
}

PortResult::Status PortScan::Outcome() const {
    if (!result_.modules.empty()) {
        return PortResult::Status::Found;
    }
    return result_.stationCollisions.empty() ? PortResult::Status::NothingFound
                                             : PortResult::Status::Collision;
}

void PortScan::Hear(const QString& what) {
    qCDebug(lcDetect).nospace() << PortName(result_.port) << " " << master::SettingText(line_)
                                << ": " << what;
    result_.heard.push_back({line_, what});
}

void PortScan::Promote(std::int32_t baud) {
    if (!promoted_.insert(baud).second) {
        return;
    }
    std::stable_partition(queue_.begin(), queue_.end(),
                          [baud](const master::LineSetting& line) { return line.baud == baud; });
}

void PortScan::Complete(PortResult::Status status) {
    if (done_) {
        return;
    }
    gap_.stop();
    link_.Close();
    done_ = true;
    result_.status = status;
    result_.elapsedMs = static_cast<double>(clock_.elapsed());
    emit done();
}

void PortScan::Fail(serial::PortStatus why) {
    result_.portStatus = why;
    Complete(PortResult::Status::PortFailed);
}

void FinderWorker::Start(int run, const Options& options,
                         const std::vector<std::vector<master::LineSetting>>& orders) {
    if (run <= stopped_) {
        return;
    }
    run_ = run;
    // Scans of an earlier run may still be unwinding from their last signal.
    for (PortScan* scan : scans_) {
        scan->deleteLater();
    }
    scans_.clear();
    for (std::size_t i = 0; i < options.ports.size(); ++i) {
        auto* scan = new PortScan(options.ports[i], orders[i], options, this);
        const int index = static_cast<int>(i);
        connect(scan, &PortScan::progress, this,
                [this, run, index](const Progress& p) { emit progress(run, index, p); });
        connect(scan, &PortScan::done, this,
                [this, run, index, scan] { emit portDone(run, index, scan->Result()); });
        scans_.push_back(scan);
    }
    for (PortScan* scan : scans_) {
        scan->Start();
    }
}

std::vector<PortResult> FinderWorker::Stop(int run) {
    stopped_ = std::max(stopped_, run);
    std::vector<PortResult> results;
    if (run != run_) {
        return results;
    }
    for (PortScan* scan : scans_) {
        scan->Stop();
        results.push_back(scan->Result());
    }
    return results;
}

} // namespace detect
